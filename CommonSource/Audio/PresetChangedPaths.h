#pragma once

#include <vesk_plugin/store/ValueTreeFixation.h>

#include <vector>

namespace sonaplex::audio
{
/** Follows the whole custom-preset node: its replacement (a preset load) calls every UI listener, then every audio listener. */
class PresetChangedPaths
{
public:
    /** The audio engine's side. */
    class AudioThreadListener
    {
    public:
        virtual ~AudioThreadListener() = default;

        /** The custom-preset node was replaced. */
        virtual void presetChanged() = 0;
    };

    /** The editor's side. */
    class UiThreadListener
    {
    public:
        virtual ~UiThreadListener() = default;

        /** The custom-preset node was replaced. */
        virtual void presetChanged() = 0;
    };

    /** Watches the node at path (created when missing). */
    explicit PresetChangedPaths (const vesk::ValueTreePath& path);

    /** Adds a listener unless it is null or already there. */
    void addListener (AudioThreadListener* listener);
    /** Adds a listener unless it is null or already there. */
    void addListener (UiThreadListener* listener);

    /** The watched node (invalid while the path does not resolve). */
    juce::ValueTree getNode() const { return fixation.getNode(); }

private:
    vesk::ValueTreeFixation fixation;
    std::vector<AudioThreadListener*> audioListeners;
    std::vector<UiThreadListener*> uiListeners;

    PresetChangedPaths (const PresetChangedPaths&) = delete;
    PresetChangedPaths& operator= (const PresetChangedPaths&) = delete;
};
} // namespace sonaplex::audio
