#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>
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

    /** Whether every open and change asked has ended: the device manager may then be used on the
        message thread, until the next one is asked. */
    bool isIdle() const;

    /** The device manager, to be used only while isIdle(). */
    juce::AudioDeviceManager& getDeviceManager();

    /** The devices' state as JUCE writes it: the manager's own when idle, otherwise the state the
        last open asked for (nothing the user chose is lost to a device not yet answered). */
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
