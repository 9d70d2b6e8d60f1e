#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace corpusmaker
{
/** File writes whose every step is checked, so that a short write (a full disk) is never taken for a
    whole file. A symbolic link at the target is written through, in place, only when it leads to
    something that exists in the target's own folder or below it. Nothing is ever created, written
    or replaced where a link leads out of that folder: a write of the whole file replaces such a
    link by a file of its own, renamed over it once whole, and an append refuses it; a broken link
    is refused. */
class CheckedFileWrite
{
public:
    struct Outcome
    {
        bool ok = true;
        bool diskFull = false;   // no space left, or over quota
        juce::String error;      // what failed, with the system's reason
        bool stopped = false;    // the stop check said so
        bool notAFolder = false; // a folder to create is taken by a file or another entry (error names it)
    };

    /** Creates folder and its missing parents; ok when it is a folder afterwards. A file in the
        way of one of them fails with notAFolder and the error "<path> is a file, not a folder"
        (or a named pipe, a broken symbolic link, ...: what it is). */
    static Outcome createFolder (const juce::File& folder);

    /** Copies the regular file source over target, synced to the disk before it counts as written; shouldStop is asked between megabytes. */
    static Outcome copyFile (const juce::File& source, const juce::File& target, const std::function<bool()>& shouldStop = {});

    /** Replaces target's content by the bytes of text (UTF-8, no byte-order mark). */
    static Outcome replaceWithText (const juce::File& target, const juce::String& text);

    /** Appends the bytes of text (UTF-8) to target, creating it when missing; only a regular file is
        written to, and never one a link leads to out of target's folder (the error says so). */
    static Outcome appendText (const juce::File& target, const juce::String& text);
};
} // namespace corpusmaker
