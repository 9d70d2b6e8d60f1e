/*
 * Draws an arrow and a cross as vector shapes sized from the component's current bounds. Hovering
 * changes the colour, while the pressed state is ignored.
 */
#include "SmallButtons.h"

#include <vesk_plugin/toolkit/ArrowPath.h>
#include <vesk_plugin/ui/ColoursVK.h>

namespace vesk
{
ButtonWithSmallArrow::ButtonWithSmallArrow (int direction, bool isFramed)
    : juce::Button ({})
    , arrowDirection (direction)
    , framed (isFramed)
{
}

void ButtonWithSmallArrow::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    if (framed)
        g.fillAll (ColoursVK::background);

    g.setColour (isMouseOver ? ColoursVK::text : ColoursVK::textDim);

    if (framed)
        g.drawRect (getLocalBounds(), 1);

    // The arrow is inset 3 pixels on each side, so a 20 by 16 button gives a 14 by 10 arrow;
    // clamping stops tiny buttons from passing a negative size.
    const auto w = juce::jmax (0, getWidth() - 6);
    const auto h = juce::jmax (0, getHeight() - 6);
    g.fillPath (makeArrowPath (arrowDirection, 3.0f, 3.0f, (float) w, (float) h));
}

CloseButton::CloseButton()
    : juce::Button ("CloseButton")
{
}

void CloseButton::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setColour (isMouseOver ? juce::Colours::lightgrey : juce::Colours::black);
    g.drawLine (2.0f, 2.0f, w - 2.0f, h - 2.0f, 1.5f);
    g.drawLine (w - 2.0f, 2.0f, 2.0f, h - 2.0f, 1.5f);
}
} // namespace vesk
