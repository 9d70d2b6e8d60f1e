#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace sonaplex::platform
{
/**
    The stand-alone program's audio devices, opened, changed and closed on a thread of their own,
    in the order asked: ALSA reads its configuration from the user's home (~/.asoundrc) on nearly
    every call, so a home that stops answering must hold this thread and never the window. The
    player given is what the devices play; the input can be muted (a microphone beside speakers
    howls through an effect). Message thread only, but for the callbacks.
*/
class StandaloneAudio final
{
public:
    /** What the settings may offer and show, as the devices' thread found it. */
    struct Choices
    {
        juce::StringArray types;
        juce::String type;
        bool hasSeparateInputsAndOutputs = true;
        juce::StringArray outputs;
        juce::StringArray inputs;
        // Empty when none is open.
        juce::String output;
        juce::String input;
        juce::Array<double> sampleRates;
        double sampleRate = 0.0;
        juce::Array<int> bufferSizes;
        int bufferSizeSamples = 0;
        // The open device's channels, by name, and those it plays through.
        juce::StringArray outputChannels;
        juce::StringArray inputChannels;
        juce::BigInteger activeOutputChannels;
        juce::BigInteger activeInputChannels;
        juce::Array<juce::MidiDeviceInfo> midiInputs;
        juce::StringArray enabledMidiInputs;
        // What the change answered met, in words for the user; empty when it was applied.
        juce::String failure;
    };

    /** A change the settings ask for: each part given is applied, the type first. An empty
        device name asks for none. */
    struct Change
    {
        std::optional<juce::String> type;
        std::optional<juce::String> output;
        std::optional<juce::String> input;
        std::optional<double> sampleRate;
        std::optional<int> bufferSizeSamples;
        // The channels to use, one bit a channel; a device chosen anew takes its defaults.
        std::optional<juce::BigInteger> outputChannels;
        std::optional<juce::BigInteger> inputChannels;
        // A MIDI input's identifier, and whether it is to be enabled.
        std::optional<std::pair<juce::String, bool>> midiInput;
    };

    /** Told on the message thread what the devices' thread found; never after close(). */
    using Answer = std::function<void (const Choices&)>;

    /** Plays through player, which must outlive this object's close(), with the channels asked. */
    StandaloneAudio (juce::AudioProcessorPlayer& player, int numInputChannels, int numOutputChannels);

    /** Closes as close() does, with its bound. */
    ~StandaloneAudio();

    /** Opens the devices the state names (JUCE's device XML), or the defaults when it is null or
        names none that opens; returns at once. Again later, it changes the devices to those. */
    void open (std::unique_ptr<juce::XmlElement> state);

    /** Silences what the devices' inputs bring to the player; any thread. */
    void setInputMuted (bool shouldMute) noexcept;
    bool isInputMuted() const noexcept;

    /** Looks at the devices on their thread (ALSA reads its configuration for the lists) and
        tells answer what it found, after every open and change asked before; returns at once. */
    void describe (Answer answer);

    /** Applies change on the devices' thread, after every open and change asked before, then
        tells answer what it found, with what the change met; returns at once. */
    void change (const Change& changeToApply, Answer answer);

    /** Whether every open, change and look asked has ended. */
    bool isIdle() const;

    /** The devices' state as JUCE writes it, as the devices' thread last left it, or the state an
        open not yet answered asked for (nothing the user chose is lost to a device not yet
        answered); never touches the devices. */
    std::unique_ptr<juce::XmlElement> createStateXml() const;

    /** Stops the audio, waiting at most waitMs for the devices' thread; true when it stopped. One
        held longer is left to end once it is answered, and never reaches the player again. */
    bool close (int waitMs);

private:
    struct Lane;
    std::shared_ptr<Lane> lane;
    std::thread thread;
    bool isClosed = false;

    JUCE_DECLARE_NON_COPYABLE (StandaloneAudio)
};
} // namespace sonaplex::platform
