#include "OpenCorpusmakerButtonLAF.h"

#include "BackButtonLAF.h"
#include "LibraryBrowserArtwork.h"

void OpenCorpusmakerButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isMouseOverButton, bool isButtonDown)
{
    const auto bounds = button.getLocalBounds().toFloat();
    icon = library_browser::loadEmbeddedImage ("library_corpusmaker_button_32x32.png");

    if (icon.isValid())
        g.drawImage (icon, bounds, juce::RectanglePlacement::stretchToFit);

    BackButtonLAF::drawHoverHighlight (g, bounds, isMouseOverButton, isButtonDown);
}
