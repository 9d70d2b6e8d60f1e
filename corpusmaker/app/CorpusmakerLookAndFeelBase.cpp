/*
 * Draws button captions and state skins for the look-and-feels derived from it. The font is
 * rebuilt on each text draw and kept for getCurrentFont().
 */
#include "CorpusmakerLookAndFeelBase.h"

namespace corpusmaker
{
void CorpusmakerLookAndFeelBase::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    typeface = CorpusmakerResources::getTypeface();
    font = juce::Font (typeface).withHeight (13.0f);
    g.setFont (font);
    g.setColour (juce::Colour (0xffc6cfd9).withAlpha (0.8f));

    const auto width = button.getWidth();
    const auto height = button.getHeight();
    // For a 62 x 22 button the vertical indent is min (4, 7) = 4 and each unconnected side indent
    // min (8, 2 + 11 / 2) = 7, leaving 48 pixels for the text.
    const auto yIndent = juce::jmin (4, juce::roundToInt (height * 0.3f));
    const auto cornerSize = juce::jmin (width, height) / 2;
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = width - leftIndent - rightIndent;

    // A button no wider than its two indents gets no text.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, height - yIndent * 2, juce::Justification::centred, 2);
}

void CorpusmakerLookAndFeelBase::drawSkin (juce::Graphics& g, CorpusmakerResources::Skin normal, CorpusmakerResources::Skin over, CorpusmakerResources::Skin down, juce::Rectangle<int> area, bool isMouseOver, bool isButtonDown)
{
    const auto place = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit);
    const auto target = area.toFloat();
    // Hover and press can both be true: the hover image is drawn first and the pressed one goes
    // over it.
    if (isMouseOver)
        g.drawImage (CorpusmakerResources::getSkin (over), target, place);
    if (!isMouseOver && !isButtonDown)
        g.drawImage (CorpusmakerResources::getSkin (normal), target, place);
    if (isButtonDown)
        g.drawImage (CorpusmakerResources::getSkin (down), target, place);
}
} // namespace corpusmaker
