#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    The look of the missing-files window's "Find" and "Later": the button drawing stretched over
    the button, a faint white film while the mouse is over it (no pressed look), and the caption
    in the embedded "DIN Medium" face at height 15 in soft white, placed as JUCE places a text
    button's caption. Owned by its window. Message thread only.
*/
class MissingFilesButtonsLAF final : public juce::LookAndFeel_V3
{
public:
    MissingFilesButtonsLAF();
    ~MissingFilesButtonsLAF() override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool isButtonDown) override;

    /** Where the caption goes in a button of that size (JUCE's placement of a text button's caption). */
    static juce::Rectangle<int> getCaptionArea (const juce::TextButton& button);

private:
    std::unique_ptr<juce::Drawable> face;
    juce::Typeface::Ptr typeface;
    juce::Font captionFont;

    JUCE_DECLARE_NON_COPYABLE (MissingFilesButtonsLAF)
};
