#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the button that starts Corpusmaker: a dark rounded square with a document-and-pen
    icon and the hover highlight. Message thread. */
class OpenCorpusmakerButtonLAF : public juce::LookAndFeel_V3
{
public:
    OpenCorpusmakerButtonLAF() = default;

    /** The icon stretched over the button, then the hover highlight. */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool isMouseOverButton, bool isButtonDown) override;

private:
    juce::Image icon;

    JUCE_DECLARE_NON_COPYABLE (OpenCorpusmakerButtonLAF)
};
