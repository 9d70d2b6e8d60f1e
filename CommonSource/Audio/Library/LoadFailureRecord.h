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
    The memory of what was told of the loaders' failures: each failure once, however many reads,
    voices or plug-in instances meet it. A failure is its library, its kind (the report's line,
    with the rate it names when it is about one, the text of a notice, or the whole set of missing
    files) and the library as it stood on disk when it was met (the stamp the loader carried): another
    kind, or the same kind met after the library changed on disk, is another failure, told
    whatever brought a voice to it (a click, a restore, a preset, a rate change).

    A failure counts as told only once a voice's delivery has told it: one a loader met but whose
    report was never delivered (its plug-in instance went first, as an LV2 host's prepare replaces
    the instance it restored) is news for the instance after it.

    A told failure stands while a voice still meets it (the voice met it and has since neither
    loaded its library nor been given another, nor gone) and for quietMs after the last voice moved
    on, so an instance a host makes afresh with the state of the one it replaces does not tell it
    again. It is news again once its library loads or the user chooses that library again.

    Any thread (the deliveries ask on the message thread, the loaders move on from their own); one
    mutex guards the record. Nothing here touches the disk.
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

    /** The failure report is, by its library path, its kind and the stamp it carries. */
    static Failure failureOf (const LoadReport& report);

    /** Loader threads: the stamp a failure report of the library at path carries, read from the
        disk now: empty for a failure that kept changing with it (one failure, however it stood
        when each voice gave up) or a path that names nothing. */
    static std::string stampFor (const juce::String& path, const LoadReport& report);

    /** The record the voices of every plug-in instance in the process share. */
    static LoadFailureRecord& shared();

    LoadFailureRecord() = default;

    /** How long a failure stays told once no voice meets it. */
    static constexpr double quietMs = 5000.0;

    /** Whether failure, delivered for voice (an id unique in the process), is news, to be told
        now: false when it was told and still stands. The voice meets it from now on, and no longer
        any other failure of its library. */
    bool isNews (int voice, const Failure& failure, double nowMs);

    /** The voice no longer meets failures of any library but keptLibrary (it was given another
        library, or goes: keptLibrary empty). */
    void voiceMovedOn (int voice, const juce::String& keptLibrary, double nowMs);

    /** Failures of the library are news again: it loaded, or the user chose it again. */
    void forgetLibrary (const juce::String& libraryPath);

    /** Forgets everything (tests that make the same failure again in a new instance). */
    void forget();

private:
    struct Entry
    {
        Failure failure;
        std::set<int> meetingVoices;
        double quietSinceMs = -1.0; // when the last voice moved on; negative while one meets it
    };

    void moveOn (Entry& entry, int voice, double nowMs);

    std::mutex lock;
    std::vector<Entry> entries;

    LoadFailureRecord (const LoadFailureRecord&) = delete;
    LoadFailureRecord& operator= (const LoadFailureRecord&) = delete;
};
} // namespace sonaplex::audio
