#pragma once

#include <vesk_plugin/store/ValueTreeFixation.h>

#include <vector>

namespace sonaplex::audio
{
/**
    Follows one voice's library node and turns its changes into listener calls on the thread that
    changes the tree (the audio thread for the audio copy of the store). Listeners are not owned
    and are called from the last added to the first.
*/
class LibraryPaths
{
public:
    /** The audio engine's side; all callbacks run on the audio thread for the audio copy. */
    class AudioThreadListener
    {
    public:
        virtual ~AudioThreadListener() = default;

        /** The node was replaced as a whole (a preset or a new copy). */
        virtual void libraryTreeReplaced (LibraryPaths& paths) = 0;
        /** "pLIBRARY_PATH" changed; the value as text. */
        virtual void libraryPathChanged (LibraryPaths& paths, const juce::String& path) = 0;
        /** "pPLAY_SAMPLE_STATE" changed. */
        virtual void playStateChanged (LibraryPaths& paths, const juce::String& value) = 0;
        /** "pSAMPLE_START_AND_END_POS" changed. */
        virtual void regionsChanged (LibraryPaths& paths, const juce::String& value) = 0;
    };

    /** The editor's side. */
    class UiThreadListener
    {
    public:
        virtual ~UiThreadListener() = default;

        /** The node was replaced as a whole. */
        virtual void libraryTreeReplaced() = 0;
    };

    /** Watches the node at path (created when missing) for the given voice. */
    LibraryPaths (const vesk::ValueTreePath& path, int voiceIndex);

    /** Adds a listener unless it is null or already there. */
    void addListener (AudioThreadListener* listener);
    /** Adds a listener unless it is null or already there. */
    void addListener (UiThreadListener* listener);

    /** The watched node (invalid while the path does not resolve). */
    juce::ValueTree getNode() const { return fixation.getNode(); }

    /** The voice index given at construction. */
    int getVoiceIndex() const noexcept { return voiceIndex; }

private:
    void propertyChanged (const juce::Identifier& property);
    void nodeReplaced();

    vesk::ValueTreeFixation fixation;
    // Identifiers are made here: interning a name on the audio thread would lock the string pool.
    const juce::Identifier pathKey, playStateKey, regionsKey;
    std::vector<AudioThreadListener*> audioListeners;
    std::vector<UiThreadListener*> uiListeners;
    const int voiceIndex;

    LibraryPaths (const LibraryPaths&) = delete;
    LibraryPaths& operator= (const LibraryPaths&) = delete;
};
} // namespace sonaplex::audio
