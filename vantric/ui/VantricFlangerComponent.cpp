/*
 * Pairs six knobs with parameter names by position: knobs[i] goes with controlNames[i], and
 * configure() makes each slider follow the store value of its name. Values set from outside reach
 * the controls with asynchronous notification. A new wave selection leaves through
 * comboBoxChanged(), which reports the item id under the box's component ID.
 */
#include "VantricFlangerComponent.h"

namespace vantric
{
VantricFlangerComponent::VantricFlangerComponent (const vesk::ObjConfig& configToUse)
    : VantricAudioEffectUI (configToUse)
{
    addKnob ("flanger_depth", "DEPTH", 0.0, 1.0, 0.01, 0.5);
    addKnob ("flanger_rate", "RATE", 0.0, 10.0, 0.01, 0.2, " Hz");
    addKnob ("flanger_gain", "GAIN", 0.0, 1.0, 0.01, 0.5);
    addKnob ("flanger_feedback", "FEEDBACK", 0.0, 100.0, 1.0, 0.0, "%");
    addKnob ("flanger_delay", "DELAY", 0.1, 20.0, 0.1, 10.0, " ms");
    addKnob ("flanger_voices", "VOICES", 0.0, 10.0, 1.0, 10.0);
    // Must keep the order of the addKnob calls, because configure() matches names to knobs by
    // index. resized() also addresses the knobs by these indices.
    controlNames = {"flanger_depth", "flanger_rate", "flanger_gain", "flanger_feedback", "flanger_delay", "flanger_voices"};

    // Item ids are the effect's own wave numbers (2 triangle, 3 square, 4 saw up, 5 saw down).
    auto& wave = *comboBoxes.add (new juce::ComboBox ("flanger_wave"));
    wave.setComponentID ("flanger_wave");
    wave.addItemList ({"Sine", "Triangle", "Square", "Sawtooth", "ReverseSawtooth"}, 1);
    // Selected silently and before the listener is attached, so building the panel reports no
    // wave.
    wave.setSelectedId (1, juce::dontSendNotification);
    wave.addListener (this);
    addAndMakeVisible (wave);
}

void VantricFlangerComponent::setParameterValue (int index, float value)
{
    if (isIndexOf (knobs, index))
        knobs[index]->getSlider().setValue (value, juce::sendNotificationAsync);
}

void VantricFlangerComponent::setParameterState (int index, juce::var value)
{
    if (isIndexOf (comboBoxes, index))
        comboBoxes[index]->setSelectedId ((int) value, juce::sendNotificationAsync);
}

void VantricFlangerComponent::configure()
{
    for (int i = 0; i < knobs.size(); ++i)
        followBoundValueWithLog (knobs[i]->getSlider(), controlNames[i]);
}

void VantricFlangerComponent::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto k = 0.475f * h;
    const auto step = 1.5f * k;
    // Four columns span 3 * step + k, about 3.67 steps, so starting 1.83 steps left of the middle
    // centres them. At 600 x 200, k is 95, step 142.5 and x0 about 39.
    const auto x0 = 0.5f * w - 1.83f * step;
    const auto place = [this, k] (int knob, float x, float y)
    { knobs[knob]->setBounds ((int) x, (int) y, (int) k, (int) k); };

    place (0, x0, 0.0f);
    place (1, x0 + step, 0.0f);
    // Screen order differs from index order: DELAY (4) stands third in the top row, before GAIN
    // (2).
    place (4, x0 + 2.0f * step, 0.0f);
    place (2, x0 + 3.0f * step, 0.0f);
    place (3, x0, 0.5f * h);
    place (5, x0 + step, 0.5f * h);
    comboBoxes[0]->setBounds ((int) (x0 + 2.0f * step + 0.5f * k), (int) (0.5f * h + 0.5f * k - 0.0625f * h), (int) step, (int) (0.125f * h));
}

void VantricFlangerComponent::comboBoxChanged (juce::ComboBox* box)
{
    notifyParameterChanged (box->getComponentID(), (float) box->getSelectedId());
}
} // namespace vantric
