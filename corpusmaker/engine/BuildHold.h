#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace corpusmaker
{
/**
    A pause at one named moment of a build, for tests that must act at that moment (stop a build
    there, or have two builds staged at once) instead of hoping to meet it. Unarmed, reaching a
    moment costs one atomic load. Armed, the first build thread of the process that reaches the
    moment writes the hold file and waits there until the file is deleted or the build is asked to
    stop (seen within 10 ms); a stalling hold does not see the request, as a read from a stalled
    mount does not. The programs arm it from CORPUSMAKER_TEST_HOLD_AT (a moment's name),
    CORPUSMAKER_TEST_HOLD_FILE (a path) and CORPUSMAKER_TEST_HOLD_STALLS (1: it stalls); nothing
    else does. Any thread.
*/
class BuildHold
{
public:
    enum class Moment
    {
        beforeFirstFile, // the staging folder made and the folder counted, no file analysed yet
        betweenFiles,    // the first file's rows written, the second's not yet
        writingDatabase, // inside a library database's transaction, its file table written
        beforePublish    // the library whole in the staging folder, the root not yet touched
    };

    /** The moment named name ("before-first-file", "between-files", "writing-database", "before-publish"). */
    static std::optional<Moment> parseMoment (const juce::String& name);

    /** Holds the first build that reaches moment, announcing it in file; one that stalls holds it also when it is asked to stop. */
    static void arm (Moment moment, const juce::File& file, bool stalls = false);

    /** Holds no build from now on, and lets a held one go. */
    static void disarm();

    /** Arms the hold from the environment when both variables are set; false when they name no moment or no absolute path. */
    static bool armFromEnvironment();

    /** Called by the build at moment; returns at once unless armed for it (see the class). */
    static void reach (Moment moment, const std::function<bool()>& shouldStop);

private:
    BuildHold() = delete;
};
} // namespace corpusmaker
