/*
 * Sets up a rotary slider without a text box and confines its mouse area to one side.
 */
#include "SliderModulationRing.h"

namespace vesk
{
SliderModulationRing::SliderModulationRing (juce::Slider* owner)
    : ownerSlider (owner)
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setLookAndFeel (&lookAndFeel);
}

SliderModulationRing::~SliderModulationRing()
{
    // The lookAndFeel member is destroyed before the Slider base, which must not still refer to
    // it.
    setLookAndFeel (nullptr);
}

bool SliderModulationRing::hitTest (int x, int)
{
    return ringMode == 1 ? x < getWidth() / 4 : x > 3 * getWidth() / 4;
}
} // namespace vesk
