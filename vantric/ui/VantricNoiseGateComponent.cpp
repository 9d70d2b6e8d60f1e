/*
 * Puts a switchable side-chain section on the left and three captioned knobs to its right. The
 * switch's state decides whether the source box and knob 0 are enabled; buttonClicked() applies
 * that and reports it, whether the change came from the user or from setParameterState(). Knobs
 * are tied to the store by index in configure(), which relies on controlNames having the order of
 * the addKnob calls.
 */
#include "VantricNoiseGateComponent.h"

namespace vantric
{
VantricNoiseGateComponent::VantricNoiseGateComponent (const vesk::ObjConfig& configToUse)
    : VantricAudioEffectUI (configToUse)
{
    auto& sidechain = *buttons.add (new juce::ToggleButton ("Sidechain"));
    sidechain.setComponentID ("noise_gate_sidechain_on");
    sidechain.setColour (juce::ToggleButton::tickColourId, juce::Colour (0xffffff00));
    sidechain.addListener (this);
    addAndMakeVisible (sidechain);

    auto& source = *comboBoxes.add (new juce::ComboBox ("SidechainSource"));
    source.setComponentID ("noise_gate_sidechain_source");
    source.addItemList ({"Input", "Sidechain"}, 1);
    source.setSelectedId (1, juce::dontSendNotification);
    source.addListener (this);
    addAndMakeVisible (source);

    // These captions belong to the side-chain section: 0 names the switch and 1 the source box.
    // resized() places them by index.
    for (const auto* text : {"SIDECHAIN", "Sidechain source"})
    {
        auto& caption = *labels.add (new juce::Label (text, text));
        caption.setFont (juce::Font (10.0f));
        addAndMakeVisible (caption);
    }

    // Captions for knobs 1 to 3, which are created with empty captions of their own. Caption i
    // belongs to knob i + 1, since knob 0 is the side-chain gain.
    for (const auto* text : {"THRESHOLD", "ATTACK", "RELEASE"})
    {
        auto& caption = *secondLabels.add (new juce::Label (text, text));
        caption.setFont (juce::Font (10.0f));
        caption.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (caption);
    }

    addKnob ("noise_gate_sidechain_gain", {}, -24.0, 24.0, 0.1, 0.0, " dB");
    addKnob ("noise_gate_threshold", {}, -90.0, 0.0, 0.1, -50.0, " dB");
    addKnob ("noise_gate_attack", {}, 1.0, 100.0, 0.1, 1.0, " ms");
    addKnob ("noise_gate_release", {}, 1.0, 1000.0, 1.0, 50.0, " ms");
    controlNames = {"noise_gate_sidechain_gain", "noise_gate_threshold", "noise_gate_attack", "noise_gate_release"};

    // The side-chain is off until switched on.
    source.setEnabled (false);
    // Matches the switch's initial off state; from here on buttonClicked() keeps the two controls
    // in step with it.
    knobs[0]->setEnabledState (false);
}

VantricNoiseGateComponent::~VantricNoiseGateComponent() = default;

void VantricNoiseGateComponent::setParameterValue (int index, float value)
{
    if (isIndexOf (knobs, index))
        knobs[index]->setValue (value);
}

void VantricNoiseGateComponent::setParameterState (int index, juce::var value)
{
    // Notifying is needed here: it runs buttonClicked(), without which the source box and the gain
    // knob would keep their old enabled state.
    if (index == 0)
        buttons[0]->setToggleState ((bool) value, juce::sendNotification);
    else if (index == 1)
        comboBoxes[0]->setSelectedId ((int) value, juce::sendNotificationAsync);
}

void VantricNoiseGateComponent::configure()
{
    for (int i = 0; i < knobs.size(); ++i)
    {
        followBoundValueWithLog (knobs[i]->getSlider(), controlNames[i]);
        applyAttributeSettings (knobs[i]->getSlider(), controlNames[i]);
    }
}

void VantricNoiseGateComponent::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto d = 0.55f * h;
    // Left edge of the threshold column, clear of the side-chain section; columns follow every 1.2
    // * d, leaving a gap of 0.2 * d. At 400 x 100, d is 55, g about 118.9 and the columns start at
    // 118, 184 and 250.
    const auto g = 0.835f * d + 0.1825f * w;

    buttons[0]->setBounds (2, (int) (0.1f * h), 13, 13);
    const auto single = (int) (0.55f * h * 0.7f);
    knobs[0]->setBounds ((int) (0.55f * h * 0.375f), (int) (0.15f * h + 0.1f * h), single, single);

    for (int i = 0; i < 3; ++i)
    {
        const auto x = (int) (g + 1.2f * d * (float) i);
        secondLabels[i]->setBounds (x, 15, (int) d, 11);
        knobs[i + 1]->setBounds (x, (int) (0.2f * h - 1.0f), (int) d, (int) d);
    }

    labels[0]->setBounds ((int) (0.05f * w), (int) (0.1f * h), (int) (0.3f * w), 12);
    labels[1]->setBounds ((int) (0.05f * w), (int) (0.7f * h), (int) (0.2f * w), 10);
    comboBoxes[0]->setBounds ((int) (0.04f * w), (int) (0.85f * h), (int) (0.1825f * w), (int) (0.12f * h));
}

void VantricNoiseGateComponent::buttonClicked (juce::Button* button)
{
    // The panel has just one button, so the sender needs no check. The dependent controls are
    // updated before the report goes out.
    const auto on = button->getToggleState();
    comboBoxes[0]->setEnabled (on);
    knobs[0]->setEnabledState (on);
    notifyParameterChanged (button->getComponentID(), on ? 1.0f : 0.0f);
}

void VantricNoiseGateComponent::comboBoxChanged (juce::ComboBox* box)
{
    notifyParameterChanged (box->getComponentID(), (float) box->getSelectedId());
}
} // namespace vantric
