#pragma once

#include <vantric/ui/VantricAudioEffectUI.h>

namespace vantric
{
/** A panel of two knobs (feedback and gain) over a wave-shape combo box. Knob and combo-box
    changes report (component ID, value or item id). Message thread only. */
class VantricTwoKnobComponent : public VantricAudioEffectUI,
                                private juce::Slider::Listener,
                                private juce::ComboBox::Listener
{
public:
    explicit VantricTwoKnobComponent (const vesk::ObjConfig& config);
    ~VantricTwoKnobComponent() override;

    /** Knob i takes the value silently; other indices change nothing. */
    void setParameterValue (int index, float value) override;
    /** Combo box i selects the item id, told asynchronously; other indices change nothing. */
    void setParameterState (int index, juce::var value) override;
    /** Binds knob i to control name i. */
    void configure() override;
    void resized() override;

private:
    void sliderValueChanged (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    JUCE_DECLARE_NON_COPYABLE (VantricTwoKnobComponent)
};
} // namespace vantric
