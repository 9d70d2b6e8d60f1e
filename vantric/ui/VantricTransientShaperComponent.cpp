/*
 * Sets up three transient shaper knobs, ties them to bound values and spreads them across the
 * panel, adding no slider listener of its own.
 */
#include "VantricTransientShaperComponent.h"

namespace vantric
{
VantricTransientShaperComponent::VantricTransientShaperComponent (const vesk::ObjConfig& configToUse)
    : VantricAudioEffectUI (configToUse)
{
    addKnob ("transient_shaper_attack_percentage", "ATTACK", -100.0, 100.0, 1.0, 0.0, "%");
    addKnob ("transient_shaper_sustain_percentage", "SUSTAIN", -100.0, 100.0, 1.0, 0.0, "%");
    addKnob ("transient_shaper_post_gain", "GAIN", -24.0, 24.0, 0.1, 0.0, " dB");
    // Same order as the knobs above, because configure() pairs them by index.
    controlNames = {"transient_shaper_attack_percentage", "transient_shaper_sustain_percentage", "transient_shaper_post_gain"};
}

void VantricTransientShaperComponent::setParameterValue (int index, float value)
{
    if (isIndexOf (knobs, index))
        knobs[index]->setValue (value);
}

void VantricTransientShaperComponent::configure()
{
    for (int i = 0; i < knobs.size(); ++i)
        followBoundValueWithLog (knobs[i]->getSlider(), controlNames[i]);
}

void VantricTransientShaperComponent::resized()
{
    const auto w = (float) getWidth();
    const auto s = w / 5.5f;
    const auto step = 1.5f * s;

    // The row is four knob widths long and 1.33 steps is about two of them, which centres it: at
    // 550 wide the knobs are 100 wide, at x 75, 225 and 375.
    for (int i = 0; i < knobs.size(); ++i)
        knobs[i]->setBounds ((int) (0.5f * w - 1.33f * step + (float) i * step), (int) (0.1f * (float) getHeight()), (int) s, (int) s);
}
} // namespace vantric
