#pragma once

#include <vantric/ui/VantricAudioEffectUI.h>

namespace vantric
{
/** The noise gate's panel: a side-chain switch with its source and gain, and threshold, attack
    and release knobs. Its knobs follow their bound store values (an unusual value is logged);
    the switch enables the source and the gain and reports, as does the source.
    Message thread only. */
class VantricNoiseGateComponent : public VantricAudioEffectUI,
                                  private juce::Button::Listener,
                                  private juce::ComboBox::Listener
{
public:
    explicit VantricNoiseGateComponent (const vesk::ObjConfig& config);
    ~VantricNoiseGateComponent() override;

    /** Knob i takes the value silently; other indices change nothing. */
    void setParameterValue (int index, float value) override;
    /** 0: the side-chain switch (reported); 1: the source's item id (told asynchronously);
        other indices change nothing. */
    void setParameterState (int index, juce::var value) override;
    /** Binds each knob to its control name: follows the store, takes range and value. */
    void configure() override;
    void resized() override;

private:
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    JUCE_DECLARE_NON_COPYABLE (VantricNoiseGateComponent)
};
} // namespace vantric
