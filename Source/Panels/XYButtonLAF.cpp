/*
 * Paints a voice button in layers: a face, the hover overlay, then the text, so that the text
 * stays readable on top. The faces are loaded once, and each draw picks one from libraryMissing
 * and the toggle state.
 */
#include "XYButtonLAF.h"

#include "PanelSupport.h"

XYButtonLAF::XYButtonLAF()
    : onImage (StretchedImage (loadPanelImage ("panels_voice_button_on_102x22.png")))
    , offImage (StretchedImage (loadPanelImage ("panels_voice_button_off_102x22.png")))
    , missingImage (StretchedImage (loadPanelImage ("panels_voice_button_missing_102x22.png")))
    , hoverImage (StretchedImage (loadPanelImage ("panels_voice_button_hover_100x20.png")))
{
}

void XYButtonLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool)
{
    const auto w = button.getWidth(), h = button.getHeight();
    auto& face = libraryMissing ? missingImage : (button.getToggleState() ? onImage : offImage);
    face.draw (g, {0, 0, w, h}, StretchedImage::Mapping::sourceRectangle);

    const juce::Colour textColour (0x99ffffff);
    g.setColour (textColour);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::white);

    if (isMouseOverButton)
        hoverImage.draw (g, {0, 0, w, h}, StretchedImage::Mapping::sourceRectangle);

    g.setFont (makePanelFont (14.0f));
    g.setColour (textColour);
    // At 102 x 22 the text box is 81 x 17 at (10, 2). The last argument, 0, leaves the narrowest
    // horizontal squeeze to JUCE's default.
    g.drawFittedText (button.getButtonText(), (int) ((float) w * 0.1f), (int) ((float) h * 0.1f), (int) ((float) w * 0.8f), (int) ((float) h * 0.8f), juce::Justification::centred, (int) ((float) h * 0.8f), 0.0f);
}
