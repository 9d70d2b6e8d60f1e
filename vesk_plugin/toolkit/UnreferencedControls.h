#pragma once

#include <vesk_plugin/toolkit/MultiSelectionControl.h>
#include <vesk_plugin/toolkit/StatusLamps.h>

#include <functional>

namespace vesk
{
/** The items as a list of yellow lamps with a stepping button below: each click selects the
    next item, wrapping to the first. Kept in the framework; nothing builds it. */
class LampSelectionControl : public MultiSelectionControl,
                             public juce::Button::Listener
{
public:
    LampSelectionControl();

    /** Selects the next item, wrapping to the first. */
    void step();

    StatusLamps& getLamps() noexcept { return lamps; }
    juce::TextButton& getStepButton() noexcept { return stepButton; }

    void refresh() override;
    void rebuild() override;
    void buttonClicked (juce::Button*) override;

private:
    StatusLamps lamps;
    juce::TextButton stepButton;

    JUCE_DECLARE_NON_COPYABLE (LampSelectionControl)
};

/** Plays a list of frame images over a dark veil, fading in and out, for a number of loops;
    then hides itself and calls its finished callback. Kept in the framework; nothing builds it. */
class FrameAnimation : public juce::Component,
                       private juce::Timer
{
public:
    FrameAnimation() = default;

    /** The frames, the loops to play and the fade times. */
    void setFrames (juce::Array<juce::Image> newFrames, int loops, double fadeInSeconds, double fadeOutSeconds);
    /** Runs the frames at the interval. */
    void start (double intervalSeconds);

    int getCurrentFrame() const noexcept { return frame; }
    int getLoopsPlayed() const noexcept { return loopsPlayed; }

    /** Called once after the last loop. */
    std::function<void()> onFinished;

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    juce::Array<juce::Image> frames;
    int frame = 0, loopsPlayed = 0, loopsWanted = 1;
    double intervalSeconds = 0.04, fadeIn = 0.0, fadeOut = 0.0, elapsed = 0.0;

    JUCE_DECLARE_NON_COPYABLE (FrameAnimation)
};

/** Painters of button styles kept in the framework; nothing draws with them. */
namespace ButtonPainters
{
    /** A drop-down button: a dark panel, a frame (0: a line, 1: an inset bevel), a down
        triangle at the right and the text in the rest. */
    void drawDropDownButton (juce::Graphics&, juce::Rectangle<int> bounds, const juce::String& text, int frameStyle, bool isMouseOver);
    /** A flat button: text-coloured when down, dark grey otherwise, black text, optional frame. */
    void drawFlatButton (juce::Graphics&, juce::Rectangle<int> bounds, const juce::String& text, bool isDown, bool framed);
    /** An "ON" switch in the menu colours, with an optional caption to its left. */
    void drawOnOffSwitch (juce::Graphics&, juce::Rectangle<int> bounds, bool isOn, const juce::String& caption, const juce::LookAndFeel& lookAndFeel);
    /** An icon button: the on or off glyphs, lit or dimmed. */
    void drawIconButton (juce::Graphics&, juce::Rectangle<int> bounds, const juce::String& onGlyphs, const juce::String& offGlyphs, bool isOn, juce::Colour litColour);
    /** A toggle label: a fill and a frame that swap with the state, centred text of height 10. */
    void drawToggleLabel (juce::Graphics&, juce::Rectangle<int> bounds, const juce::String& text, bool isOn, juce::Colour ownColour);
} // namespace ButtonPainters
} // namespace vesk
