#pragma once

#include <vantric/ui/VantricAudioEffectUI.h>

namespace vantric
{
/** The flanger's panel: depth, rate, gain, feedback, delay and voice-count knobs that follow
    their bound store values (an unusual value is logged), and a wave-shape combo box that
    reports. Message thread only. */
class VantricFlangerComponent : public VantricAudioEffectUI,
                                private juce::ComboBox::Listener
{
public:
    explicit VantricFlangerComponent (const vesk::ObjConfig& config);

    /** Knob i's slider takes the value, told to its listeners asynchronously; other indices
        change nothing. */
    void setParameterValue (int index, float value) override;
    /** Combo box i selects the item id, told asynchronously; other indices change nothing. */
    void setParameterState (int index, juce::var value) override;
    /** Makes each knob follow the store value bound to its control name. */
    void configure() override;
    void resized() override;

private:
    void comboBoxChanged (juce::ComboBox* box) override;

    JUCE_DECLARE_NON_COPYABLE (VantricFlangerComponent)
};
} // namespace vantric
