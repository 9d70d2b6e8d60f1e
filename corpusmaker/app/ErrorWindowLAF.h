#pragma once

#include "CorpusmakerLookAndFeelBase.h"

namespace corpusmaker
{
/** Skin of OK of the message window: the small skin at its own size (62 x 22). */
class ErrorWindowLAF : public CorpusmakerLookAndFeelBase
{
public:
    /** Draws the skin for the button's state; the colour argument is not used. */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool isMouseOver, bool isButtonDown) override;
};
} // namespace corpusmaker
