/*
 * Paints the background of both message window buttons at a fixed 62 x 22, the size
 * ErrorWindow::resized gives them.
 */
#include "ErrorWindowLAF.h"

namespace corpusmaker
{
void ErrorWindowLAF::drawButtonBackground (juce::Graphics& g, juce::Button&, const juce::Colour&, bool isMouseOver, bool isButtonDown)
{
    using Skin = CorpusmakerResources::Skin;
    drawSkin (g, Skin::smallButton, Skin::smallButtonOver, Skin::smallButtonDown, juce::Rectangle<int> (0, 0, 62, 22), isMouseOver, isButtonDown);
}
} // namespace corpusmaker
