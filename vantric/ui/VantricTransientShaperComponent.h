#pragma once

#include <vantric/ui/VantricAudioEffectUI.h>

namespace vantric
{
/** The transient shaper's panel: attack, sustain and output-gain knobs in a row that follow
    their bound store values (an unusual value is logged). Message thread only. */
class VantricTransientShaperComponent : public VantricAudioEffectUI
{
public:
    explicit VantricTransientShaperComponent (const vesk::ObjConfig& config);

    /** Knob i takes the value silently; other indices change nothing. */
    void setParameterValue (int index, float value) override;
    /** Makes each knob follow the store value bound to its control name. */
    void configure() override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE (VantricTransientShaperComponent)
};
} // namespace vantric
