#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace sonaplex::audio
{
/**
    Whether a folder a user chose as the new place of a library's sounds holds them: the sounds
    its databases list that are missing, damaged or changed where they are read from now
    (SoundPlace; all of them, when none is), looked for by file name in the chosen folder, where a
    sound counts when it is the very sound the library was built from (its digest), as only such a
    copy is ever read. A folder is taken when it holds some of them and no sound found now would
    be lost once the sounds are read from it, so a place that worked is never swapped for a worse
    one. Any thread but the audio thread: it reads the databases and a file or two per sound whole
    for its digest (remembered for the process); only regular files count.
*/
class SoundFolderCheck
{
public:
    /** What the check found. */
    struct Result
    {
        bool isTaken = false;       // the chosen folder may be stored as the sounds' place
        bool wasStopped = false;    // the stop check ended it early (nothing decided)
        int listed = 0;             // sounds the library lists (by file name)
        int looked = 0;             // sounds looked for: the missing or damaged ones, or all when none is
        int inChosen = 0;           // of those, found as the very sound in the chosen folder
        int inCurrent = 0;          // of those, the very sound where they are read from now
        juce::String currentFolder; // where the library looks for moved sounds now ("" for nowhere)
        juce::StringArray examples; // the first few names looked for and not found in the chosen folder
        juce::String why;           // for a folder not taken, why, in a sentence or two
    };

    /** Checks chosen as the sounds' place of the library in libraryFolder, asking shouldStop
        (may be empty) between files. */
    static Result check (const juce::File& libraryFolder, const juce::File& chosen, const std::function<bool()>& shouldStop);

    /** How many names a refusal gives as examples. */
    static constexpr int namedExamples = 3;
};
} // namespace sonaplex::audio
