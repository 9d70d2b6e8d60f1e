#pragma once

#include "LoadFailureRecord.h"
#include "LoadReport.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>
#include <optional>

namespace sonaplex::audio
{
/**
    The one place that decides what of a voice's loads is told, and how: whether a report is news
    (each failure once, with the LoadFailureRecord the voices share; a read's first failure only;
    a rate's missing data only while the host plays at that rate; nothing met by a read the host
    did not ask for), which outcome answers what the store names now, whether a failure is a log
    line or a dialog, and what the editor hears of the voice's library while a load it began waits
    (ready, failed, unchanged, no answer, read again); when the missing-files window shows; and
    that what the user chooses again is told anew. The reader, the loader, the voice, the plug-in
    and its missing-files record carry reports to it and do what it decided; the
    LoadFailureRecord only remembers what was told.

    Message thread (the voice's delivery, and the plug-in's rounds), but for the static rules,
    which any thread may ask. Nothing here touches the disk.
*/
class LoadTeller
{
public:
    /** What the editor hears of a voice's library. */
    enum class VoiceState
    {
        none,        // nothing
        ready,       // the library the store names loaded
        failed,      // it failed, or gave no answer in time (the text says which)
        unchanged,   // the voice kept what it has: a load that waits counts it as answered
        readingAgain // a library chosen again is read again: a load begins
    };

    /** How a report is told. */
    struct Telling
    {
        int logSeverity = -1; // -1: no line; 0 or 1: a log line; 2: an error dialog (and an exception counted)
        juce::String line;    // the log line's or dialog's code, as vesk::reportError takes it
        VoiceState state = VoiceState::none;
        juce::String text;                // the line's, the dialog's, or the failed state's text
        std::optional<LoadReport> notice; // a notice to carry to the voice's delivery, which decides it in turn

        bool isDialog() const noexcept { return logSeverity >= 2; }
    };

    /** Where the store's choices stand for the voice, as its loader has them. */
    struct Choices
    {
        bool hasChoices = false; // the store's choices reach the voice at all
        bool isAwaiting = false; // an outcome is awaited
        uint32_t awaited = 0;    // the choice whose outcome is awaited
        juce::String chosenPath; // what the latest choice named
    };

    LoadTeller() = default;

    /** Marks each outcome of reports that answers what the store names now (isCurrent); choices
        then awaits no longer when one answered it. Before any report is delivered, so a listener
        that chooses anew does not make a later outcome of the batch current. */
    static void markCurrent (std::deque<LoadReport>& reports, Choices& choices);

    /** How report, delivered now to a voice playing at hostRate (0: none given) whose choices
        stand as given, is told; sets its isNews. record remembers what was told of the failures
        of every voice sharing it. */
    Telling decide (LoadReport& report, const Choices& choices, double hostRate, LoadFailureRecord& record, double nowMs);

    /** Whether a voice's missing files (a filesMissing report, isNews as decided) show the
        missing-files window, the failure's one dialog: only while the voice's library is still
        the one they are of, and, once the user answered the window about that library, only
        when they are news again. */
    static bool showsMissingFiles (bool isNews, bool isStillChosen, bool wasAnswered) noexcept { return isStillChosen && (isNews || !wasAnswered); }

    /** Any thread, as the user's choosing a library again reaches a loader (before its read):
        what reads of the library at path meet is told anew, even what was told before. */
    static void askedAnew (const juce::String& path, LoadFailureRecord& record) { record.forgetLibrary (path); }

    /** What the editor hears when the user chose the voice's library again: a load begins when
        a read begins at once. */
    static Telling choseAgain (bool readsAtOnce);

    /** A load the editor began (its loading window) waits for this voice's library until
        deadlineMs (juce::Time's getMillisecondCounterHiRes), counting afresh. */
    void beginRound (double deadlineMs) noexcept;

    /** The editor waits no longer (its window closed). */
    void endRound() noexcept { isInRound = false; }

    /** Whether a load the editor began still waits for this voice. */
    bool isWaiting() const noexcept { return isInRound; }

    /** What the editor hears now of the voice in a load that waits for it, given where the
        voice's choices stand: unchanged when it awaits no outcome; once the deadline passed,
        failed with the notice that it gave no answer within boundSeconds (carried to the
        delivery, which decides whether it is a line: once for every voice waiting for the same
        library); nothing while it may still answer. */
    Telling pollRound (const Choices& choices, double boundSeconds, double nowMs);

private:
    uint32_t lastFailedRead = 0; // the read whose first failure was delivered last
    bool isInRound = false;
    double roundDeadlineMs = 0.0;

    LoadTeller (const LoadTeller&) = delete;
    LoadTeller& operator= (const LoadTeller&) = delete;
};
} // namespace sonaplex::audio
