#include "TessivKnobLAF.h"

TessivKnobLAF::TessivKnobLAF (const juce::String& attributeNameToUse)
    : attributeName (attributeNameToUse)
{
}

void TessivKnobLAF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float startAngle, float endAngle, juce::Slider& slider)
{
    const auto r = (float) (juce::jmin (width / 2, height / 2) - 20);

    if (r <= 12.0f)
        return;

    const auto cx = (float) x + 0.5f * (float) width;
    const auto cy = (float) y + 0.5f * (float) height;
    const juce::Rectangle<float> ring (cx - r, cy - r, 2.0f * r, 2.0f * r);
    const auto angle = startAngle + sliderPos * (endAngle - startAngle);

    juce::Path track;
    track.addPieSegment (ring, startAngle, endAngle, 0.75f);
    track.closeSubPath();
    g.setColour (slider.isEnabled() ? slider.findColour (juce::Slider::rotarySliderOutlineColourId) : juce::Colour (0xff808080));
    g.fillPath (track);

    juce::Path value;
    value.addPieSegment (ring, startAngle, angle, 0.75f);
    value.closeSubPath();
    g.setColour (juce::Colour (0xffffff00));
    g.fillPath (value);

    shadow = juce::DropShadow (juce::Colours::black.withAlpha (0.22f), 2, {3, 3});
    shadow.drawForPath (g, track);
}
