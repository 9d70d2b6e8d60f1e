/*
 * Builds and lays out a one-knob side-chain panel, passing the slider's changes out under its
 * component ID and taking outside values in by knob index.
 */
#include "VantricSingleKnobComponent.h"

namespace vantric
{
VantricSingleKnobComponent::VantricSingleKnobComponent (const vesk::ObjConfig& configToUse)
    : VantricAudioEffectUI (configToUse)
{
    auto& caption = *labels.add (new juce::Label ("SIDECHAIN", "SIDECHAIN"));
    caption.setFont (juce::Font (12.0f));
    addAndMakeVisible (caption);

    addKnob ("sidechain_gain", {}, -24.0, 24.0, 0.1, 0.0, " dB").getSlider().addListener (this);
    controlNames = {"SIDECHAIN", "sidechain_gain"};
}

VantricSingleKnobComponent::~VantricSingleKnobComponent()
{
    // The knobs sit in the base class and outlive this part of the object, so the listener has to
    // go first.
    for (auto* knob : knobs)
        knob->getSlider().removeListener (this);
}

void VantricSingleKnobComponent::setParameterValue (int index, float value)
{
    if (isIndexOf (knobs, index))
        knobs[index]->setValue (value);
}

void VantricSingleKnobComponent::configure()
{
    // With one caption, knob 0 takes name 1, "sidechain_gain"; name 0 is the caption's.
    for (int i = 0; i < knobs.size(); ++i)
        bindSliderToAttribute (knobs[i]->getSlider(), controlNames[i + labels.size()]);
}

void VantricSingleKnobComponent::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The knob's size and place follow the height alone: at 100 high it is 38 wide, at (20, 25).
    const auto size = (int) (0.55f * h * 0.7f);
    knobs[0]->setBounds ((int) (0.55f * h * 0.375f), (int) (0.15f * h + 0.1f * h), size, size);
    labels[0]->setBounds ((int) (0.05f * w), (int) (0.1f * h), (int) (0.3f * w), 12);
}

void VantricSingleKnobComponent::sliderValueChanged (juce::Slider* slider)
{
    notifyParameterChanged (slider->getComponentID(), (float) slider->getValue());
}
} // namespace vantric
