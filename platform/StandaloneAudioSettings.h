#pragma once

#include "StandaloneAudio.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sonaplex::platform
{
/**
    The stand-alone program's audio and MIDI settings: device type, output and input devices, the
    channels of each (in stereo pairs, no more than the program plays), sample rate, buffer size
    and MIDI inputs. Every look at the devices and every choice goes
    through StandaloneAudio's own thread, never the message thread (ALSA reads the home on nearly
    every call): a choice shows as pending, with the controls held, until the devices answer; then
    the panel shows what they took, or once what the change met. Message thread only.
*/
class StandaloneAudioSettings final : public juce::Component
{
public:
    /** Shows the devices of audio, which must outlive this panel's answers being asked (close()
        ends them), offering input and output devices only where the channels are wanted. */
    StandaloneAudioSettings (StandaloneAudio& audio, int numInputChannels, int numOutputChannels);
    ~StandaloneAudioSettings() override;

    /** Whether a look or a change asked has not been answered yet. */
    bool isPending() const noexcept { return numPending > 0; }

    /** What the panel says of the devices: pending, applied, or what went wrong. */
    juce::String getStatusText() const { return status.getText(); }

    void resized() override;

private:
    class ChannelList;

    void ask (const StandaloneAudio::Change* change);
    void show (const StandaloneAudio::Choices& choices);
    void choose (juce::ComboBox& box);
    void flipChannels (bool isOutput, int pair);
    void layOut();
    StandaloneAudio::Answer makeAnswer();

    StandaloneAudio& audio;
    const bool wantsInputs;
    const bool wantsOutputs;
    const int maxInputPairs;
    const int maxOutputPairs;
    StandaloneAudio::Choices shown;
    int numPending = 0;
    bool isShowing = false;

    juce::Label typeLabel, outputLabel, inputLabel, outputChannelsLabel, inputChannelsLabel, rateLabel, bufferLabel, midiLabel;
    juce::ComboBox typeBox, outputBox, inputBox, rateBox, bufferBox;
    std::unique_ptr<ChannelList> outputChannels, inputChannels;
    juce::OwnedArray<juce::ToggleButton> midiButtons;
    juce::Label status;

    JUCE_DECLARE_NON_COPYABLE (StandaloneAudioSettings)
};
} // namespace sonaplex::platform
