#include "dynamicInputButtonLAF.h"

#include "LibraryBrowserArtwork.h"

dynamicInputButtonLAF::dynamicInputButtonLAF()
    : onImage (library_browser::loadEmbeddedImage ("library_dynamic_input_on_30x30.png"))
    , offImage (library_browser::loadEmbeddedImage ("library_dynamic_input_off_32x32.png"))
{
}

void dynamicInputButtonLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool)
{
    const auto bounds = button.getLocalBounds().toFloat();

    if (button.getToggleState())
    {
        g.drawImage (onImage, bounds, juce::RectanglePlacement::fillDestination);
        return;
    }

    g.drawImage (offImage, bounds, juce::RectanglePlacement::fillDestination);

    if (isMouseOverButton)
    {
        g.setColour (juce::Colour (0x66ffffff));
        g.fillRoundedRectangle (bounds, 9.0f);
    }
}
