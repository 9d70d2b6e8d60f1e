/*
 * Shows the saturation controls and works out a compensating output gain from the chosen curve.
 * Moving the drive knob leads through sliderValueChanged() to applyAutomaticGain(), which, if the
 * auto gain switch is on, measures curve() with and without drive and sets the gain knob. Choosing
 * a curve first adapts the drive knob's range and then reports the type. Controls are addressed by
 * index throughout, so their order of creation matters.
 */
#include "VantricSaturationComponent.h"

#include <vantric/SaturatorCurves.h>

#include <cmath>

namespace vantric
{
VantricSaturationComponent::VantricSaturationComponent (const vesk::ObjConfig& configToUse)
    : VantricAudioEffectUI (configToUse)
{
    addKnob ("saturation_pre_gain", "DRIVE", minimumDriveDb, maximumDriveDb, 0.1, 0.0, " dB");
    // Continuous: the automatic gain is shown as computed.
    addKnob ("saturation_post_gain", "GAIN", -80.0, 24.0, 0.0, 0.0, " dB");
    addKnob ("saturation_low_cut", "LOW CUT", 20.0, 2000.0, 1.0, 20.0, " Hz");
    addKnob ("saturation_high_cut", "HIGH CUT", 1000.0, 20000.0, 1.0, 20000.0, " Hz");
    addKnob ("saturation_oversampling", "OVERSAMPLING", 1.0, 4.0, 1.0, 1.0, "x");
    // In the order of the addKnob calls, as configure() binds by index.
    controlNames = {"saturation_pre_gain", "saturation_post_gain", "saturation_low_cut", "saturation_high_cut", "saturation_oversampling"};

    for (auto* knob : knobs)
        knob->getSlider().addListener (this);

    // The order fixes the indices: buttons[0] is auto gain, which applyAutomaticGain() reads, and
    // buttons[1] is bright.
    const struct
    {
        const char* name;
        const char* text;
        const char* componentId;
    } switches[] = {{"Auto gain", "AUTO GAIN", "saturation_auto_gain_ON"}, {"Bright", "BRIGHT", "saturation_bright_ON"}};

    for (const auto& s : switches)
    {
        auto& button = *buttons.add (new juce::ToggleButton (s.name));
        button.setButtonText (s.text);
        button.setComponentID (s.componentId);
        button.setColour (juce::ToggleButton::tickColourId, juce::Colour (0xffffff00));
        button.addListener (this);
        addAndMakeVisible (button);
    }

    auto& type = *comboBoxes.add (new juce::ComboBox ("saturation_type"));
    type.setComponentID ("saturation_type");
    type.addItem ("Hyperbolic Tan", 1);

    // The item id, not the number in the text, selects the case in curve(): "Saturation1" has id 2
    // and "Saturation16" id 17.
    for (int id = 2; id <= 17; ++id)
        type.addItem ("Saturation" + juce::String (id - 1), id);

    type.setSelectedId (1, juce::dontSendNotification);
    type.addListener (this);
    addAndMakeVisible (type);
}

VantricSaturationComponent::~VantricSaturationComponent()
{
    for (auto* knob : knobs)
        knob->getSlider().removeListener (this);
}

// Gives the output of curve id for input x. Id 1 and ids without a case use tanh. Some power
// curves are undefined for sufficiently negative x, but automaticGainDb() passes only positive
// values.
double VantricSaturationComponent::curve (int id, double x)
{
    switch (id)
    {
        case 2:
            return std::erf (x);
        case 3:
            return std::atan (x);
        case 4:
            return std::exp (1.0 + 0.1 * x) - std::exp (1.0);
        case 5:
            return std::pow (1.0 + x, 1.5) - 1.0;
        case 6:
            return std::pow (x + 0.11494253, 1.35);
        case 7:
            return std::pow (x, 1.5);
        // Ids 8, 9 and 10 share one curve, so they yield the same automatic gain.
        case 8:
        case 9:
        case 10:
            return (std::abs (x) + 1.5) * x / (x * x + 0.5 * std::abs (x) + 1.0);
        case 11:
            return saturateSine ((float) x);
        case 12:
            return saturatePower ((float) x);
        case 13:
            return 2.0 * x / (std::abs (x) + 1.0) / 1.2;
        case 14:
            // The sign is put back by hand because the exponential works on the magnitude; zero
            // stays zero.
            return (1.0 - std::exp (-std::abs (x))) * (x < 0.0 ? -1.0 : (x > 0.0 ? 1.0 : 0.0));
        case 15:
            return saturateCubic ((float) x);
        case 16:
            return juce::jlimit (-1.0, 1.0, x);
        case 17:
            return std::abs (x);
        default:
            return std::tanh (x);
    }
}

// Returns the gain that cancels the level the drive adds, limited to 0 dB so that it never boosts.
// For tanh at 20 dB, drive is 10 and the ratio tanh(4) / tanh(0.4) is about 2.63, giving about
// -8.4 dB. A negative drive lowers the level and gives 0 dB.
double VantricSaturationComponent::automaticGainDb (int id, double driveDb)
{
    // A 0.4 signal driven by the knob, measured against the same signal undriven.
    const auto drive = std::pow (10.0, driveDb / 20.0);
    const auto ratio = curve (id, 0.4 * drive) / curve (id, 0.4);
    return std::min (0.0, -20.0 * std::log10 (ratio));
}

void VantricSaturationComponent::setParameterValue (int index, float value)
{
    if (isIndexOf (knobs, index))
        knobs[index]->setValue (value);
}

void VantricSaturationComponent::setParameterState (int index, juce::var value)
{
    // The switches change silently, so buttonClicked() does not run. The type does notify, so
    // comboBoxChanged() later adapts the drive range.
    if (index == 0 || index == 1)
        buttons[index]->setToggleState ((bool) value, juce::dontSendNotification);
    else if (index == 2)
        comboBoxes[0]->setSelectedId ((int) value, juce::sendNotificationAsync);
}

void VantricSaturationComponent::configure()
{
    for (int i = 0; i < knobs.size(); ++i)
        bindSliderToAttribute (knobs[i]->getSlider(), controlNames[i]);
}

void VantricSaturationComponent::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto k = 0.475f * h;
    const auto step = (int) (1.5f * k);
    const auto x0 = 0.5f * w - 1.83f * (float) step;

    knobs[0]->setBounds ((int) x0, 0, (int) k, (int) k);
    // Knob indices from left to right: oversampling, low cut, high cut, gain. The drive knob
    // shares the first column, in the row above.
    const int bottomRow[] = {4, 2, 3, 1};

    for (int i = 0; i < 4; ++i)
        knobs[bottomRow[i]]->setBounds ((int) (x0 + (float) (i * step)), (int) (0.5f * h), (int) k, (int) k);

    // Centres a control of width step. Bright and the type box stand here one above the other,
    // while auto gain is shifted right to stand over the gain knob.
    const auto c0 = 0.5f * w - 0.5f * (float) step;
    buttons[1]->setBounds ((int) c0, (int) (0.1f * h), step, (int) (0.125f * h));
    comboBoxes[0]->setBounds ((int) c0, (int) (0.3f * h), step, (int) (0.125f * h));
    buttons[0]->setBounds ((int) (c0 + 1.65f * (float) step), (int) (0.1f * h), (int) k, (int) (0.125f * h));
}

void VantricSaturationComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &knobs[0]->getSlider())
        applyAutomaticGain();

    // Of the knobs, only oversampling is reported from here; all five are also bound to attributes
    // in configure().
    if (slider->getComponentID().contains ("saturation_oversampling"))
        notifyParameterChanged (slider->getComponentID(), (float) slider->getValue());
}

void VantricSaturationComponent::buttonClicked (juce::Button* button)
{
    notifyParameterChanged (button->getComponentID(), button->getToggleState() ? 1.0f : 0.0f);
}

void VantricSaturationComponent::comboBoxChanged (juce::ComboBox* box)
{
    // The drive is limited before the new type is reported.
    applyDriveRange (box->getSelectedId());
    notifyParameterChanged (box->getComponentID(), (float) box->getSelectedId());
}

void VantricSaturationComponent::applyAutomaticGain()
{
    if (!buttons[0]->getToggleState())
        return;

    // Reads the type box directly, so the gain follows the curve selected at the moment of the
    // call.
    const auto gain = automaticGainDb (comboBoxes[0]->getSelectedId(), knobs[0]->getSlider().getValue());

    // A curve that gives no finite ratio leaves the gain where it is.
    if (!std::isfinite (gain))
        return;

    knobs[1]->setValue ((float) gain);
    sliderValueChanged (&knobs[1]->getSlider());
}

void VantricSaturationComponent::applyDriveRange (int id)
{
    auto& drive = knobs[0]->getSlider();
    auto maximum = maximumDriveDb;

    // Curves 5 and 6 grow past usefulness above 20 dB of drive, and 7 above 25; curve 4 only
    // cuts the present drive to 10 dB.
    if (id == 5 || id == 6)
        maximum = 20.0;
    else if (id == 7)
        maximum = 25.0;

    // Curve 4 has a limit lower than its range: a drive of 15 dB drops to 10, yet the knob can be
    // turned up again. For the other curves the limit is the end of the range.
    const auto limit = id == 4 ? 10.0 : maximum;

    // Lowered before the range shrinks, with synchronous notification, so listeners hear of the
    // change and the automatic gain is recomputed for the new curve at once. A drive within the
    // limit is left alone.
    if (drive.getValue() > limit)
        drive.setValue (limit, juce::sendNotificationSync);

    // Set on each call, so leaving curve 5, 6 or 7 for another restores the full range.
    drive.setRange (minimumDriveDb, maximum, 0.1);
}
} // namespace vantric
