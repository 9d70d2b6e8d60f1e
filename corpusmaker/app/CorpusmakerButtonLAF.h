#pragma once

#include "CorpusmakerLookAndFeelBase.h"

namespace corpusmaker
{
/** Skin of the folder button: the wide skin in a fixed 122 x 23. */
class CorpusmakerButtonLAF : public CorpusmakerLookAndFeelBase
{
public:
    /** Draws the skin for the button's state; the colour argument is not used. */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool isMouseOver, bool isButtonDown) override;
};
} // namespace corpusmaker
