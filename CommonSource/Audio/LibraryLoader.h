#pragma once

#include "DecodedAudioBudget.h"
#include "LibraryReader.h"
#include "LoadReport.h"
#include "LoadRequestMailbox.h"
#include "SharedLibraryAudio.h"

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
    A voice's "SampleLoaderThread": has each library the voice is asked for read aside by a
    LibraryReader, and hands it to the voice once the voice has let go of the one it plays.

    Requests come two ways. The audio thread asks through the hand-over's mailbox for what the
    voice will play, after its fade; the message thread chooses (choose) what the store now names,
    whether or not audio runs. A library read for a choice is kept aside, its outcome (loaded, or
    failed with the failure's text) reported at once, and handed to the voice when the audio thread
    asks for it; a load the audio thread asks for is handed over as soon as it is read.

    Before the host gives a rate nothing sounds: a library asked for then is read aside at each
    rate it has (its audio decoded once for them all), and the read at the host's rate is handed
    over once the host prepares. A failure is told once, however many reads meet it, until the
    library loads, is chosen anew (choose naming another, or chooseAgain), or the host's rate
    changes.

    Every step asks the stop check between files and inside long reads, hashes and queries, so a
    stop is seen within milliseconds; stop() and the destructor wait for the thread, never kill it.
    Reports reach the message thread through takeReports.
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

    /**
        Message thread: the library the store now names for the voice, with the node's play
        states and positions. Starts reading it at once unless the voice holds it already (or it
        was read aside) and its database on disk is still the one read, which counts as kept.
        True while an outcome is awaited for it.
    */
    bool choose (const juce::String& path, const juce::var& playStates, const juce::var& positions);

    /**
        Message thread: the user chose again the library the store names. Read again, with
        whatever it meets told anew, unless the voice holds it, ready and unchanged on disk (kept:
        false). After a failed load, a read that goes through has the voice ask for it again.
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

    /** Message thread: the reports made since the last call; each outcome marks whether it
        answers what the store names now (the awaited outcome is then awaited no longer). */
    std::deque<Report> takeReports();

    /** Any thread: queues a report. */
    void postReport (Report report);

    /** Any thread: queues an error report (severity 2). */
    void postError (const juce::String& line, const juce::String& message, int problemCode = 0);

    /** The budget this loader holds libraries against. */
    DecodedAudioBudget& getBudget() const noexcept { return *budget; }

    /** The decoded copy the voice plays (shared with the voices playing the same files); read it
        only while the loader is idle. */
    const DecodedLibrary* getHeldAudio() const noexcept { return heldAudio.get(); }

    /** Tests: watches the steps from the next step on (null: none). */
    void setStepObserver (StepObserver* observer) noexcept { stepObserver.store (observer, std::memory_order_release); }

private:
    struct Target;
    struct Choice;

    void run() override;
    std::optional<Choice> takeChoice();
    void serveChoice (const Choice& choice);
    void serveRequest (LoadRequest& request);
    void serve (const LoadRequest& request, const juce::String& regions);
    void fullLoad (const LoadRequest& request, const juce::String& regions);
    void requery (const LoadRequest& request, const juce::String& regions);
    void install (LibraryReader& library, const LoadRequest& request, const juce::String& regions);
    void finishLoad (uint32_t sequence, bool success);
    void letGoOfPlayedLibrary();
    void freeAudio();
    void postOutcome (uint32_t choice, const juce::String& path, bool loaded, const juce::String& message);
    /** Loader: posts a report of the library at path, unless it repeats a failure already told. */
    void tell (const juce::String& path, Report report);
    /** With choiceLock held: forgets what was told of every library but path. */
    void forgetToldExcept (const juce::String& path);
    void forgetTold (const juce::String& path);
    void noteHostRate (double rate);
    bool isRequestStale() const noexcept;
    /** Tells the audio thread when the library the voice holds (of path, when given) was rebuilt
        since it was read, or failed to load and has now been read for a choice (readForChoice). */
    void checkHeldLibrary (const juce::String& path, bool readForChoice);
    void readAsideWithoutRate (const LoadRequest& request, const juce::String& regions);
    static Target targetOf (LibraryReader& library);
    /** Reads first's library at its other rates (nothing told), after a read without a host rate. */
    std::vector<std::unique_ptr<LibraryReader>> readOtherRates (const LibraryReader& first, const juce::String& regions, const std::function<bool()>& shouldStop, bool forChoice);
    void putAside (std::unique_ptr<LibraryReader> library, std::vector<std::unique_ptr<LibraryReader>> others);
    /** With choiceLock held: whether what is read aside is wanted, as it is on disk. */
    bool asideHolds (const Target& wanted) const;
    /** Loader: whether what is read aside serves wanted, the read at its rate brought forward. */
    bool pickAsideFor (const Target& wanted);
    std::unique_ptr<LibraryReader> takeAside();
    std::shared_ptr<const DecodedLibrary> takeAsideAudioOf (const juce::String& path);
    void releaseKeptAudio (std::shared_ptr<const DecodedLibrary>& kept);
    juce::String installedTargetPath() const;
    std::function<void (Step)> stepWatcher (bool forChoice) const;
    std::unique_ptr<LibraryReader> makeReader (const juce::String& path, double rate, const juce::String& regions);

    VoiceHandOver& voice;
    std::shared_ptr<DecodedAudioBudget> budget;
    std::atomic<StepObserver*> stepObserver{nullptr};

    // Shared between the thread that changes the store (the message thread) and the loader.
    mutable std::mutex choiceLock;
    uint32_t nextChoice = 0, awaitedChoice = 0;
    juce::String chosenPath; // what the latest choice named
    std::atomic<bool> awaiting{false};
    std::unique_ptr<Choice> pendingChoice;
    std::unique_ptr<Target> installedTarget, asideTarget, workingTarget; // what the voice holds, what is read aside, what is being read
    bool installedReady = false, asideReady = false;
    bool installedFailed = false; // what the voice holds is a load that failed

    // What was told of each library since it last loaded or was chosen anew.
    struct Told
    {
        bool failureTold = false;
        juce::StringArray notices;
    };
    std::map<juce::String, Told> told;
    uint32_t installedGeneration = 0; // the full request that installed what the voice holds
    std::atomic<uint32_t> latestChoice{0};

    // The loader's own state.
    double lastHostRate = 0.0;
    uint32_t loadedFullGeneration = 0, loadedRegionGeneration = 0, loadingFullGeneration = 0;
    bool hasLoadedFull = false;
    bool requestFinished = false; // the request being served has reached its end (finishLoad)
    juce::String databasePath;
    std::map<int, juce::String> idToPath;
    std::shared_ptr<const DecodedLibrary> heldAudio;
    std::unique_ptr<LibraryReader> aside;                          // a library read for a choice, until the voice takes it
    std::vector<std::unique_ptr<LibraryReader>> asideAtOtherRates; // the same read at its other rates, without a host rate
    std::vector<double> asideOtherRates;                           // their rates (choiceLock)

    juce::CriticalSection reportLock;
    std::deque<Report> reports;

    JUCE_DECLARE_NON_COPYABLE (LibraryLoader)
};
} // namespace sonaplex::audio
