#include "MuteAllButtonLookAndFeel.h"

#include "LibraryBrowserArtwork.h"

MuteAllButtonLookAndFeel::MuteAllButtonLookAndFeel()
    : labelImage (library_browser::loadEmbeddedImage ("file_mute_all_56x16.png"))
{
}

void MuteAllButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool isButtonDown)
{
    const auto bounds = button.getLocalBounds().toFloat();

    if (labelImage.isValid())
        g.drawImage (labelImage, bounds, juce::RectanglePlacement::stretchToFit);

    if (isButtonDown)
    {
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.fillRect (bounds);
    }
}
