/*
 * Loads the button image and font once, then reuses them for each button drawn. The background is
 * the image with a hover highlight on top, and the text goes through the shared LookAndFeelVK
 * helper.
 */
#include "CustomButtonLAF.h"

#include <vesk_plugin/common/LookAndFeelVK.h>
#include <vesk_plugin/ui/EmbeddedAssets.h>

namespace vesk
{
CustomButtonLAF::CustomButtonLAF()
{
    int size = 0;
    // If the artwork is not found, face stays null and only the hover highlight is drawn.
    if (const auto* svg = EmbeddedAssets::getArtwork ("vesk_button_70x20.svg", size))
        face = juce::Drawable::createFromImageData (svg, (size_t) size);

    const juce::SharedResourcePointer<sonaplex::platform::EmbeddedFaces> faces;
    font = juce::Font (faces->get (sonaplex::platform::EmbeddedFaces::Face::robotoMedium)).withHeight (13.0f);
}

CustomButtonLAF::~CustomButtonLAF() = default;

void CustomButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isMouseOver, bool)
{
    const auto bounds = button.getLocalBounds().toFloat();

    // Stretching ignores the aspect ratio, so the image fills a button of any shape.
    if (face != nullptr)
        face->drawWithin (g, bounds, juce::RectanglePlacement::stretchToFit, 1.0f);

    if (isMouseOver)
    {
        g.setColour (juce::Colours::white.withAlpha (0.2f));
        g.fillRoundedRectangle (bounds, 9.0f);
    }
}

void CustomButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The height passed comes from the inherited button font for this button's height, separately
    // from the 13 set on the font.
    LookAndFeelVK::drawTextButtonText (g, button, font, getTextButtonFont (button, button.getHeight()).getHeight(), juce::Colours::white.withAlpha (0.6f));
}
} // namespace vesk
