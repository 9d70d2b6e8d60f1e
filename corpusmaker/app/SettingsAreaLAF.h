#pragma once

#include "CorpusmakerLookAndFeelBase.h"

namespace corpusmaker
{
/** Skin of the settings area: CREATE on the wide skin, and the rate and thumbnail toggles as bare images. */
class SettingsAreaLAF : public CorpusmakerLookAndFeelBase
{
public:
    /** Draws the wide skin in a fixed 122 x 23; the colour argument is not used. */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool isMouseOver, bool isButtonDown) override;

    /** The on or off image at its own size at the toggle's top-left corner; no text. */
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOver, bool isButtonDown) override;
};
} // namespace corpusmaker
