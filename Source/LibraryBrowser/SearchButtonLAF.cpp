#include "SearchButtonLAF.h"

SearchButtonLAF::SearchButtonLAF()
    : buttonDrawable (library_browser::loadEmbeddedDrawable ("vesk_button_70x20.svg"))
{
}

void SearchButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isMouseOverButton, bool isButtonDown)
{
    const auto bounds = button.getLocalBounds().toFloat();

    if (buttonDrawable != nullptr)
        buttonDrawable->drawWithin (g, bounds, juce::RectanglePlacement::stretchToFit, 1.0f);

    if (isMouseOverButton)
    {
        g.setColour (juce::Colour (0x26ffffff));
        g.fillRoundedRectangle (bounds, 9.0f);
    }

    // The flag belongs to the look, so it alternates at each paint while a button is held.
    if (isButtonDown)
        pressedToggle = !pressedToggle;

    g.setColour (pressedToggle ? juce::Colour (0x66ffffff) : juce::Colours::transparentWhite);
    g.fillRoundedRectangle (bounds, 9.0f);
}

juce::Rectangle<int> SearchButtonLAF::getTextArea (const juce::TextButton& button)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    const auto fontHeight = juce::jmin (15.0f, (float) h * 0.6f);
    const auto yIndent = juce::jmin (4, juce::roundToInt ((float) h * 0.3f));
    const auto cornerSize = juce::jmin (w, h) / 2;
    const auto d = juce::roundToInt (fontHeight * 0.6f);
    const auto leftIndent = juce::jmin (d, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (d, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    return {leftIndent, yIndent, w - leftIndent - rightIndent, h - yIndent * 2 + 1};
}

void SearchButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (juce::Font (faces->get (sonaplex::platform::EmbeddedFaces::Face::robotoMedium)).withHeight (13.0f));
    g.setColour (juce::Colour (0x99ffffff));

    const auto area = getTextArea (button);

    if (area.getWidth() > 0)
        g.drawFittedText (button.getButtonText(), area, juce::Justification::centred, 2);
}
