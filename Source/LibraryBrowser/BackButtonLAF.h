#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The look of the library top bar's back button: the rounded chevron face and the hover
    highlight. Message thread. */
class BackButtonLAF : public juce::LookAndFeel_V3
{
public:
    BackButtonLAF();

    /** The face stretched over the button, then the hover highlight. */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool isMouseOverButton, bool isButtonDown) override;

    /** The highlight every top-bar button draws while the mouse is over it: a rounded rectangle
        (corner 9) over the bounds, 0x26ffffff while a mouse button is down, else 0x66ffffff. */
    static void drawHoverHighlight (juce::Graphics& g, juce::Rectangle<float> bounds, bool isMouseOver, bool isDown);

private:
    std::unique_ptr<juce::Drawable> face;

    JUCE_DECLARE_NON_COPYABLE (BackButtonLAF)
};
