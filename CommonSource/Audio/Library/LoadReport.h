#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <limits>
#include <string>

namespace sonaplex::audio
{
/**
    One thing a voice's loader found, carried as it is, in the order it happened, to the message
    thread, where the voice's LoadTeller decides once whether and how it is told (isNews,
    isCurrent). Nothing on the way drops or tells a report.
*/
struct LoadReport
{
    enum class Kind
    {
        loading,      // a load started (flag true) or ended
        filesMissing, // the library's audio files were not found or do not match (libraryName, missingFiles)
        error,        // line, message, problemCode and severity as given to vesk::reportError
        outcome,      // a library read: flag true loaded, false failed (message); or kept (isKept)
        readingAgain, // a library chosen again is read again: it changed on disk since the voice read it
        requested     // the voice's audio asks its loader for the library (libraryPath) now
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
        juce::String setKey;          // every such file's name, digested: another set is another failure
    };

    /** The problem codes of an error: none for the rate, unreadable, gone. */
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

    /** Whether it is a failure, which is told once however many reads meet it. */
    bool isFailure() const noexcept { return kind == Kind::error || kind == Kind::filesMissing; }

    Kind kind = Kind::error;
    bool flag = false;
    juce::String line, message, libraryName;
    juce::String libraryPath; // the library folder the report is about
    int problemCode = 0;
    double rate = 0.0; // the rate a failure is about, when it is about one (another rate: another failure)
    int severity = 2;
    uint32_t choice = 0;        // the choice an outcome answers; 0 for a request of the audio thread
    bool isCurrent = false;     // set on delivery: the outcome answers what the store names now
    bool isKept = false;        // the outcome: the voice keeps what it has, unchanged on disk (nothing read)
    uint32_t read = 0;          // the read that found a failure (the first failure of a read is the one told)
    uint32_t askGeneration = 0; // the voice's asks for a library anew made when that read began (LoadTeller::Ask)
    int voice = 0;              // the voice that met it, among every voice of the process
    std::string stamp;          // the library as it stood on disk when a failure was met, as the loader saw it
    juce::String libraryKey;    // with the stamp: the library as the libraries folder has it, one however the path spells it
    bool isUnasked = false;     // met by a read the host did not ask for (the library at a rate it may never play at)
    bool isAlsoChosen = false;  // met by the audio thread in a path the store's choices bring to a read too
    bool isNews = false;        // set on delivery: the failure is told now (its first meeting)
    juce::String soundsDigest;  // a library loaded: what makes it the one it is (LibraryIdentity::digestOfLibrary)
    // A library loaded: when its read began (juce::Time::getMillisecondCounterHiRes). What was met of
    // it before then the read has answered; what was met since, it has not.
    double readBeganMs = -std::numeric_limits<double>::infinity();

    MissingFiles missingFiles; // what filesMissing found
};
} // namespace sonaplex::audio
