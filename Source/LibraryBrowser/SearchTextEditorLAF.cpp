#include "SearchTextEditorLAF.h"

#include "LibraryBrowserArtwork.h"

void SearchTextEditorLAF::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (juce::Colour (0xff1d232a));
    g.fillRect (0, 0, width, height);

    // The cache hands back the one decoded copy.
    fieldImage = library_browser::loadEmbeddedImage ("library_search_field_250x25.png");

    if (fieldImage.isValid())
        g.drawImage (fieldImage, juce::Rectangle<float> (0.0f, 0.0f, 333.0f, 25.0f), juce::RectanglePlacement::stretchToFit);
}
