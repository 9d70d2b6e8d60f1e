#include "MuteButtonLookAndFeel.h"

#include "LibraryBrowserArtwork.h"

MuteButtonLookAndFeel::MuteButtonLookAndFeel()
    : mutedImage (library_browser::loadEmbeddedImage ("file_muted_20x21.png"))
    , unmutedImage (library_browser::loadEmbeddedImage ("file_unmuted_20x21.png"))
{
}

void MuteButtonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto& image = button.getToggleStateValue() == juce::var (true) ? mutedImage : unmutedImage;

    if (image.isValid())
        g.drawImage (image, button.getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
