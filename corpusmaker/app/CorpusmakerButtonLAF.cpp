/*
 * Picks the three wide skins and passes drawSkin() a fixed area of their own size, so the button's
 * bounds do not scale them.
 */
#include "CorpusmakerButtonLAF.h"

namespace corpusmaker
{
void CorpusmakerButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button&, const juce::Colour&, bool isMouseOver, bool isButtonDown)
{
    using Skin = CorpusmakerResources::Skin;
    drawSkin (g, Skin::wideButton, Skin::wideButtonOver, Skin::wideButtonDown, juce::Rectangle<int> (0, 0, 122, 23), isMouseOver, isButtonDown);
}
} // namespace corpusmaker
