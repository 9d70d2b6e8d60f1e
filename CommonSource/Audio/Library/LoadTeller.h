#pragma once

#include "LoadFailureRecord.h"
#include "LoadReport.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace sonaplex::audio
{
/**
    The one place that decides what of a voice's loads is told, and how, and keeps the failure
    record in step with it: whether a report is news (each failure once, with the
    LoadFailureRecord the voices share; a read's first failure only; a rate's missing data only
    while the host plays at that rate; nothing met by a read the host did not ask for, nor by a
    read the user's asking anew overtook), which outcome answers what the store names now, whether
    a failure is a log line or a dialog, and what the editor hears of the voice's library while a
    load it began waits (ready, failed, unchanged, no answer, read again); when a failure is news
    again (its library loaded, or the user asked for it anew) and when a voice no longer stands
    by the failures it met (it was given another library, or went); how a read of a library that
    may change on disk goes on and when what it met is told (ReadCourse); whether a failure is
    one whatever its library was on disk; and when the missing-files window shows and when what
    it keeps goes. The reader, the loader, the voice, the plug-in and its missing-files record
    carry reports and what they see to it and do what it decided; the LoadFailureRecord only
    remembers what was told.

    Threads: a voice's teller on the message thread (the voice's delivery, and the plug-in's
    rounds), but for voiceGone (the thread that deletes the voice); the static rules, and a
    ReadCourse, on any thread. Nothing here touches the disk.
*/
class LoadTeller
{
public:
    /** What the editor hears of a voice's library. */
    enum class VoiceState
    {
        none,         // nothing
        ready,        // the library the store names loaded
        failed,       // it failed, or gave no answer in time (the text says which)
        unchanged,    // the voice kept what it has: a load that waits counts it as answered
        readingAgain, // a library chosen again is read again: a load begins
        waiting       // the library keeps changing on disk: the voice waits for it to hold still (the text says so)
    };

    /** The code of the notice that a read waits for a library that keeps changing on disk. */
    static constexpr const char* waitingLine = "525";

    /** How a report is told. */
    struct Telling
    {
        int logSeverity = -1; // -1: no line; 0 or 1: a log line; 2: an error dialog (and an exception counted)
        juce::String line;    // the log line's or dialog's code, as vesk::reportError takes it
        VoiceState state = VoiceState::none;
        juce::String text;                // the line's, the dialog's, or the failed state's text
        std::optional<LoadReport> notice; // a notice to carry to the voice's delivery, which decides it in turn
        bool isOvertaken = false;         // met by a read the user's asking anew overtook: the listeners hear nothing of it

        bool isDialog() const noexcept { return logSeverity >= 2; }
    };

    /** A library the user asked a voice for anew (chose it again, or found its sounds), with the
        ask's number: reads the voice began before it say nothing of the library now. */
    struct Ask
    {
        juce::String libraryPath; // as the voice's choices name it, in one spelling
        uint32_t generation = 0;  // counts the voice's asks from 1
        double askedAtMs = 0.0;   // when it was asked (juce::Time::getMillisecondCounterHiRes)
    };

    /** Where the store's choices stand for the voice, as its loader has them. */
    struct Choices
    {
        bool hasChoices = false; // the store's choices reach the voice at all
        bool isAwaiting = false; // an outcome is awaited
        uint32_t awaited = 0;    // the choice whose outcome is awaited (the latest choice)
        juce::String chosenPath; // what the latest choice named
        std::vector<Ask> asks;   // the latest ask of each library asked for anew lately, oldest first
    };

    /** A teller for a voice of its own among every voice of the process. */
    LoadTeller();

    /** The voice this teller speaks for, among every voice of the process (the record's voice). */
    int getVoiceId() const noexcept { return voiceId; }

    /** Marks each outcome of reports that answers what the store names now (isCurrent); choices
        then awaits no longer when one answered it. Before any report is delivered, so a listener
        that chooses anew does not make a later outcome of the batch current. */
    static void markCurrent (std::deque<LoadReport>& reports, Choices& choices);

    /** Keeps record in step with the voice's choices, before a batch is decided: a voice given
        another library no longer stands by the failures of the one before (they are news again
        once no voice meets them), and a library the user asked for anew is news again. */
    void follow (const Choices& choices, LoadFailureRecord& record, double nowMs);

    /** How report, delivered now to a voice playing at hostRate (0: none given) whose choices
        stand as given, is told; sets its isNews. record remembers what was told of the failures
        of every voice sharing it, and forgets a library's when it loaded. */
    Telling decide (LoadReport& report, const Choices& choices, double hostRate, LoadFailureRecord& record, double nowMs);

    /** The voice goes: it stands by none of the failures it met. The thread that deletes it. */
    void voiceGone (LoadFailureRecord& record, double nowMs) { record.voiceMovedOn (voiceId, {}, nowMs); }

    /** Any thread: whether a failure report is one failure whatever its library was on disk when
        met (a library that kept changing is one failure however it stood when each voice gave up;
        what is no failure has no stamp either); the others carry the library's stamp. */
    static bool isOneWhateverTheLibrary (const LoadReport& report) noexcept { return !report.isFailure() || report.line == "523" || report.line == waitingLine; }

    /** Whether a voice's missing files (a filesMissing report, isNews as decided) show the
        missing-files window, the failure's one dialog: only while the voice's library is still
        the one they are of, and, once the user answered the window about that library, only
        when they are news again. */
    static bool showsMissingFiles (bool isNews, bool isStillChosen, bool wasAnswered) noexcept { return isStillChosen && (isNews || !wasAnswered); }

    /** Whether what the missing-files window keeps of a voice's library (keptLibrary) still
        stands while the voice names chosenLibrary: only while it names that library. */
    static bool keepsMissingFiles (const juce::String& keptLibrary, const juce::String& chosenLibrary) { return keptLibrary == chosenLibrary; }

    /** Whether an outcome delivered to a voice shows its library's files are all there: it loaded
        what the store names now. Every voice's missing files of that library go then, and the
        window speaking of them with them. */
    static bool showsFilesFound (const LoadReport& outcome) noexcept { return outcome.kind == LoadReport::Kind::outcome && outcome.isCurrent && outcome.flag; }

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
        voice's choices stand: unchanged when it awaits no outcome, or failed when its load of
        what the store names failed (standingTelling); waiting, at once, when it waits for that
        library to hold still; once the deadline passed,
        failed with the notice that it gave no answer within boundSeconds (carried to the
        delivery, which decides whether it is a line: once for every voice waiting for the same
        library); nothing while it may still answer. */
    Telling pollRound (const Choices& choices, double boundSeconds, double nowMs);

    /** The voice's listeners were told state (text) while its choices named chosenPath: a
        failure or a wait is what the voice stands in until it is told ready or read again, and
        a load that waits hears it again (an editor opened since knows nothing of it). */
    void told (VoiceState state, const juce::String& text, const juce::String& chosenPath);

    /** What a load that waits hears of a voice that kept what it has, given where its choices
        stand: the failure or the wait it stands in for what the store names, else unchanged. */
    Telling standingTelling (const Choices& choices) const;

    /**
        How a reader's read of a library goes on while the library may change on disk, and when
        what a read met is told: the reader reads, looks at the disk as a step asks, and gives what
        it saw here; each answer is its next step.

        A library is told only as it stands. A read that failed is made again between two stamps
        of the library, and what it met is told when they agree; one that met something absent
        (the library, its analysis data), or found the library and finds it away now, watches the
        library a moment first (longer when it is away: whatever renames it may be held up between
        its renames on a busy machine), and so does one whose analysis data could not be read,
        for writePauseMs (a copy or build under way leaves it unreadable until it ends, and a slow
        one writes seldom); a library that moved meanwhile counts as changed. A
        read that went through is told as it is. A changed read (its parts disagree, its database
        was replaced, or the stamps differ) is dropped and made again: after a pause within the
        settle limit, and past it once the library has held still for holdStillMs, waited for up to
        the give-up limit. It is given up on (523) only after minReads changed reads past the
        give-up limit, when the library was still changing as the last wait ended, or changed
        again during a read begun once it had held still. So a library that holds still before
        the give-up limit is read, never called changing, and one given up on is read no more.

        A value of its own per read, on the reader's thread; touches nothing.
    */
    class ReadCourse
    {
    public:
        /** What the reader does next. */
        enum class Step
        {
            tell,       // what the last read found is told: it went through, or failed while the library held still
            stop,       // asked to stop: nothing is told
            stamp,      // take the library's stamp now, then stamped()
            watch,      // watch the library for watchMs() from that stamp, then watched()
            compare,    // compare the library's stamp now with the one taken, then compared()
            awaitStill, // wait until the library holds still for awaitHoldMs(), until awaitUntilMs() at most, then awaited()
            readAgain,  // drop what the last read found, and read again
            giveUp      // drop what the last read found, and tell that the library kept changing (523)
        };

        /** How a read ended. */
        enum class Read
        {
            through,
            failed,
            stopped
        };

        /** What a look at the library over a while saw. */
        enum class Look
        {
            same,    // held still (as stamped, or for holdStillMs)
            changed, // moved (or was still moving when the wait ended)
            stopped  // asked to stop meanwhile
        };

        /** Changed reads made at least, whatever the settle limit. */
        static constexpr int minReads = 3;
        /** How long a read goes on before a wait for a library that keeps changing is told: a
            library swapped once in a while is read again at once, unseen; one changing for
            longer is a wait the user must hear of. */
        static constexpr int tellWaitAfterMs = 2000;
        /** How long a library must hold still, past the settle limit, before a changed read is
            made again (longer than whatever rebuilds it pauses between two rebuilds). */
        static constexpr int holdStillMs = 2000;
        /** How long a read that met something absent watches the library before it is read again,
            and the pause before a changed read is made again within the settle limit. */
        static constexpr int settlePauseMs = 250;
        /** How long a library away as the watch begins is watched for its return. */
        static constexpr int awayWatchMs = 2000;
        /** How long a read that could not read the analysis data watches the library before it
            is told as damaged: longer than a slow copy (over a network, to a disk waking up)
            pauses between two writes. */
        static constexpr int writePauseMs = 2000;

        /** A read begun at startedMs (juce::Time's getMillisecondCounterHiRes), waiting for the
            library to hold still once settleLimitMs passed, and given up on after giveUpLimitMs
            (settleLimitMs when that is longer) at the earliest. */
        ReadCourse (double startedMs, int settleLimitMs, int giveUpLimitMs) noexcept;

        /** A read ended: changed when its parts disagree or its database was replaced meanwhile;
            metAbsence when it failed on something absent; located when it found the library;
            metUnreadable when it failed on analysis data it could not read (one being written
            reads so). */
        Step read (Read result, bool changed, bool metAbsence, bool located, double nowMs, bool metUnreadable = false) noexcept;
        /** The stamp taken: isAway when it names nothing (the library is away). */
        Step stamped (bool isAway, double nowMs) noexcept;
        /** The watch ended. */
        Step watched (Look look, double nowMs) noexcept;
        /** The stamps compared: changed when they differ. */
        Step compared (bool changed, double nowMs) noexcept;
        /** The wait for stillness ended: same when the library held still for awaitHoldMs(). */
        Step awaited (Look look, double nowMs) noexcept;

        int watchMs() const noexcept { return watchForMs; }
        int awaitHoldMs() const noexcept { return holdForMs; }
        double awaitUntilMs() const noexcept { return untilMs; }
        /** The reads made so far, the one under way included. */
        int reads() const noexcept { return attempt; }

        /** Whether the wait for the library to hold still is to be told now: once, as the read
            goes on past tellWaitAfterMs after it found the library changing. */
        bool tellsWaitNow (double nowMs) noexcept;

    private:
        Step changedRead (double nowMs) noexcept;

        const double startedMs;
        const int settleLimitMs, giveUpLimitMs;
        int attempt = 1;
        bool betweenStamps = false; // the read under way was begun after the first of two stamps
        bool stampWatched = false;  // and that stamp was watched a moment before it began
        bool beganStill = false;    // the read under way was begun once the library held still
        bool metAbsence = false, located = false, metUnreadable = false;
        bool metChange = false, waitTold = false;
        int watchForMs = 0, holdForMs = 0;
        double untilMs = 0.0;
    };

private:
    const int voiceId;
    uint32_t lastFailedRead = 0; // the read whose first failure was delivered last
    uint32_t followedChoice = 0; // the latest choice the record was kept in step with
    uint32_t followedAsk = 0;    // and the latest ask
    bool isInRound = false;
    double roundDeadlineMs = 0.0;
    // What the listeners were last told that lasts (none: ready, read again, or nothing yet),
    // with its text and the path the choices named then.
    VoiceState standing = VoiceState::none;
    juce::String standingText, standingPath;

    /** Whether a report was met by a read the voice began before the user last asked for its
        library anew. */
    static bool isOvertaken (const LoadReport& report, const Choices& choices);

    LoadTeller (const LoadTeller&) = delete;
    LoadTeller& operator= (const LoadTeller&) = delete;
};
} // namespace sonaplex::audio
