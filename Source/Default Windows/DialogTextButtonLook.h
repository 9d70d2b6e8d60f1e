#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    The look of the text buttons inside the framed dialogs: the button face drawing stretched over
    the button, a soft white film while the mouse is over it (pressing looks the same), and the
    caption in the embedded "DIN Medium" face at height 12 in soft white, fitted into the middle
    80 % of the button. Everything else is JUCE's second look. Message thread only.
*/
class DialogTextButtonLook : public juce::LookAndFeel_V2
{
public:
    DialogTextButtonLook();
    ~DialogTextButtonLook() override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool isButtonDown) override;

    /** The caption's font. */
    const juce::Font& getCaptionFont() const noexcept { return captionFont; }

private:
    std::unique_ptr<juce::Drawable> face;
    juce::Typeface::Ptr typeface;
    juce::Font captionFont;

    JUCE_DECLARE_NON_COPYABLE (DialogTextButtonLook)
};
