#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace library_browser
{
/**
    Moves a confirmed library's folder to the trash once, however many library lists receive the
    confirmation: every list asks, in the same delivery of the message, and the first asking has
    the move made; the others share its outcome. The move is made on the disk looks' thread (the
    libraries folder may lie on a disk that stalls) and each asker told its outcome on the message
    thread. A refused or failed deletion is reported once, with its reason, to the central error
    reporter. Shared by every list of the process (juce::SharedResourcePointer). Message thread.
*/
class LibraryDeletion : private juce::AsyncUpdater
{
public:
    /** Told the outcome: ok when no such folder is left there (moved, or already gone). */
    using Told = std::function<void (const juce::Result&)>;

    LibraryDeletion() = default;
    ~LibraryDeletion() override;

    /** Moves root/name to the trash off the message thread unless this delivery asked so
        already, and tells the outcome once the move is made. Only a name that is one path
        component naming a folder directly inside root is acted on. */
    void deleteLibraryFolder (const juce::File& root, const juce::String& name, Told told);

    /** Why a name cannot name a library folder inside root, or ok. */
    static juce::Result checkName (const juce::File& root, const juce::String& name);

private:
    struct Move;

    void handleAsyncUpdate() override;
    static juce::Result moveToTrash (const juce::File& root, const juce::String& name);

    // Moves asked for in the current delivery, by root and name; forgotten once the message loop
    // runs on (a move keeps its askers until it tells them).
    std::map<juce::String, std::shared_ptr<Move>> moves;

    JUCE_DECLARE_NON_COPYABLE (LibraryDeletion)
};
} // namespace library_browser
