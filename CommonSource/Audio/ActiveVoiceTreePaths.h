#pragma once

#include <vesk_plugin/store/ValueTreeFixation.h>

#include <vector>

namespace sonaplex::audio
{
/** Follows the node holding the voice shown in the editor ("pACTIVE_VOICE_INDEX"); message thread. */
class ActiveVoiceTreePaths
{
public:
    /** The editor's side. */
    class UiThreadListener
    {
    public:
        virtual ~UiThreadListener() = default;

        /** The node was replaced as a whole. */
        virtual void activeVoiceTreeReplaced() = 0;
    };

    /** Watches the node at path (created when missing). */
    explicit ActiveVoiceTreePaths (const vesk::ValueTreePath& path);

    /** Adds a listener unless it is null or already there. */
    void addListener (UiThreadListener* listener);

    /** The watched node (invalid while the path does not resolve). */
    juce::ValueTree getNode() const { return fixation.getNode(); }

    /** "pACTIVE_VOICE_INDEX" of a node as an integer (0 when absent). */
    static int getActiveVoiceIndex (const juce::ValueTree& node);

    /** Writes "pACTIVE_VOICE_INDEX" of a node (no undo). */
    static void setActiveVoiceIndex (juce::ValueTree node, int index);

private:
    vesk::ValueTreeFixation fixation;
    std::vector<UiThreadListener*> uiListeners;

    ActiveVoiceTreePaths (const ActiveVoiceTreePaths&) = delete;
    ActiveVoiceTreePaths& operator= (const ActiveVoiceTreePaths&) = delete;
};
} // namespace sonaplex::audio
