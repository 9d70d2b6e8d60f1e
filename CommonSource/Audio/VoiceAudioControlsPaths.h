#pragma once

#include <vesk_plugin/store/ValueTreeFixation.h>

#include <vector>

namespace sonaplex::audio
{
/**
    Follows one voice's engine-controls node ("pRESPONSE_TIME", "p_TRANSIENT_ENGINE_IS_ON",
    "p_MAIN_ENGINE_IS_ON") on the thread that changes its tree. Listeners are not owned and are
    called from the last added to the first.
*/
class VoiceAudioControlsPaths
{
public:
    /** The audio engine's side; each callback does nothing unless overridden. */
    class AudioThreadListener
    {
    public:
        virtual ~AudioThreadListener() = default;

        /** "pRESPONSE_TIME" changed: its value truncated to an integer. */
        virtual void responseModeChanged (VoiceAudioControlsPaths&, int) {}
        /** "p_TRANSIENT_ENGINE_IS_ON" changed. */
        virtual void transientEngineSwitched (VoiceAudioControlsPaths&, bool) {}
        /** "p_MAIN_ENGINE_IS_ON" changed. */
        virtual void mainEngineSwitched (VoiceAudioControlsPaths&, bool) {}
        /** The node was replaced as a whole. */
        virtual void voiceTreeReplaced() {}
    };

    /** The editor's side. */
    class UiThreadListener
    {
    public:
        virtual ~UiThreadListener() = default;

        /** The node was replaced as a whole. */
        virtual void voiceTreeReplaced() = 0;
    };

    /** Watches the node at path (created when missing). */
    explicit VoiceAudioControlsPaths (const vesk::ValueTreePath& path);

    /** Adds a listener unless it is null or already there. */
    void addListener (AudioThreadListener* listener);
    /** Adds a listener unless it is null or already there. */
    void addListener (UiThreadListener* listener);

    /** The watched node (invalid while the path does not resolve). */
    juce::ValueTree getNode() const { return fixation.getNode(); }

private:
    void propertyChanged (const juce::Identifier& property);
    void nodeReplaced();

    vesk::ValueTreeFixation fixation;
    const juce::Identifier responseKey, transientKey, mainKey;
    std::vector<AudioThreadListener*> audioListeners;
    std::vector<UiThreadListener*> uiListeners;

    VoiceAudioControlsPaths (const VoiceAudioControlsPaths&) = delete;
    VoiceAudioControlsPaths& operator= (const VoiceAudioControlsPaths&) = delete;
};
} // namespace sonaplex::audio
