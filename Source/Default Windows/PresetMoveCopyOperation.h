#pragma once

#include "PresetFileOperation.h"

#include <vesk_plugin/presets/LibraryEntryAddress.h>
#include <vesk_plugin/presets/LibraryFile.h>
#include <vesk_plugin/toolkit/GenericDialog.h>

#include <memory>
#include <vector>

/** Moves entries of the library, or copies files dragged in from outside, into a folder, one
    after the other, on the disk looks' thread. When an entry of the same name is already there it
    asks what to do (abort, replace, replace all, skip, skip all); a replaced entry goes to the
    trash first. The first failure is shown and ends the batch; what was done before it stays
    done. The current preset follows a move. */
class PresetMoveCopyOperation : public PresetFileOperation
{
public:
    /** The user's decision about conflicts: the conflict prompt's button indices, then "ask". */
    enum Mode
    {
        abort = 0,
        replace = 1,
        replaceAll = 2,
        skip = 3,
        skipAll = 4,
        ask = 5
    };

    /** Moves the entries into the destination folder; asks the disk at once. */
    PresetMoveCopyOperation (PresetManagerView& view, vesk::LibraryFile::Ptr destination, const vesk::LibraryFile::List& entries);
    /** Copies the files at the full paths into the destination folder; asks the disk at once. */
    PresetMoveCopyOperation (PresetManagerView& view, vesk::LibraryFile::Ptr destination, const juce::StringArray& paths);
    ~PresetMoveCopyOperation() override;

    /** The decision in force. */
    Mode getMode() const noexcept { return mode; }
    /** The latest conflict prompt, or null. */
    vesk::GenericDialog* getConflictDialog() const noexcept { return conflictDialog.get(); }
    /** The entries still to handle, in order. */
    const vesk::LibraryFile::List& getSources() const noexcept { return sources; }

    /** The reason a source may not go to the destination entry, or an empty text. */
    static juce::String checkPair (const vesk::LibraryFile::Ptr& source, const vesk::LibraryFile::Ptr& destinationEntry, bool isCopy);

private:
    struct Step;
    void checkDestination();
    void run();
    void stepDone (const Step& step);
    static Step runOnDisk (std::vector<vesk::LibraryEntryAddress> sources, const vesk::LibraryEntryAddress& destination, Mode mode, bool copy);
    static juce::Result transfer (const vesk::LibraryFile::Ptr& source, const vesk::LibraryFile::Ptr& destinationEntry, bool replacing, bool copy);
    void showConflictPrompt();
    void fail (const juce::String& reason);

    Mode mode = ask;
    vesk::LibraryFile::List sources;
    const bool copy;
    vesk::LibraryFile::Ptr destination;
    std::unique_ptr<vesk::GenericDialog> conflictDialog;
    // The prompt whose button led to the current one: it is still inside its click.
    std::unique_ptr<vesk::GenericDialog> answeredDialog;
};
