#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** The hardware-style push button: eight outline shapes, a bevelled face, an LED as a dot, a
    bar or lit text, and a 250 ms flash. Message thread. */
class PushButton : public juce::Button,
                   private juce::Timer
{
public:
    /** How the button looks. */
    struct Style
    {
        juce::Colour textHighlightColour{0xffe0e0e0};
        juce::Colour textColour{0xffa0a0a0};
        juce::Colour bodyColour = juce::Colours::black;
        juce::Colour faceColour = juce::Colours::darkgrey.withMultipliedBrightness (0.5f);
        /** The LED when lit. */
        juce::Colour ledColour = juce::Colours::yellow;
        /** 0 rectangle, 1 rounded, 2/3 triangles left/right, 4/5 tabs left/right, 6/7 curved tabs. */
        int shape = 1;
        /** Null: the framework's standard font, taken at construction. */
        juce::Font font;
        /** 0 none, 1 dot, 2 bar, 3 the text lights up. */
        int ledStyle = 2;
        /** Blinks the LED every 250 ms. */
        bool flashing = false;
    };

    PushButton();
    ~PushButton() override;

    /** The style; call resized() after changing the shape, LED style, colours or flashing. */
    Style style;
    /** Lights the LED whatever the toggle state. */
    bool ledOverride = false;

    /** Whether the LED shows lit now. */
    bool isLit() const noexcept;

    /** The outer body as last laid out. */
    const juce::Path& getBodyPath() const noexcept { return body; }
    /** The LED as last laid out (empty without one). */
    const juce::Path& getLedPath() const noexcept { return led; }
    /** Where the text goes. */
    juce::Rectangle<float> getTextArea() const noexcept { return textArea; }
    /** Flash steps so far; odd counts show the LED unlit. */
    int getFlashCount() const noexcept { return flashCounter; }

    void resized() override;
    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

protected:
    /** The text, split at its first blank into two centred lines. */
    virtual void paintText (juce::Graphics&, juce::Colour colour);

private:
    void timerCallback() override;

    juce::Rectangle<float> textArea;
    float aspect = 1.0f;
    juce::Path body, ring, face, led;
    juce::ColourGradient normalRim, pressedRim;
    int flashCounter = 0;

    JUCE_DECLARE_NON_COPYABLE (PushButton)
};
} // namespace vesk
