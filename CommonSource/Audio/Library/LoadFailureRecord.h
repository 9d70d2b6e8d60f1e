#pragma once

#include "LoadReport.h"

#include <juce_core/juce_core.h>

#include <limits>

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace sonaplex::audio
{
/**
    The memory of what was told of the loaders' failures, which a voice's LoadTeller asks so that
    each failure is told once, however many reads, voices or plug-in instances meet it. A failure
    is its library, its kind (the report's line, with the rate it names when it is about one, the
    text of a notice, or the whole set of missing files) and the library as it stood on disk when
    it was met (the stamp the reader carried): another kind, or the same kind met after the
    library changed on disk, is another failure, told whatever brought a voice to it (a click, a
    restore, a preset, a rate change).

    A failure counts as told only once a voice's delivery has told it: one a loader met but whose
    report was never delivered (its plug-in instance went first, as an LV2 host's prepare replaces
    the instance it restored) is news for the instance after it.

    A told failure stands while a voice still meets it (the voice met it and has since neither
    loaded its library nor been given another, nor gone) and for quietMs after the last voice moved
    on, so an instance a host makes afresh with the state of the one it replaces does not tell it
    again. It is news again once its library loads or the user asks for that library anew, and
    everything is once no plug-in instance holds the record any more (InstanceHold): a session
    the host opens after it closed the last one is a new question.

    One library is one however its path is spelled (through a link to the home, by a path that
    leads into the libraries folder another way, or from another home, where the libraries
    folder has a library of its name): the readers mark each failure with the library as the
    libraries folder has it (LibraryReader::markOnDisk), and the record knows it by every spelling
    a voice used. A library named from another home whose namesake here is another library fails
    as itself.

    The record decides nothing: the voices' LoadTellers tell it what was met, which voice moved on
    and which library is news again, and ask it whether a failure was told.

    Any thread (the tellers on the message thread; a voice that goes, on the thread that deletes
    it); one mutex guards the record, held for no longer than a look at its entries. Nothing here
    touches the disk.
*/
class LoadFailureRecord
{
public:
    /** One failure: what makes two reports one. */
    struct Failure
    {
        juce::String libraryPath; // the library, one however it is spelled (LoadReport::libraryKey)
        juce::String kind;
        std::string stamp;
        juce::String spelling; // the path as the voice named it: not part of what the failure is

        bool operator== (const Failure& other) const { return libraryPath == other.libraryPath && kind == other.kind && stamp == other.stamp; }
    };

    /** Any thread: the failure report is, by its library (its key, or its path written one way
        when it carries none), its kind and the stamp it carries. */
    static Failure failureOf (const LoadReport& report);

    /** The record the voices of every plug-in instance in the process share; any thread. */
    static LoadFailureRecord& shared();

    LoadFailureRecord() = default;

    /** How long a failure stays told once no voice meets it. */
    static constexpr double quietMs = 5000.0;

    /** A voice's LoadTeller: voice (an id unique in the process) meets failure
        from now on, and no longer any other failure of its library; true when this is the
        failure's first meeting (nothing told of it stands), false when it was told and stands. */
    bool meet (int voice, const Failure& failure, double nowMs);

    /** A voice's LoadTeller, any thread: the voice no longer meets failures of any library but
        keptLibrary (it was given another library, or goes: keptLibrary empty). */
    void voiceMovedOn (int voice, const juce::String& keptLibrary, double nowMs);

    /** A voice's LoadTeller: failures of the library are news again (it loaded, or the user asked
        for it anew). Only those first met before metBeforeMs: what voices met after the user
        asked anew is that ask's own news, told once, however late the asked voice's teller
        follows the ask. */
    void forgetLibrary (const juce::String& libraryPath, double metBeforeMs = std::numeric_limits<double>::infinity());

    /** Any thread: forgets everything (tests that make the same failure again in a new instance). */
    void forget();

    /** Where the module's statics go: the shared record is never destroyed (see vesk::outlivingStore). */
    void letGo() { forget(); }

    /**
        A plug-in instance's hold on the record, for as long as the instance lives (made and
        dropped on the thread that makes and deletes instances). Instances that overlap are one
        session: what one told, another that meets it does not tell again, so an instance a host
        makes afresh with the state of the one it replaces, before it deletes that one (JUCE's LV2
        hosting at each prepare), is silent about what was told. Once the last instance goes, the
        host has closed what it had open: everything told is forgotten, and a session opened after
        it is told what it meets, whether or not the host kept the plug-in's module loaded.
    */
    class InstanceHold
    {
    public:
        explicit InstanceHold (LoadFailureRecord& record);
        ~InstanceHold();

    private:
        LoadFailureRecord& record;

        InstanceHold (const InstanceHold&) = delete;
        InstanceHold& operator= (const InstanceHold&) = delete;
    };

    /** Any thread: the instances holding the record now. */
    int instancesHolding() const;

private:
    struct Entry
    {
        Failure failure;
        juce::StringArray spellings; // how the voices that met it named its library
        std::set<int> meetingVoices;
        double quietSinceMs = -1.0; // when the last voice moved on; negative while one meets it
        double firstMetMs = 0.0;    // when a voice first met it

        /** Whether path (written one way) names this entry's library, as a voice named it or as
            the libraries folder has it. */
        bool isOf (const juce::String& path) const { return failure.libraryPath == path || spellings.contains (path); }
    };

    void moveOn (Entry& entry, int voice, double nowMs);

    mutable std::mutex lock;
    std::vector<Entry> entries;
    int instances = 0;

    LoadFailureRecord (const LoadFailureRecord&) = delete;
    LoadFailureRecord& operator= (const LoadFailureRecord&) = delete;
};
} // namespace sonaplex::audio
