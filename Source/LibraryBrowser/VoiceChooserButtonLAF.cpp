#include "VoiceChooserButtonLAF.h"

#include "BackButtonLAF.h"
#include "LibraryBrowserArtwork.h"

VoiceChooserButtonLAF::VoiceChooserButtonLAF()
    : offImage (library_browser::loadEmbeddedImage ("library_voice_dot_off_8x8.png"))
    , onImage (library_browser::loadEmbeddedImage ("library_voice_dot_on_10x10.png"))
{
}

void VoiceChooserButtonLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool isButtonDown)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();

    if (button.getToggleState())
        g.drawImage (onImage, {0.0f, 0.0f, w, h}, juce::RectanglePlacement::stretchToFit);
    else
        g.drawImage (offImage, {1.0f, 1.0f, w - 2.0f, h - 2.0f}, juce::RectanglePlacement::stretchToFit);

    BackButtonLAF::drawHoverHighlight (g, {0.0f, 0.0f, w, h}, isMouseOverButton, isButtonDown);
}
