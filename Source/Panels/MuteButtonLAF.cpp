/*
 * Picks the face by toggle state, stretches it over the whole button and lays the hover highlight
 * on top; a face that failed to load is skipped.
 */
#include "MuteButtonLAF.h"

#include "PanelSupport.h"

MuteButtonLAF::MuteButtonLAF()
    : onImage (loadPanelImage ("panels_mute_on_22x22.png"))
    , offImage (loadPanelImage ("panels_mute_off_22x22.png"))
{
    setColour (juce::Label::textColourId, juce::Colours::white);
}

void MuteButtonLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool isButtonDown)
{
    const auto w = button.getWidth(), h = button.getHeight();
    const auto& face = button.getToggleState() ? onImage : offImage;

    if (face.isValid())
        g.drawImage (face, 0, 0, w, h, 0, 0, face.getWidth(), face.getHeight());

    if (isMouseOverButton && !isButtonDown)
    {
        // White at alpha 0.3: the alpha byte is (int) (0.3 x 255.996).
        g.setColour (juce::Colour (0x4cffffff));
        // The highlight leaves the lowest tenth bare: on a button 22 high it ends at 19.8.
        g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h * 0.9f, 5.0f);
    }
}
