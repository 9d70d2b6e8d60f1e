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
        filesMissing, // the library's audio files were not found (libraryName)
        error,        // line, message, problemCode and severity as given to vesk::reportError
        outcome       // a library read: flag true loaded, false failed (message)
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
};
} // namespace sonaplex::audio
