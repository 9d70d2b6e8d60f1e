#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace sonaplex::platform
{
class StandaloneAudio;
}

/**
    The stand-alone program's window: the plug-in's editor under a title bar with an Options menu
    (the audio and MIDI settings), the plug-in and the player that feeds it from the audio devices.
    The devices are opened and changed off the message thread (platform/StandaloneAudio), so the
    window opens and answers while they wait on a disk. What it keeps lives in the settings under
    the keys "filterState", "audioSetup" and "shouldMuteInput". Message thread only.
*/
class StandalonePluginWindow : public juce::DocumentWindow,
                               private juce::Value::Listener
{
public:
    /** Makes the plug-in, restores it from the settings, shows its editor and opens the devices
        the settings name; the settings must outlive the window. */
    StandalonePluginWindow (const juce::String& title, juce::Colour background, juce::PropertySet& settings);

    /** Stops the audio (waiting about a second at most for a device thread), then deletes the
        editor and the plug-in. */
    ~StandalonePluginWindow() override;

    juce::AudioProcessor* getAudioProcessor() const noexcept { return processor.get(); }

    /** Takes the plug-in's state from the settings. */
    void reloadPluginState();
    /** Opens the devices the settings name, unless the user has the audio settings open. */
    void reloadAudioState();
    /** Puts the plug-in's state into the settings. */
    void savePluginState();
    /** Puts the devices' state and the input's mute into the settings. */
    void saveAudioState();
    /** The devices' state as saveAudioState would keep it, as text. */
    juce::String describeAudioState() const;

    /** Opens the audio and MIDI settings, or says why they cannot open yet. */
    void showAudioSettings();

    void resized() override;

private:
    class Content;
    class SettingsPanel;

    void showOptionsMenu();
    void valueChanged (juce::Value& value) override;

    juce::PropertySet& settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioProcessorPlayer player;
    std::unique_ptr<sonaplex::platform::StandaloneAudio> audio;
    juce::Value shouldMuteInput;
    juce::TextButton optionsButton{"Options"};
    juce::Component::SafePointer<juce::DialogWindow> settingsWindow;

    JUCE_DECLARE_NON_COPYABLE (StandalonePluginWindow)
};
