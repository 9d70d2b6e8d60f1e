#include "MuteAllButtonLookAndFeel.h"

#include "LibraryBrowserArtwork.h"

MuteAllButtonLookAndFeel::MuteAllButtonLookAndFeel()
    : labelImage (library_browser::loadEmbeddedImage ("file_mute_all_56x16.png"))
{
    // The label is light grey: on the framework's default light button it could hardly be read.
    // The button takes the panels' dark blue-grey instead.
    setColour (juce::TextButton::buttonColourId, juce::Colour (buttonColour));
}

void MuteAllButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool isButtonDown)
{
    const auto bounds = button.getLocalBounds().toFloat();

    // Images take the context's opacity, which the background's drawing left at its rim's.
    g.setOpacity (1.0f);

    if (labelImage.isValid())
        g.drawImage (labelImage, bounds, juce::RectanglePlacement::stretchToFit);

    if (isButtonDown)
    {
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.fillRect (bounds);
    }
}
