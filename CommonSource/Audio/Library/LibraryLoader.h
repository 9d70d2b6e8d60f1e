#pragma once

#include "BudgetedAudio.h"
#include "DecodedAudioBudget.h"
#include "LibraryReader.h"
#include "LoadFailureRecord.h"
#include "LoadReport.h"
#include "LoadRequestMailbox.h"
#include "LoadTarget.h"
#include "LoadTeller.h"
#include "ReadsAside.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace sonaplex::audio
{
class VoiceHandOver;

/**
    A voice's sample loader (its thread named threadName): has each library the voice is asked for read by a
    LibraryReader, and hands it to the voice once the voice has let go of the one it plays.

    Requests come two ways. The audio thread asks through the hand-over's mailbox for what the
    voice will play, after its fade; the message thread chooses (choose) what the store now names,
    whether or not audio runs. A library read for a choice, or before the host gave a rate, is kept
    aside (ReadsAside), its outcome (loaded, or failed with the failure's text) reported at once,
    and handed to the voice when the audio thread asks for it; to a voice that stands stopped with
    nothing in place and no request, it is put in place ahead and offered (VoiceHandOver::offer),
    so the hop that first asks for it plays it.

    What a read meets, and each outcome, is carried as it is, marked with the voice, to the voice's
    delivery on the message thread, where the voice's LoadTeller decides what is told and keeps
    the failure record in step (with the choices getChoices gives it: the library named, and the
    libraries the user asked for anew). The loader decides nothing of what is told. Nothing here
    looks at the disk on the message thread, and no lock the message thread takes is held while a
    loader looks at the disk (a stalled mount holds only the loader).

    Every step asks the stop check between files and inside long reads, hashes and queries, so a
    stop is seen within milliseconds while the disk answers; a look at a disk that does not
    answer (a stalled mount) holds the thread until it does. stop() and the destructor wait for
    the thread, never kill it. So that instances a host makes and deletes while a disk stalls
    leave no thread each behind, a loader reads only while fewer than maxLeftBehind loaders of the
    module were asked to stop and go on; otherwise it waits where a stop ends it at once.

    Threads and locks: choose, chooseAgain, takeReports, getChoices, outcomeHeard, namesLibrary
    and isAwaitingOutcome run on the message thread; carry, postError, getBudget, getVoiceId and
    the step observer's setter on any thread; getPlayedAudio on any thread while the loader is
    idle; the constructor and start on the thread that builds the voice; stop on the thread that
    deletes its plug-in instance (never the message thread, which a stalled mount must not hold),
    while the message thread may still call in; the destructor after stop, on the thread that
    owns the voice; everything else on the loader thread. choiceLock guards the choices and what
    was handed to the voice (the fields marked so below); reportLock guards the queued reports.
*/
class LibraryLoader : private juce::Thread
{
public:
    using Report = LoadReport;
    using Step = LibraryReader::Step;
    using StepObserver = LibraryReader::StepObserver;

    /** The loader thread's name, as ps and gdb show it. */
    static constexpr const char* threadName = "Library Loader";

    /** Loader threads of the module asked to stop that go on (held by a disk that stalls, their
        instances deleted) from which no loader begins a read: it waits until one of those has
        ended, where a stop ends it at once. Those left held are this bound at most, plus the
        loaders that had begun their reads before it was reached (those of the instances alive). */
    static constexpr int maxLeftBehind = 8;

    /** Loader threads of the module asked to stop that have not ended; any thread. */
    static int getNumStopping();

    /** A loader for voice (voiceId: the voice among every voice of the process, as its LoadTeller
        knows it), its decoded audio counted against budget (null: a budget of its own); not started. */
    LibraryLoader (VoiceHandOver& voice, std::shared_ptr<DecodedAudioBudget> budget, int voiceId);

    /** Stops the thread and lets go of every library it read. */
    ~LibraryLoader() override;

    /** Starts the thread (high priority). */
    void start();

    /** Asks the thread to end and waits for it, and for the helper of the look ahead a stopped
        read kept: it sees the ask within milliseconds while the disk answers (see above).
        Afterwards nothing of the loader runs on a thread of its own, and destroying it waits for
        nothing. */
    void stop();

    /** Asks the thread to end, and returns at once. */
    void askToStop();

    /** After askToStop: waits for the thread until deadlineMs at most
        (juce::Time::getMillisecondCounterHiRes), and once it has ended lets go of the look ahead
        as stop does; whether it ended. A thread held by a disk that stalls goes on until the disk
        answers: the loader must not be destroyed before it has ended. */
    bool waitUntilStopped (double deadlineMs);

    /**
        Message thread: the library the store now names for the voice, with the node's play
        states and positions. Read at once, unless the store named it last time too and the voice
        has it (played, or read aside): then the loader thread looks at its database on disk and
        confirms it as kept (an outcome marked isKept), or reads it again if it was rebuilt in its
        place. Looks at nothing on disk itself. True when a read begins; an outcome is awaited
        whenever a library is named. keptIdentity is what the node keeps of its library beside its
        path (LibraryIdentity::keptIdentity; empty: nothing), which tells a library of that name
        in the libraries folder for the session's where the place it names is gone.
    */
    bool choose (const juce::String& path, const juce::var& playStates, const juce::var& positions, const juce::String& keptIdentity = {});

    /**
        Message thread: the user chose again the library the store names (its tile clicked again,
        or its sounds found). As choose, with whatever the read meets told anew: the library is
        asked for anew (LoadTeller::Ask), and a read of it under way or waiting is not taken for
        the answer (it is stopped, or what it finds is told as overtaken), so the ask is always
        answered by a read begun after it. A library the voice has that turns out rebuilt since it
        was read is read again with a readingAgain report. True when a read begins at once (the
        voice has no ready copy); after a failed load, a read that goes through has the voice ask
        for it again.
    */
    bool chooseAgain (const juce::String& path, const juce::var& playStates, const juce::var& positions, const juce::String& keptIdentity = {});

    /** Message thread: chooseAgain for what the latest choice named, with its play states,
        positions and kept identity; false, doing nothing, when no choice was made. */
    bool chooseLatestAgain();

    /** Message thread: choose for what the latest choice named, as it named it (not asked for
        anew); false, doing nothing, when no choice was made. */
    bool chooseLatest();

    /** Message thread: whether the latest choice still waits for its outcome. */
    bool isAwaitingOutcome() const noexcept { return awaiting.load (std::memory_order_acquire); }

    /** Message thread: the reports made since the last call, as they were made. */
    std::deque<Report> takeReports();

    /** Message thread: where the store's choices stand (what the teller marks outcomes by). */
    LoadTeller::Choices getChoices() const;

    /** Message thread: the outcome of choice was heard: it is awaited no longer (unless a newer
        choice is awaited by now). */
    void outcomeHeard (uint32_t choice);

    /** Any thread: queues what was met, as it is, marked with this voice. */
    void carry (Report report);

    /** Any thread: queues an error report (severity 2) about no library in particular. */
    void postError (const juce::String& line, const juce::String& message);

    /** Message thread: whether the library the latest choice names is libraryKey (a library as
        the libraries folder has it, LibraryPlacement::libraryKeyOf), as the loader found when it
        took that choice; false while it has not taken it yet (its read, still to come, reads
        the library as it is then). */
    bool namesLibrary (const juce::String& libraryKey) const;

    /** The voice among every voice of the process; any thread. */
    int getVoiceId() const noexcept { return voiceId; }

    /** The budget this loader's decoded audio counts against; any thread. */
    DecodedAudioBudget& getBudget() const noexcept { return *budget; }

    /** The decoded copy the voice plays (shared with the voices playing the same files); read it
        only while the loader is idle. */
    const DecodedLibrary* getPlayedAudio() const noexcept { return playedAudio.get(); }

    /** Tests: watches the steps from the next step on (null: none). */
    void setStepObserver (StepObserver* observer) noexcept { stepObserver.store (observer, std::memory_order_release); }

private:
    struct Choice;

    void run() override;
    void serveUntilAskedToStop();
    /** Whether fewer loaders than maxLeftBehind were asked to stop and go on. */
    static bool mayLookAtTheDisk();
    /** The thread's last step: it counts among the stopping ones no more. */
    void runEnded();
    std::optional<Choice> takeChoice();
    /** The audio thread's latest request, its library path in one spelling (null: none). */
    LoadRequest* takeRequest() noexcept;
    void serveChoice (const Choice& choice);
    void serveRequest (LoadRequest& request);
    void serve (const LoadRequest& request, const juce::String& regions);
    void fullLoad (const LoadRequest& request, const juce::String& regions);
    void readAsideWithoutRate (const LoadRequest& request, const juce::String& regions);
    void requery (const LoadRequest& request, const juce::String& regions);
    void install (LibraryReader& library, const LoadRequest& request, const juce::String& regions);
    void finishLoad (uint32_t sequence, bool success);
    /** Marks what was handed to the voice as a failed load of path (nothing plays; chosen again, it is read). */
    void markFailed (const juce::String& path, double rate, uint32_t generation);
    void letGoOfPlayedLibrary();
    void freeAudio();

    /** Tells the audio thread when the library the voice plays (of path, when given) was rebuilt
        since it was read, or failed to load and has now been read for a choice (readForChoice). */
    void checkPlayedLibrary (const juce::String& path, bool readForChoice);

    /** Puts the library choice read (target, ready aside) in place for a stopped, idle voice to
        take when it asks for it (VoiceHandOver::offer). */
    void offerAhead (const LoadTarget& target, const Choice& choice);
    /** Makes what is in place (target's library, read with play states of regionsKey) an offer. */
    void publishOffer (const LoadTarget& target, uint64_t regionsKey);
    /** Withdraws what stands offered, or, when the voice took it, takes note of the request it
        answered (absorbTakenOffer); afterwards no offer stands. */
    void settleOffer();
    void absorbTakenOffer();

    /** What was handed to the voice, as the fields under choiceLock have it. */
    struct Installed
    {
        LoadTarget target;
        bool ready = false, failed = false;
        uint32_t generation = 0;
    };
    /** A copy of what was handed to the voice (none yet: empty), taken under choiceLock. */
    std::optional<Installed> installed() const;
    /** Whether the voice has target, ready and unchanged on disk, played or read aside (a look
        at the disk, made with no lock held). */
    bool hasUnchanged (const LoadTarget& target) const;

    bool makeChoice (const juce::String& path, const juce::var& playStates, const juce::var& positions, const juce::String& keptIdentity, bool isAgain);
    bool remakeLatestChoice (bool isAgain);
    /** soundsDigest: what makes the library loaded the one it is, as the read that loaded it took
        it (LibraryReader::getSoundsDigest), queued before the voice is handed it, so the outcome
        is queued by the time the voice plays. */
    void postOutcome (uint32_t choice, const juce::String& path, bool loaded, const juce::String& message, bool isKept = false, const juce::String& soundsDigest = {}, double readBeganMs = -std::numeric_limits<double>::infinity());
    /** Loader: the digest the read that made what the voice has of target took (empty: none). */
    juce::String keptDigestFor (const LoadTarget& target) const;
    void queue (Report report);
    /** Loader: queues a failure of the library at path the loader itself met, with the library's
        stamp on disk now. */
    void carryFailure (const juce::String& path, Report report);
    /** Loader: queues what a read found, marked with the asks made before the serve it belongs to began. */
    void carryRead (Report report);
    /** Loader: the key of the library a choice names, kept for namesLibrary (a look at the disk). */
    void keyChoice (const juce::String& path);
    /** The asks for a library anew made so far; any thread. */
    uint32_t currentAsks() const;
    /** Tells the step observer that a read returned. */
    void readReturned (bool forChoice) const;

    double hostRate() const noexcept;
    /** Whether the audio thread still asks for the library of the request being served (a new
        host rate alone asks for it again). Any thread. */
    std::function<bool()> isSameLibraryAsked() const;
    /** Watches the steps of library's read, keeping readRate at the rate it took once its
        database is found. */
    std::function<void (Step)> watchRate (const LibraryReader& library, std::atomic<double>& readRate, bool forChoice) const;
    bool isRequestStale() const noexcept;
    juce::String installedTargetPath() const;
    std::function<void (Step)> stepWatcher (bool forChoice) const;
    std::unique_ptr<LibraryReader> makeReader (const juce::String& path, double rate, const juce::String& regions);

    VoiceHandOver& voice;
    std::shared_ptr<DecodedAudioBudget> budget;
    const int voiceId; // this voice among every voice of the process, for the failure record
    std::atomic<StepObserver*> stepObserver{nullptr};

    // choiceLock: shared between the thread that changes the store (the message thread) and the loader.
    mutable std::mutex choiceLock;
    uint32_t nextChoice = 0, awaitedChoice = 0;
    juce::String chosenPath;                     // what the latest choice named
    juce::var chosenPlayStates, chosenPositions; // and with what
    juce::String chosenIdentity;                 // and what the node kept of its library
    juce::String keyedPath, chosenKey;           // a path the loader took a choice of, and its library's key
    std::vector<LoadTeller::Ask> asks;           // the latest ask of each library asked for anew lately
    uint32_t asksMade = 0;
    std::atomic<bool> awaiting{false};
    std::unique_ptr<Choice> pendingChoice;
    std::unique_ptr<LoadTarget> installedTarget, workingTarget; // what was handed to the voice, what a choice reads
    bool installedReady = false;
    bool installedFailed = false;     // what was handed to the voice is a load that failed
    uint32_t installedGeneration = 0; // the full request that handed it over
    std::atomic<uint32_t> latestChoice{0};

    // Under the lock of the loaders that are stopping.
    bool isCountedStopping = false; // asked to stop while its thread ran, and counted so
    bool hasRunEnded = false;
    static constexpr int stoppingPollMs = 20;

    // The loader thread's own.
    uint32_t servingAsks = 0; // the asks made when the choice or request being served was taken
    uint32_t loadedFullGeneration = 0, loadedRegionGeneration = 0, loadingFullGeneration = 0;
    uint32_t loadingLibraryGeneration = 0;
    bool hasLoadedFull = false;
    bool requestFinished = false; // the request being served has reached its end (finishLoad)
    uint64_t offerTickets = 0;
    bool offeredAhead = false;   // what is in place was offered, not yet taken nor asked for
    juce::String offeredRegions; // the regions it was read with
    juce::String databasePath;
    std::map<int, juce::String> idToPath;
    BudgetedAudio playedAudio; // the decoded copy the voice plays, with its share of the budget
    ReadsAside aside;          // its summary has a lock of its own

    juce::CriticalSection reportLock;
    std::deque<Report> reports;

    JUCE_DECLARE_NON_COPYABLE (LibraryLoader)
};
} // namespace sonaplex::audio
