#include "GrimforgeKnobLAF.h"

#include "ColourAlpha.h"

#include <cmath>

namespace vantric
{
GrimforgeKnobLAF::GrimforgeKnobLAF (juce::Colour valueColourToUse, juce::Colour variationColourToUse)
    : valueColour (valueColourToUse)
    , variationColour (variationColourToUse)
{
}

float GrimforgeKnobLAF::getVariationHalfAngle (float startAngle, float amount) noexcept
{
    // With the default angles (start 1.2 pi) an amount of 1 reaches about 6.3 rad each side: the
    // arc is limited by the track's ends long before.
    const auto k = 2.0f * (startAngle - juce::MathConstants<float>::pi);
    return (juce::MathConstants<float>::twoPi - k) * amount * k;
}

void GrimforgeKnobLAF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float proportion, float startAngle, float endAngle, juce::Slider& slider)
{
    const auto radius = juce::jmin (knobScale * (float) width / 2.0f, knobScale * (float) height / 2.0f) - 2.0f;
    const auto centreX = (float) x + (float) width / 2.0f;
    const auto centreY = (float) y + 0.58f * (float) height;
    // A slider over an empty range (0..0 from an incomplete binding) has no position.
    const auto angle = startAngle + (std::isfinite (proportion) ? proportion : 0.0f) * (endAngle - startAngle);
    const auto enabled = slider.isEnabled();

    const auto fillRing = [&] (float from, float to, juce::Colour colour)
    {
        juce::Path ring;
        ring.addPieSegment (centreX - radius, centreY - radius, 2.0f * radius, 2.0f * radius, from, to, 0.71f);
        g.setColour (colour);
        g.fillPath (ring);
    };

    fillRing (startAngle, endAngle, enabled ? slider.findColour (juce::Slider::rotarySliderOutlineColourId) : disabledTrackColour);
    fillRing (startAngle, angle, enabled ? valueColour.withAlpha (1.0f) : disabledValueColour);

    const auto halfAngle = getVariationHalfAngle (startAngle, variationAmount);
    fillRing (juce::jmax (startAngle, angle - halfAngle), juce::jmin (endAngle, angle + halfAngle), withAlphaOf (variationColour, 0.9f));

    if (pointerShown)
        fillRing (angle - pointerHalfWidth, angle + pointerHalfWidth, juce::Colour (0xffffffff));
}
} // namespace vantric
