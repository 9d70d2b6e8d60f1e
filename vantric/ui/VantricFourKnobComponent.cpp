/*
 * Listens to its four sliders from construction to destruction and passes each change on under the
 * slider's component ID. configure() binds the sliders to attributes by their position in
 * controlNames, so that list has to keep the order of the addKnob calls.
 */
#include "VantricFourKnobComponent.h"

namespace vantric
{
VantricFourKnobComponent::VantricFourKnobComponent (const vesk::ObjConfig& configToUse, float knobSizeFactorToUse)
    : VantricAudioEffectUI (configToUse)
    , knobSizeFactor (knobSizeFactorToUse)
{
    addKnob ("pre_gain", "GAIN", -24.0, 24.0, 0.1, 0.0, " dB").getSlider().addListener (this);
    addKnob ("low_cut", "LOW CUT", 20.0, 2000.0, 1.0, 20.0, " Hz").getSlider().addListener (this);
    addKnob ("high_cut", "HIGH CUT", 1000.0, 20000.0, 1.0, 20000.0, " Hz").getSlider().addListener (this);
    addKnob ("post_gain", "GAIN", -24.0, 24.0, 0.1, 0.0, " dB").getSlider().addListener (this);

    controlNames = {"pre_gain", "low_cut", "high_cut", "post_gain"};
}

VantricFourKnobComponent::~VantricFourKnobComponent()
{
    // The base class's knobs outlive this destructor, so each slider has to drop its pointer to
    // this listener here.
    for (auto* knob : knobs)
        knob->getSlider().removeListener (this);
}

void VantricFourKnobComponent::setParameterValue (int index, float value)
{
    if (isIndexOf (knobs, index))
        knobs[index]->setValue (value);
}

void VantricFourKnobComponent::configure()
{
    for (int i = 0; i < knobs.size(); ++i)
        bindSliderToAttribute (knobs[i]->getSlider(), controlNames[i]);
}

void VantricFourKnobComponent::resized()
{
    // Each knob gets a quarter of the width. With the factor 0.8 and a width of 420, b is 105, the
    // size 75 and the left edges 10, 115, 220 and 325. The height moves only the top edge.
    const auto b = (float) getWidth() / 4.0f;
    const auto size = (int) (0.9f * knobSizeFactor * b);

    for (int i = 0; i < knobs.size(); ++i)
        knobs[i]->setBounds ((int) ((1.0f - knobSizeFactor) * 0.5f * b + (float) i * b), (int) (0.15f * (float) getHeight()), size, size);
}

void VantricFourKnobComponent::sliderValueChanged (juce::Slider* slider)
{
    notifyParameterChanged (slider->getComponentID(), (float) slider->getValue());
}
} // namespace vantric
