/*
 * Draws a toggle button as a picture chosen by its state, in a square at the button's left edge
 * whose side is the button's height.
 */
#include "TransientEngineLAF.h"

#include "PanelSupport.h"

TransientEngineLAF::TransientEngineLAF()
    : onImage (loadPanelImage ("panels_transient_on_22x22.png"))
    , offImage (loadPanelImage ("panels_transient_off_24x24.png"))
{
}

void TransientEngineLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool)
{
    const auto side = (float) button.getHeight();
    const juce::Rectangle<float> square (0.0f, 0.0f, side, side);
    const auto on = button.getToggleState();
    const auto& image = on ? onImage : offImage;

    // An image that failed to load is skipped; the hover highlight is still drawn.
    if (image.isValid())
        g.drawImage (image, square, juce::RectanglePlacement::fillDestination);

    if (!on && isMouseOverButton)
    {
        g.setColour (juce::Colour (0x66ffffff));
        g.fillRoundedRectangle (square.reduced (1.0f), 4.0f);
    }
}
