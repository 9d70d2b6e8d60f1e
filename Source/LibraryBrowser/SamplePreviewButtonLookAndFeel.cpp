#include "SamplePreviewButtonLookAndFeel.h"

#include "LibraryBrowserArtwork.h"

SamplePreviewButtonLookAndFeel::SamplePreviewButtonLookAndFeel()
    : onImage (library_browser::loadEmbeddedImage ("file_preview_on_11x20.png"))
    , offImage (library_browser::loadEmbeddedImage ("file_preview_off_11x20.png"))
{
}

void SamplePreviewButtonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto& image = button.getToggleStateValue() == juce::var (true) ? onImage : offImage;

    if (image.isValid())
        g.drawImage (image, button.getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
