#pragma once

#include <juce_events/juce_events.h>

#include <map>

namespace library_browser
{
/**
    Moves a confirmed library's folder to the trash once, however many library lists receive the
    confirmation: every list asks, in the same delivery of the message, and the first asking does
    the work; the others get its outcome. A refused or failed deletion is reported once, with its
    reason, to the central error reporter. Shared by every list of the process
    (juce::SharedResourcePointer). Message thread.
*/
class LibraryDeletion : private juce::AsyncUpdater
{
public:
    LibraryDeletion() = default;
    ~LibraryDeletion() override;

    /** Moves root/name to the trash unless this delivery did so already. Only a name that is one
        path component naming a folder directly inside root is acted on. The result is ok when
        no such folder is left there (moved, or already gone). */
    juce::Result deleteLibraryFolder (const juce::File& root, const juce::String& name);

    /** Why a name cannot name a library folder inside root, or ok. */
    static juce::Result checkName (const juce::File& root, const juce::String& name);

private:
    void handleAsyncUpdate() override;
    juce::Result moveToTrash (const juce::File& root, const juce::String& name) const;

    // Outcomes of the current delivery, by root and name; cleared once the message loop runs on.
    std::map<juce::String, juce::Result> outcomes;

    JUCE_DECLARE_NON_COPYABLE (LibraryDeletion)
};
} // namespace library_browser
