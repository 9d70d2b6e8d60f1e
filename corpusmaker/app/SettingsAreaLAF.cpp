/*
 * Paints buttons and toggles from skin images picked by their state, without using the colour
 * handed in.
 */
#include "SettingsAreaLAF.h"

namespace corpusmaker
{
void SettingsAreaLAF::drawButtonBackground (juce::Graphics& g, juce::Button&, const juce::Colour&, bool isMouseOver, bool isButtonDown)
{
    using Skin = CorpusmakerResources::Skin;
    drawSkin (g, Skin::wideButton, Skin::wideButtonOver, Skin::wideButtonDown, {0, 0, 122, 23}, isMouseOver, isButtonDown);
}

void SettingsAreaLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // Mouse-over and press are ignored: the image changes only with the toggle state.
    const auto image = CorpusmakerResources::getSkin (button.getToggleState() ? CorpusmakerResources::Skin::toggleOn
                                                                              : CorpusmakerResources::Skin::toggleOff);
    g.drawImageAt (image, 0, 0);
}
} // namespace corpusmaker
