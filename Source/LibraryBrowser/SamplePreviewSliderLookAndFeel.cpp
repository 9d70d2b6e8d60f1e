#include "SamplePreviewSliderLookAndFeel.h"

void SamplePreviewSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    g.setColour (juce::Colour (0xff555555));
    g.fillRoundedRectangle ((float) x, (float) y, (float) width, (float) height, 2.0f);

    const auto value = juce::jlimit (0.0, 1.0, slider.getValue());
    g.setColour (juce::Colour (0xffffffff));
    g.fillRoundedRectangle ((float) x, (float) y, (float) (value * width), (float) height, 2.0f);
}
