#include "XYButtonLAF.h"

#include "PanelSupport.h"

XYButtonLAF::XYButtonLAF()
    : onImage (loadPanelImage ("panels_voice_button_on_102x22.png"))
    , offImage (loadPanelImage ("panels_voice_button_off_102x22.png"))
    , missingImage (loadPanelImage ("panels_voice_button_missing_102x22.png"))
    , hoverImage (loadPanelImage ("panels_voice_button_hover_100x20.png"))
{
}

void XYButtonLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool)
{
    const auto w = button.getWidth(), h = button.getHeight();
    const auto& face = libraryMissing ? missingImage : (button.getToggleState() ? onImage : offImage);

    if (face.isValid())
        g.drawImage (face, 0, 0, w, h, 0, 0, face.getWidth(), face.getHeight());

    const juce::Colour textColour (0x99ffffff);
    g.setColour (textColour);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::white);

    if (isMouseOverButton && hoverImage.isValid())
        g.drawImage (hoverImage, 0, 0, w, h, 0, 0, hoverImage.getWidth(), hoverImage.getHeight());

    g.setFont (makePanelFont (14.0f));
    g.setColour (textColour);
    g.drawFittedText (button.getButtonText(), (int) ((float) w * 0.1f), (int) ((float) h * 0.1f), (int) ((float) w * 0.8f), (int) ((float) h * 0.8f), juce::Justification::centred, (int) ((float) h * 0.8f), 0.0f);
}
