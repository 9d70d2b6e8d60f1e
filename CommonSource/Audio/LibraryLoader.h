#pragma once

#include "DecodedAudioBudget.h"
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

namespace sonaplex::audio
{
class VoiceHandOver;

/**
    A voice's "SampleLoaderThread": reads the libraries the voice is asked for a step at a time,
    off to the side, and hands each to the voice once the voice has let go of the one it plays.

    Requests come two ways. The audio thread asks through the hand-over's mailbox for what the
    voice will play, after its fade; the message thread chooses (choose) what the store now names,
    whether or not audio runs. A library read for a choice is kept aside, its outcome (loaded, or
    failed with the failure's text) reported at once, and handed to the voice when the audio thread
    asks for it; a load the audio thread asks for is handed over as soon as it is read.

    Every step asks the stop check between files and inside long reads, hashes and queries, so a
    stop is seen within milliseconds; stop() and the destructor wait for the thread, never kill it.
    Reports reach the message thread through takeReports.
*/
class LibraryLoader : private juce::Thread
{
public:
    /** A report for the message thread, in the order the loader made them. */
    struct Report
    {
        enum class Kind
        {
            loading,      // a load started (flag true) or ended
            filesMissing, // the library's audio files were not found (libraryName)
            error,        // line, message, problemCode and severity as given to vesk::reportError
            outcome       // a read library: flag true loaded, false failed (message)
        };

        Kind kind = Kind::error;
        bool flag = false;
        juce::String line, message, libraryName;
        int problemCode = 0;
        int severity = 2;
        uint32_t choice = 0;    // the choice an outcome answers; 0 for a request of the audio thread
        bool isCurrent = false; // set by takeReports: the outcome answers what the store names now
    };

    /** The steps of reading a library, in order, and handing it over. */
    enum class Step
    {
        locate,
        findDatabase,
        openDatabase,
        checkFiles,
        readTables,
        loadAudio,
        install
    };

    /** Watches the steps (tests): called on the loader thread as each step begins. */
    class StepObserver
    {
    public:
        virtual ~StepObserver() = default;
        virtual void stepStarted (Step step, bool forChoice) = 0;
    };

    /** The problem codes of a report (the missing-database window's): none for the rate, unreadable, gone. */
    enum DatabaseProblem
    {
        problemNoDatabaseForRate = 1,
        problemUnreadableDatabase = 2,
        problemLibraryDeleted = 3
    };

    /** A loader for voice, holding its libraries against budget; not started. */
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
        was read aside), which counts as kept. True while an outcome is awaited for it.
    */
    bool choose (const juce::String& path, const juce::var& playStates, const juce::var& positions);

    /** Message thread: whether the latest choice still waits for its outcome. */
    bool isAwaitingOutcome() const noexcept { return awaiting; }

    /** Message thread: the reports made since the last call; outcomes mark whether they answer
        the latest choice (and the awaited outcome, once among them, is awaited no longer). */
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

    /** The text of a failed load of a library that is gone. */
    static const juce::String& deletedLibraryText();

    /** Tests: watches the steps; set it before the loader starts or while it is idle. */
    void setStepObserver (StepObserver* observer) noexcept { stepObserver = observer; }

private:
    struct Target;
    struct Choice;
    struct StagedLibrary;
    struct Staging;
    enum class StepResult
    {
        next,
        failed,
        stopped
    };

    void run() override;
    std::optional<Choice> takeChoice();
    void serveChoice (const Choice& choice);
    void serveRequest (LoadRequest& request);
    void serve (const LoadRequest& request, const juce::String& regions);
    void fullLoad (const LoadRequest& request, const juce::String& regions);
    void requery (const LoadRequest& request, const juce::String& regions);
    void finishLoad (uint32_t sequence, bool success);

    // Reading a library aside, step by step.
    bool stage (Staging& staging);
    StepResult locate (Staging& staging);
    StepResult findDatabase (Staging& staging);
    StepResult openDatabase (Staging& staging);
    StepResult checkFiles (Staging& staging);
    StepResult readTables (Staging& staging);
    StepResult loadAudio (Staging& staging);
    void endLoading (Staging& staging);
    void failStaging (Staging& staging, const juce::String& line, const juce::String& message, int problemCode = 0);

    // Handing over.
    void install (StagedLibrary& library, const LoadRequest& request, const juce::String& regions);
    void freeAudio();
    void letGoOfPlayedLibrary();
    void postOutcome (uint32_t choice, bool loaded, const juce::String& message);

    VoiceHandOver& voice;
    std::shared_ptr<DecodedAudioBudget> budget;
    StepObserver* stepObserver = nullptr;

    // The message thread's side of choices.
    uint32_t nextChoice = 0, awaitedChoice = 0;
    bool awaiting = false;

    // Shared between the message thread and the loader.
    mutable std::mutex choiceLock;
    std::unique_ptr<Choice> pendingChoice;
    std::unique_ptr<Target> installedTarget, asideTarget, workingTarget; // what the voice holds, what is read aside, what is being read
    bool installedReady = false, asideReady = false;
    std::atomic<uint32_t> latestChoice{0};

    // The loader's own state.
    uint32_t loadedFullGeneration = 0, loadedRegionGeneration = 0, loadingFullGeneration = 0;
    bool hasLoadedFull = false;
    juce::String databasePath;
    std::map<int, juce::String> idToPath;
    std::shared_ptr<const DecodedLibrary> heldAudio;
    std::unique_ptr<StagedLibrary> aside;

    juce::CriticalSection reportLock;
    std::deque<Report> reports;

    JUCE_DECLARE_NON_COPYABLE (LibraryLoader)
};
} // namespace sonaplex::audio
