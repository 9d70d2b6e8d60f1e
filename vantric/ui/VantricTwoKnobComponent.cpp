/*
 * Runs a panel of two knobs above a wave choice. Outside values reach the knobs and the combo box
 * by index, and user changes leave through the two listener callbacks as a component ID and a
 * number. A wave set from outside also comes back through its callback, unlike a knob value.
 */
#include "VantricTwoKnobComponent.h"

namespace vantric
{
VantricTwoKnobComponent::VantricTwoKnobComponent (const vesk::ObjConfig& configToUse)
    : VantricAudioEffectUI (configToUse)
{
    addKnob ("feedback", "FEEDBACK", 0.0, 100.0, 1.0, 0.0, "%").getSlider().addListener (this);
    addKnob ("post_gain", "GAIN", -24.0, 24.0, 0.1, 0.0, " dB").getSlider().addListener (this);

    auto& wave = *comboBoxes.add (new juce::ComboBox ("ringmod_wave"));
    wave.setComponentID ("ringmod_wave");
    wave.addItemList ({"Triangle", "Sawtooth", "ReverseSawtooth"}, 1);
    // Selected without notification and before the listener is added, so building the panel
    // reports no wave. Item ids start at 1 because 0 means no selection.
    wave.setSelectedId (1, juce::dontSendNotification);
    wave.addListener (this);
    addAndMakeVisible (wave);

    controlNames = {"feedback", "post_gain"};
}

VantricTwoKnobComponent::~VantricTwoKnobComponent()
{
    for (auto* knob : knobs)
        knob->getSlider().removeListener (this);
}

void VantricTwoKnobComponent::setParameterValue (int index, float value)
{
    if (isIndexOf (knobs, index))
        knobs[index]->setValue (value);
}

void VantricTwoKnobComponent::setParameterState (int index, juce::var value)
{
    // Selecting the id already shown tells nobody; a new one reaches comboBoxChanged() later, from
    // the message loop.
    if (isIndexOf (comboBoxes, index))
        comboBoxes[index]->setSelectedId ((int) value, juce::sendNotificationAsync);
}

void VantricTwoKnobComponent::configure()
{
    for (int i = 0; i < knobs.size(); ++i)
        bindSliderToAttribute (knobs[i]->getSlider(), controlNames[i]);
}

void VantricTwoKnobComponent::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto k = 0.55f * h;
    const auto step = (int) (1.2f * k);

    // At 300 by 100, k is 55 and step 66, so the knobs start at x 93 and 159.
    for (int i = 0; i < knobs.size(); ++i)
        knobs[i]->setBounds ((int) (0.5f * w - 0.85f * (float) step + (float) (i * step)), (int) (0.1f * h), (int) k, (int) k);

    const auto comboWidth = 1.5f * k;
    // Starts at 0.75 of the height, clear of the knobs, which end at 0.65.
    comboBoxes[0]->setBounds ((int) (0.5f * (w - comboWidth)), (int) (0.75f * h), (int) comboWidth, (int) (0.12f * h));
}

void VantricTwoKnobComponent::sliderValueChanged (juce::Slider* slider)
{
    notifyParameterChanged (slider->getComponentID(), (float) slider->getValue());
}

void VantricTwoKnobComponent::comboBoxChanged (juce::ComboBox* box)
{
    notifyParameterChanged (box->getComponentID(), (float) box->getSelectedId());
}
} // namespace vantric
