#include "TessivScrollBarLAF.h"

void TessivScrollBarLAF::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical, int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    juce::Path thumb;

    if (thumbSize > 0)
    {
        const auto indent = (float) (isScrollbarVertical ? width : height) * 0.25f;

        const auto area = isScrollbarVertical
                              ? juce::Rectangle<float> ((float) x + indent, (float) thumbStart + indent, (float) width - 2.0f * indent, (float) thumbSize - 2.0f * indent)
                              : juce::Rectangle<float> ((float) thumbStart + indent, (float) y + indent, (float) thumbSize - 2.0f * indent, (float) height - 2.0f * indent);
        const auto thickness = isScrollbarVertical ? area.getWidth() : area.getHeight();
        thumb.addRoundedRectangle (area, thickness * 0.25f);
    }

    const auto active = isMouseOver || isMouseDown;
    auto colour = juce::Colour (0xff424c58);

    if (active)
        colour = colour.withMultipliedAlpha (2.0f);

    g.setColour (colour);
    g.fillPath (thumb);

    g.setColour (colour.contrasting (active ? 0.2f : 0.1f));
    g.strokePath (thumb, juce::PathStrokeType (1.0f));
}
