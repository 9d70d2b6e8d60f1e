#pragma once

#include <vesk_plugin/common/LookAndFeelVK.h>

namespace vesk
{
/** Draws a SliderModulationRing: how far its source moves the knob it belongs to. */
class LafModulationRingA : public LookAndFeelVK
{
public:
    LafModulationRingA() = default;

    /** Draws nothing for other sliders or a ring without a source name. */
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};
} // namespace vesk
