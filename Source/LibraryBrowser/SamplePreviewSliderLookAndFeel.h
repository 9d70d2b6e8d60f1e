#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The preview volume slider: a grey rounded track filled white from the left up to the value. Message thread. */
class SamplePreviewSliderLookAndFeel : public juce::LookAndFeel_V3
{
public:
    SamplePreviewSliderLookAndFeel() = default;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE (SamplePreviewSliderLookAndFeel)
};
