/*
 * Paints a modulation ring as an arc from the owner knob's current angle to the angle the
 * modulation amount reaches, over a dark track. Without a source name nothing is drawn.
 */
#include "LafModulationRingA.h"

#include <vesk_plugin/toolkit/SliderModulationRing.h>

namespace vesk
{
void LafModulationRingA::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float start, float end, juce::Slider& slider)
{
    auto* ring = dynamic_cast<SliderModulationRing*> (&slider);

    if (ring == nullptr || ring->sourceName.isEmpty())
        return;

    // Without an owner the arc starts from the beginning of the range.
    const auto knobProportion = ring->ownerSlider != nullptr ? (float) ring->ownerSlider->valueToProportionOfLength (ring->ownerSlider->getValue()) : 0.0f;
    // sliderPos 0.5 means no modulation. In a range of 4 to 8 with the knob at a quarter, from is
    // 5; sliderPos 0.75 adds 2 and ends at 7, while 1.0 would give 9 and is held to 8.
    const auto from = start + knobProportion * (end - start);
    // The upper limit first, then the lower one.
    const auto to = juce::jmax (start, juce::jmin (end, (2.0f * sliderPos - 1.0f) * (end - start) + from));

    const auto diameter = 2.0f * (juce::jmin ((float) width / 2.0f, (float) height / 2.0f) - (ring->ringMode == 1 ? 3.0f : 0.0f));
    const auto area = juce::Rectangle<float> (diameter, diameter).withCentre (juce::Rectangle<int> (x, y, width, height).toFloat().getCentre());

    const auto active = ring->sourceName != "CLEAR" && ring->isEnabled();
    const auto lit = ring->highlighted || (ring->isEnabled() && ring->isMouseOverOrDragging());

    juce::Path background;
    background.addPieSegment (area, start, end, 0.9f);
    g.setColour (juce::Colour (0xff303030));
    g.fillPath (background);

    juce::Path modulation;
    // Negative amounts end below from, so the angles are ordered first.
    modulation.addPieSegment (area, juce::jmin (from, to), juce::jmax (from, to), 0.9f);
    g.setColour (active ? ring->colour.withBrightness (lit ? 1.0f : 0.6f) : juce::Colour (0x80808080));
    g.fillPath (modulation);

    // An active ring gets an outline only while lit; an inactive one keeps a thin grey one.
    const auto outlineWidth = active ? (lit ? 1.0f : 0.0f) : 0.3f;
    if (outlineWidth > 0.0f)
    {
        g.setColour (active ? juce::Colour (0x80101010) : juce::Colour (0x80808080));
        g.strokePath (background, juce::PathStrokeType (outlineWidth));
    }
}
} // namespace vesk
