#pragma once

#include "BudgetedAudio.h"
#include "DecodedAudioBudget.h"
#include "LibraryReader.h"
#include "LoadFailureRecord.h"
#include "LoadReport.h"
#include "LoadRequestMailbox.h"
#include "LoadTarget.h"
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
    A voice's "SampleLoaderThread": has each library the voice is asked for read by a
    LibraryReader, and hands it to the voice once the voice has let go of the one it plays.

    Requests come two ways. The audio thread asks through the hand-over's mailbox for what the
    voice will play, after its fade; the message thread chooses (choose) what the store now names,
    whether or not audio runs. A library read for a choice, or before the host gave a rate, is kept
    aside (ReadsAside), its outcome (loaded, or failed with the failure's text) reported at once,
    and handed to the voice when the audio thread asks for it.

    What a read meets is carried as it is, marked with the voice, to the voice's delivery on the
    message thread, which decides what is told with a LoadFailureRecord (the voice's own, or one
    shared with the other voices of the process): each failure once, however many reads meet it.
    Nothing here looks at the disk on the message thread.

    Every step asks the stop check between files and inside long reads, hashes and queries, so a
    stop is seen within milliseconds; stop() and the destructor wait for the thread, never kill it.

    Threads and locks: choose, chooseAgain, tellUnanswered, takeReports, hasChoices and
    isAwaitingOutcome run on the message thread; postReport, postError, record and the step
    observer's setter on any thread; start, stop and the destructor on the thread that owns the
    voice; everything else on the loader thread. choiceLock guards the choices and what the voice
    holds (the fields marked so below); reportLock guards the queued reports.
*/
class LibraryLoader : private juce::Thread
{
public:
    using Report = LoadReport;
    using Step = LibraryReader::Step;
    using StepObserver = LibraryReader::StepObserver;

    /** A loader for voice, holding its libraries against budget (null: a budget of its own); not started. */
    LibraryLoader (VoiceHandOver& voice, std::shared_ptr<DecodedAudioBudget> budget);

    /** Stops the thread and lets go of every library it holds. */
    ~LibraryLoader() override;

    /** Starts the thread (high priority). */
    void start();

    /** Asks the thread to end and waits for it: within a second, as every step asks. */
    void stop();

    /** Message thread, before the first load: decides what is told with record (which must
        outlive the loader) rather than a record of the voice's own. */
    void shareFailureRecord (LoadFailureRecord& record) noexcept { failureRecord.store (&record, std::memory_order_release); }

    /**
        Message thread: the library the store now names for the voice, with the node's play
        states and positions. Read at once, unless the store named it last time too and the voice
        has it (played, or read aside): then the loader thread looks at its database on disk and
        confirms it as kept (an outcome marked isKept), or reads it again if it was rebuilt in its
        place. Looks at nothing on disk itself. True when a read begins; an outcome is awaited
        whenever a library is named.
    */
    bool choose (const juce::String& path, const juce::var& playStates, const juce::var& positions);

    /**
        Message thread: the user chose again the library the store names. As choose, with whatever
        the read meets told anew; a library the voice has that turns out rebuilt since it was read
        is read again with a readingAgain report. True when a read begins at once (the voice has
        no ready copy); after a failed load, a read that goes through has the voice ask for it again.
    */
    bool chooseAgain (const juce::String& path, const juce::var& playStates, const juce::var& positions);

    /** Message thread: whether the store's choices reach this loader (choose was called). */
    bool hasChoices() const
    {
        const std::lock_guard<std::mutex> held (choiceLock);
        return nextChoice > 0;
    }

    /** Message thread: whether the latest choice still waits for its outcome. */
    bool isAwaitingOutcome() const noexcept { return awaiting.load (std::memory_order_acquire); }

    /** Message thread: queues a notice that the latest choice gave no outcome within
        boundSeconds (the delivery decides whether it is told: once for every voice waiting for
        the same library); the notice's text. Looks at nothing on disk. */
    juce::String tellUnanswered (double boundSeconds);

    /** Message thread: the reports made since the last call; each outcome marks whether it
        answers what the store names now (the awaited outcome is then awaited no longer). */
    std::deque<Report> takeReports();

    /** Any thread: queues a report as it is (nothing decides whether it is told). */
    void postReport (Report report);

    /** Any thread: queues an error report (severity 2) about no library in particular. */
    void postError (const juce::String& line, const juce::String& message);

    /** The record that remembers what was told of this voice's failures (its own, or the one it
        shares); any thread. */
    LoadFailureRecord& record() const noexcept { return *failureRecord.load (std::memory_order_acquire); }

    /** The budget this loader holds libraries against. */
    DecodedAudioBudget& getBudget() const noexcept { return *budget; }

    /** The decoded copy the voice plays (shared with the voices playing the same files); read it
        only while the loader is idle. */
    const DecodedLibrary* getHeldAudio() const noexcept { return heldAudio.get(); }

    /** Tests: watches the steps from the next step on (null: none). */
    void setStepObserver (StepObserver* observer) noexcept { stepObserver.store (observer, std::memory_order_release); }

private:
    struct Choice;

    void run() override;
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
    /** Marks what the voice holds as a failed load of path (nothing plays; chosen again, it is read). */
    void markFailed (const juce::String& path, double rate, uint32_t generation);
    void letGoOfPlayedLibrary();
    void freeAudio();

    /** Tells the audio thread when the library the voice holds (of path, when given) was rebuilt
        since it was read, or failed to load and has now been read for a choice (readForChoice). */
    void checkHeldLibrary (const juce::String& path, bool readForChoice);

    bool makeChoice (const juce::String& path, const juce::var& playStates, const juce::var& positions, bool isAgain);
    void postOutcome (uint32_t choice, const juce::String& path, bool loaded, const juce::String& message, bool isKept = false);
    /** Any thread: queues what was met, as it is, marked with this voice. */
    void carry (Report report);
    /** Loader: queues a failure of the library at path the loader itself met, with the library's
        stamp on disk now. */
    void carryFailure (const juce::String& path, Report report);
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
    LoadFailureRecord ownRecord;
    std::atomic<LoadFailureRecord*> failureRecord{&ownRecord};

    // choiceLock: shared between the thread that changes the store (the message thread) and the loader.
    mutable std::mutex choiceLock;
    uint32_t nextChoice = 0, awaitedChoice = 0;
    juce::String chosenPath; // what the latest choice named
    std::atomic<bool> awaiting{false};
    std::unique_ptr<Choice> pendingChoice;
    std::unique_ptr<LoadTarget> installedTarget, workingTarget; // what the voice holds, what a choice reads
    bool installedReady = false;
    bool installedFailed = false;     // what the voice holds is a load that failed
    uint32_t installedGeneration = 0; // the full request that installed what the voice holds
    std::atomic<uint32_t> latestChoice{0};

    // The loader thread's own.
    uint32_t loadedFullGeneration = 0, loadedRegionGeneration = 0, loadingFullGeneration = 0;
    uint32_t loadingLibraryGeneration = 0;
    bool hasLoadedFull = false;
    bool requestFinished = false; // the request being served has reached its end (finishLoad)
    juce::String databasePath;
    std::map<int, juce::String> idToPath;
    BudgetedAudio heldAudio;
    ReadsAside aside; // its summary has a lock of its own

    juce::CriticalSection reportLock;
    std::deque<Report> reports;

    JUCE_DECLARE_NON_COPYABLE (LibraryLoader)
};
} // namespace sonaplex::audio
