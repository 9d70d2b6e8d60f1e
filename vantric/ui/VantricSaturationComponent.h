#pragma once

#include <vantric/ui/VantricAudioEffectUI.h>

namespace vantric
{
/** The saturator's panel: drive, output gain, low cut, high cut and oversampling knobs, the
    automatic-gain and brightness switches and the curve type. With automatic gain on, every
    drive change sets the output gain that keeps a 0.4 signal at its level through the curve; a
    curve change limits the drive the curve can take. Switches, the curve type and the
    oversampling report (component ID, value). Message thread only. */
class VantricSaturationComponent : public VantricAudioEffectUI,
                                   private juce::Slider::Listener,
                                   private juce::Button::Listener,
                                   private juce::ComboBox::Listener
{
public:
    /** The drive range every curve starts from, in dB. */
    static constexpr double minimumDriveDb = -20.0, maximumDriveDb = 40.0;

    explicit VantricSaturationComponent (const vesk::ObjConfig& config);
    ~VantricSaturationComponent() override;

    /** Knob i takes the value silently; other indices change nothing. */
    void setParameterValue (int index, float value) override;
    /** 0, 1: the switches, silently; 2: the curve's item id, told asynchronously; other indices
        change nothing. */
    void setParameterState (int index, juce::var value) override;
    /** Binds knob i to control name i. */
    void configure() override;
    void resized() override;

    /** The shape of curve id at x, as the automatic gain measures it. */
    static double curve (int id, double x);
    /** The output gain in dB (at most 0) that automatic gain sets for a curve and a drive. */
    static double automaticGainDb (int id, double driveDb);

private:
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void applyAutomaticGain();
    void applyDriveRange (int id);

    JUCE_DECLARE_NON_COPYABLE (VantricSaturationComponent)
};
} // namespace vantric
