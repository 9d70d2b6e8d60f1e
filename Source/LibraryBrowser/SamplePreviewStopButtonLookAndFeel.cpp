#include "SamplePreviewStopButtonLookAndFeel.h"

#include "LibraryBrowserArtwork.h"

SamplePreviewStopButtonLookAndFeel::SamplePreviewStopButtonLookAndFeel()
    : normalImage (library_browser::loadEmbeddedImage ("file_stop_dark_20x20.png"))
    , pressedImage (library_browser::loadEmbeddedImage ("file_stop_light_20x20.png"))
{
}

void SamplePreviewStopButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool isButtonDown)
{
    const auto& image = isButtonDown ? pressedImage : normalImage;

    if (image.isValid())
        g.drawImage (image, button.getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
