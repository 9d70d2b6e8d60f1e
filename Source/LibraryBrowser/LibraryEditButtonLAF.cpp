/*
 * Draws the open button in layers: the embedded icon, then, only while the button is hovered or
 * toggled, a colour over the icon area and the button's text. The hover colour is translucent and
 * lets the icon show through, while the toggled colour is opaque and covers it. A button at rest
 * shows the icon alone.
 */
#include "LibraryEditButtonLAF.h"

LibraryEditButtonLAF::LibraryEditButtonLAF()
    : openIcon (library_browser::loadEmbeddedDrawable ("library_open_icon_56x82.png"))
{
}

void LibraryEditButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    // The inset of 3 less 1 trims 2 pixels: a button of 120 by 82 gets an icon area of 118 by 56.
    const auto iconArea = juce::Rectangle<int> (0, 0, w, h).withHeight (juce::jmin (h, 56)).withTrimmedRight (iconRightInset - 1).toFloat();

    if (openIcon != nullptr)
        openIcon->drawWithin (g, iconArea, juce::RectanglePlacement::stretchToFit, 1.0f);

    const juce::Colour highlight (0xff6c859d);
    const auto font = juce::Font (faces->get (sonaplex::platform::EmbeddedFaces::Face::robotoRegular)).withHeight (18.0f);

    if (button.isMouseOver (false) && !button.getToggleState())
    {
        g.setFont (font);
        g.setColour (juce::Colour (0x666c859d));
        g.fillRect (iconArea);
    }
    else if (button.getToggleState())
    {
        g.setFont (font);
        g.setColour (highlight);
        g.fillRect (iconArea);
    }
    else
    {
        return;
    }

    g.setColour (juce::Colours::white);
    g.drawText (button.getButtonText(), 65, -20, w, h, juce::Justification::centredLeft, true);
}
