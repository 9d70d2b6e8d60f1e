#pragma once

#include "LoadReport.h"

#include <juce_core/juce_core.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace sonaplex::audio
{
/**
    Decides which of the loaders' reports are told: each failure once, however many reads, voices
    or plug-in instances meet it. A failure is its library, its kind (the report's line, with the
    rate it names when it is about one, or the text of a notice) and the library as it stood on
    disk when it was met (LibraryFileChecks::stampOf): another kind, or the same kind met after the
    library changed on disk, is another failure, told whatever brought a voice to it (a click, a
    restore, a preset, a rate change).

    A told failure stays told while a voice holds it (the voice met it and has since neither loaded
    its library nor been given another, nor gone) and for quietMs after the last voice let go, so
    an instance a host makes afresh with the state of the one it replaces does not tell it again.
    It is news again once its library loads or the user chooses that library again.

    Any thread (the loaders tell from their own threads); one mutex guards the record.
*/
class LoadFailureRecord
{
public:
    /** One failure: what makes two reports one. */
    struct Failure
    {
        juce::String libraryPath;
        juce::String kind;
        std::string stamp;

        bool operator== (const Failure& other) const { return libraryPath == other.libraryPath && kind == other.kind && stamp == other.stamp; }
    };

    /** The failure report, about the library at path, is. Reads the library's stamp on disk. */
    static Failure failureOf (const juce::String& path, const LoadReport& report);

    /** The record the voices of every plug-in instance in the process share. */
    static LoadFailureRecord& shared();

    LoadFailureRecord() = default;

    /** How long a failure stays told once no voice holds it. */
    static constexpr double quietMs = 5000.0;

    /** Whether voice (an id unique in the process) is to tell failure now: false when it was told
        and still stands. The voice holds it from now on, and no longer any other of its library. */
    bool shouldTell (int voice, const Failure& failure, double nowMs);

    /** The voice no longer holds failures of any library but keptLibrary (it was given another
        library, or goes: keptLibrary empty). */
    void letGo (int voice, const juce::String& keptLibrary, double nowMs);

    /** Failures of the library are news again: it loaded, or the user chose it again. */
    void forgetLibrary (const juce::String& libraryPath);

    /** Forgets everything (tests that make the same failure again in a new instance). */
    void forget();

private:
    struct Entry
    {
        Failure failure;
        std::set<int> holders;
        double releasedAtMs = -1.0; // when the last holder let go; negative while held
    };

    void release (Entry& entry, int voice, double nowMs);

    std::mutex lock;
    std::vector<Entry> entries;

    LoadFailureRecord (const LoadFailureRecord&) = delete;
    LoadFailureRecord& operator= (const LoadFailureRecord&) = delete;
};
} // namespace sonaplex::audio
