#pragma once

#include <vantric/ui/VantricAudioEffectUI.h>

namespace vantric
{
/** A panel of four knobs in a row (input gain, low cut, high cut, output gain), each sized by the
    knob-size factor. Knob changes report (component ID, value). Message thread only. */
class VantricFourKnobComponent : public VantricAudioEffectUI,
                                 private juce::Slider::Listener
{
public:
    /** Knobs of knobSizeFactor x 0.9 of a quarter of the width. */
    explicit VantricFourKnobComponent (const vesk::ObjConfig& config, float knobSizeFactor = 0.8f);
    ~VantricFourKnobComponent() override;

    /** Knob i takes the value silently; other indices change nothing. */
    void setParameterValue (int index, float value) override;
    /** Binds knob i to control name i. */
    void configure() override;
    void resized() override;

private:
    void sliderValueChanged (juce::Slider* slider) override;

    const float knobSizeFactor;

    JUCE_DECLARE_NON_COPYABLE (VantricFourKnobComponent)
};
} // namespace vantric
