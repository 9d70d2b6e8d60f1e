#pragma once

#include <vantric/ui/VantricAudioEffectUI.h>

namespace vantric
{
/** A panel of one captioned knob (a side-chain gain). Its control names list the caption
    first, so the knob binds to the name after it; knob changes report (component ID, value).
    Message thread only. */
class VantricSingleKnobComponent : public VantricAudioEffectUI,
                                   private juce::Slider::Listener
{
public:
    explicit VantricSingleKnobComponent (const vesk::ObjConfig& config);
    ~VantricSingleKnobComponent() override;

    /** Knob i takes the value silently; other indices change nothing. */
    void setParameterValue (int index, float value) override;
    /** Binds knob i to control name i + the number of captions. */
    void configure() override;
    void resized() override;

private:
    void sliderValueChanged (juce::Slider* slider) override;

    JUCE_DECLARE_NON_COPYABLE (VantricSingleKnobComponent)
};
} // namespace vantric
