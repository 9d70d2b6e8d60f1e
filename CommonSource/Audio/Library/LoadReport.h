#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace sonaplex::audio
{
/** One thing a voice's loader tells the message thread, in the order it happened. */
struct LoadReport
{
    enum class Kind
    {
        loading,      // a load started (flag true) or ended
        filesMissing, // the library's audio files were not found or do not match (libraryName, missingFiles)
        error,        // line, message, problemCode and severity as given to vesk::reportError
        outcome       // a library read: flag true loaded, false failed (message)
    };

    /** The sounds of a library whose audio files its check could not use: missing, or not the
        files the library was made from. */
    struct MissingFiles
    {
        /** How many of their names a report carries. */
        static constexpr int namedFiles = 3;

        juce::String libraryPath;     // the library folder checked
        juce::StringArray firstNames; // the first namedFiles files' names, in the library's order
        int count = 0;                // every such sound
        int sounds = 0;               // the library's sounds
        bool isTold = true;           // the first meeting of this failure: the log tells it (the
                                      // voices that meet it again remember it all the same)
    };

    /** The problem codes of an error (the missing-database window's): none for the rate, unreadable, gone. */
    enum DatabaseProblem
    {
        problemNoDatabaseForRate = 1,
        problemUnreadableDatabase = 2,
        problemLibraryDeleted = 3
    };

    /** An error report (severity 2) with its line, message and problem code. */
    static LoadReport error (const juce::String& line, const juce::String& message, int problemCode = 0)
    {
        LoadReport report;
        report.line = line;
        report.message = message;
        report.problemCode = problemCode;
        return report;
    }

    Kind kind = Kind::error;
    bool flag = false;
    juce::String line, message, libraryName;
    juce::String libraryPath; // the library folder an outcome is about
    int problemCode = 0;
    double rate = 0.0; // the rate a failure is about, when it is about one (another rate: another failure)
    int severity = 2;
    uint32_t choice = 0;    // the choice an outcome answers; 0 for a request of the audio thread
    bool isCurrent = false; // the outcome answers what the store names now

    MissingFiles missingFiles; // what filesMissing found
};
} // namespace sonaplex::audio
