#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace corpusmaker
{
/** File writes whose every step is checked, so that a short write (a full disk) is never taken for a
    whole file. A symbolic link is written through only when what it leads to exists, which is
    written in place: nothing is created where a link leads. */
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

    /** Appends the bytes of text (UTF-8) to target, creating it when missing; only a regular file is written to. */
    static Outcome appendText (const juce::File& target, const juce::String& text);
};
} // namespace corpusmaker
