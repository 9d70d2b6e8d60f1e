#include "BackButtonLAF.h"

#include "LibraryBrowserArtwork.h"

BackButtonLAF::BackButtonLAF()
    : face (library_browser::loadEmbeddedDrawable ("library_back_button_30x30.svg"))
{
}

void BackButtonLAF::drawHoverHighlight (juce::Graphics& g, juce::Rectangle<float> bounds, bool isMouseOver, bool isDown)
{
    if (!isMouseOver)
        return;

    g.setColour (juce::Colour (isDown ? 0x26ffffffu : 0x66ffffffu));
    g.fillRoundedRectangle (bounds, 9.0f);
}

void BackButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isMouseOverButton, bool isButtonDown)
{
    const auto bounds = button.getLocalBounds().toFloat();

    if (face != nullptr)
        face->drawWithin (g, bounds, juce::RectanglePlacement::stretchToFit, 1.0f);

    drawHoverHighlight (g, bounds, isMouseOverButton, isButtonDown);
}
