#pragma once

#include <vesk_core/messaging/AudioSnapshotStream.h>
#include <vesk_core/messaging/CriticalThreadMessageRouter.h>
#include <vesk_core/messaging/InstanceGate.h>
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageTimer.h>
#include <vesk_core/messaging/PluginJobQueues.h>
#include <vesk_core/system_functions/ServiceRequestHandler.h>
#include <vesk_plugin/common/TolvaneSubProcessor.h>
#include <vesk_plugin/interthread/ParameterGestureState.h>
#include <vesk_plugin/interthread/PluginParameterDatabase.h>
#include <vesk_plugin/presets/ConfigurationTargetList.h>
#include <vesk_plugin/store/StateChangeNews.h>
#include <vesk_plugin/store/Store.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vesk
{
/** What one plug-in instance's message thread runs, and all that it touches: the router, job
    queues, store, parameter database, preset target list, the queue of restored states and their
    application, the state snapshot, the sub-processor, and what the derived processor keeps with
    them (keep). The host-facing TolvaneProcessor owns none of it: it holds this object by shared
    ownership while it lives.

    Life. Built closed, on whatever thread the host builds the processor on; the message thread
    runs nothing of it meanwhile (InstanceGate), and it is in no list another instance's message
    thread reads until it is whole. Opened on the message thread (open) once the processor stands.
    When the host deletes the processor, its thread closes the instance, stops and joins the
    instance's worker threads (the sub-processor's loaders) when it holds nothing the message
    thread needs, and hands the instance to the message thread, where it is destroyed (retire).
    Nothing of the instance makes a host thread wait for the message thread, and the message
    thread waits for no worker of an instance: the instance's last settings save is handed to the
    module's settings thread, and only JUCE's shutdown, once every instance has gone, waits for
    the saves handed over, at most a second in all (SettingsFile::finishWrites). JUCE's VST3
    wrapper does make a host thread wait, taking the message manager's lock as it makes and
    deletes a component; the module's factory takes that lock before its own
    (Source/Vst3EntryPoint.cpp). No lock of the plug-in's own is held across a call that waits for
    the message thread, so the message thread never waits for one held by a thread that waits for
    it; the message manager's lock is JUCE's, and a host thread holding it may wait.
    Where the deleting thread may not wait (it is the message thread, or JUCE's VST3 wrapper holds
    the message manager's lock while it deletes), a thread of the plug-in's own joins the workers
    instead. An instance whose message never runs (the plug-in's message thread has
    stopped) is destroyed with JUCE's shutdown, before the process's other objects of ours go.
    The workers are waited for stopWaitMs at most, counted for all the instances retired in one
    go: a worker held by a disk that stalls (a network home gone quiet) keeps its instance, its
    timers stopped, until the worker has ended, and the module is kept loaded
    (keepThisModuleLoaded), so that the worker finds all it uses whenever the disk answers.

    The message thread reaches the host-facing processor only while the host is calling it on
    that thread or one of its editors is open (getParameterDatabase().mayTellFromMessageThread):
    the host deletes an editor before its processor, on the message thread. Else the values for
    the host go through the audio thread.

    Thread-safety: the getters on any thread; the store, router and targets belong to the message
    thread (and to the thread that builds the instance until it opens). */
class TolvaneInstance : public std::enable_shared_from_this<TolvaneInstance>,
                        private juce::AsyncUpdater
{
public:
    /** Makes the instance's audio engine. */
    using SubProcessorFactory = std::function<std::unique_ptr<TolvaneSubProcessor> (const TolvaneProcessorInit&)>;

    /** Period of the instance's own timer. */
    static constexpr int timerIntervalMs = 30;

    /** Capacity in bytes of the queue of restored states. */
    static constexpr int stateJobsCapacityBytes = 1024;

    /** The instance tag of the target that host states are restored through. */
    static constexpr const char* stateTargetTag = "plugin_presets";

    /** Builds every service of the instance but the engine (buildEngine), closed, on the calling
        thread; processor is the host-facing processor being built. */
    TolvaneInstance (juce::AudioProcessor& processor, std::shared_ptr<InstanceGate> gate, std::unique_ptr<StoreDefinitionInitalizer> definition);

    /** Message thread (or the last thread of the process when none is left): stops all traffic
        between threads first, destroys what the derived processor kept, then the engine and the
        services. */
    ~TolvaneInstance() override;

    /** Builds the engine through the factory with init (its instance field filled in here), as
        the last step of building; an empty factory leaves the instance without one. */
    void buildEngine (SubProcessorFactory factory, TolvaneProcessorInit init);

    /** Keeps an object of the derived processor's with the instance: destroyed with it, on the
        message thread, before the engine and the services (last kept, first destroyed). */
    template <typename Object>
    Object& keep (std::unique_ptr<Object> object)
    {
        auto& kept = *object;
        keptObjects.push_back (std::unique_ptr<Kept> (new KeptObject<Object> (std::move (object))));
        return kept;
    }

    /** Opens the instance to the message thread: at once when called there, else it asks the
        message thread to. */
    void open();

    /** Any thread: the message thread starts none of the instance's work from now on, and a
        restore is refused. */
    void close();

    /** How long retiring waits at most for the workers of the instances it stops together. */
    static constexpr int stopWaitMs = 1000;

    /** Stops the engine's worker threads and waits for them until deadlineMs at most
        (juce::Time::getMillisecondCounterHiRes); whether they have all ended (the thread that
        deletes the processor, the plug-in's own thread that stands in for it, or the thread that
        ends the process while the instance is loaded; never the message thread). */
    bool stopWorkers (double deadlineMs);

    /** How many instances were kept for good because a worker of theirs did not end in time. */
    static int getNumLeftBehind() noexcept;

    /** Closes the instance and sees it destroyed on the message thread once its workers are
        stopped: see the class comment. The processor's last act. */
    static void retire (std::shared_ptr<TolvaneInstance> instance);

    /** How many instances of the process are not yet destroyed. */
    static int getNumAlive() noexcept;

    /** The retirement thread's name, as ps and gdb show it: the plug-in's own thread that stops
        the workers of instances whose deleting thread may not wait for them (the message thread,
        or one holding the message manager's lock). */
    static const char* getRetirementThreadName() noexcept;

    /** Message thread: counts the host's call that is under way on this thread (or an open
        editor), while one lives: the processor is alive meanwhile, and may be reached. */
    class ProcessorInUse
    {
    public:
        /** Counts when on the message thread; nothing elsewhere. */
        explicit ProcessorInUse (TolvaneInstance& instance);
        ~ProcessorInUse();

    private:
        PluginParameterDatabase::ProcessorHold hold;

        ProcessorInUse (const ProcessorInUse&) = delete;
        ProcessorInUse& operator= (const ProcessorInUse&) = delete;
    };

    /** The gate the message thread looks at. */
    const std::shared_ptr<InstanceGate>& getGate() const noexcept { return gate; }
    /** Whether the message thread runs the instance's work now. */
    bool isOpen() const noexcept { return gate->isOpen(); }

    /** The instance's message router. */
    MessageRouter& getRouter() noexcept { return router; }
    /** The three job FIFOs. */
    PluginJobQueues& getJobQueues() noexcept { return jobQueues; }
    /** The bridge between the router and the audio thread. */
    CriticalThreadMessageRouter& getCriticalThreadRouter() noexcept { return criticalThreadRouter; }
    /** The configuration targets of the instance. */
    ConfigurationTargetList& getTargets() noexcept { return targets; }
    /** The store. */
    Store& getStore() noexcept { return *store; }
    /** The gesture flags of the 50 slots. */
    ParameterGestureState& getParameterGestures() noexcept { return parameterGestures; }
    /** The parameter database. */
    PluginParameterDatabase& getParameterDatabase() noexcept { return *parameters; }
    /** The named audio streams editors attach to. */
    AudioStreamRegistry& getAudioStreams() noexcept { return audioStreams; }
    /** The sub-processor (null only when the factory was empty). */
    TolvaneSubProcessor* getSubProcessor() const noexcept { return subProcessor.get(); }
    /** The id of "system/miditrigger". */
    int getMidiTriggerId() const noexcept { return midiTriggerId; }
    /** The id of "system/midi_note". */
    int getMidiNoteId() const noexcept { return midiNoteId; }
    /** The rate of the last prepare (0 before). */
    double& getSampleRate() noexcept { return sampleRate; }

    /** Any thread, lock-free: the host ran the instance, or saved its state as it is now, so it
        has heard the news of the state's changes told so far (StateChangeNews::hostHeard). */
    void hostHeardNews() noexcept;
    /** Any thread, lock-free: the host saved a state in which the news told up to told is. */
    void hostHeardNewsUpTo (std::uint32_t told) noexcept;
    /** Any thread: whether a change the host saves was told to a host that has not heard it yet
        (an LV2 host that has not run the instance since). */
    bool hasUnheardNews() const noexcept;

    /** Starts the instance's 30 ms timer. */
    void startTimer();
    /** Stops the instance's timer and the engine's. */
    void stopTimers();
    /** Whether the instance's 30 ms timer runs. */
    bool isTimerRunning() const noexcept { return timer.isTimerRunning(); }

    /** Any thread: publishes a parsed restore (values and snapshot at once) and queues it for the
        store; the slots whose value changed, or none when the instance is closed. */
    std::uint64_t publishRestore (const juce::ValueTree& tree);
    /** Any thread: the store follows published restores on the message thread (at once when this
        is the message thread). */
    void applyRestoresSoon();
    /** Message thread: applies every restore still waiting, in order. */
    void applyPendingRestores();
    /** Whether a restored state still waits to be applied to the store on the message thread. */
    bool isRestorePending() const noexcept { return restoresApplied.load() != restoresPublished.load(); }
    /** The thread that renders offline: waits until deadlineMs at most for the restores published
        so far to reach the store; later blocks do not wait again for one given up on. */
    void waitForPendingRestores (double deadlineMs);

    /** Message thread: applies pending restores, then rebuilds the state snapshot that off-thread
        state requests read. */
    void refreshStateSnapshot();
    /** The snapshot part of refreshStateSnapshot, applying no restore. */
    void takeStateSnapshot();
    /** Any thread: a copy of the state snapshot. */
    juce::ValueTree copyStateSnapshot() const;
    /** Any thread: a copy of the state snapshot, and the news of the state's changes told when it
        was taken (StateChangeNews::getToldCount): a host that saves it has heard that much. */
    juce::ValueTree copyStateSnapshot (std::uint32_t& toldInIt) const;

private:
    class CurrentStateListener;

    struct Kept
    {
        virtual ~Kept() = default;
    };

    template <typename Object>
    struct KeptObject final : Kept
    {
        explicit KeptObject (std::unique_ptr<Object> o)
            : object (std::move (o))
        {
        }
        std::unique_ptr<Object> object;
    };

    struct InstanceTimer : MessageTimer
    {
        explicit InstanceTimer (TolvaneInstance& i)
            : instance (i)
        {
        }
        void timerCallback() override { instance.timerCallback(); }
        TolvaneInstance& instance;
    };

    void timerCallback();
    void handleAsyncUpdate() override;
    void runRestores();
    void applyRestoredState (juce::ValueTree tree, std::uint32_t generation);
    void openOnMessageThread();

    class Retirement;

    const std::shared_ptr<InstanceGate> gate;
    juce::AudioProcessor& processor;
    const juce::AudioProcessor::WrapperType wrapperType;
    MessageRouter router;
    ServiceRequestHandler serviceRequests{router};
    PluginJobQueues jobQueues;
    CriticalThreadMessageRouter criticalThreadRouter{router, jobQueues.audioThreadJobs, jobQueues.messageThreadJobs};
    ConfigurationTargetList targets;
    std::unique_ptr<Store> store;
    ParameterGestureState parameterGestures{processor};
    std::unique_ptr<PluginParameterDatabase> parameters;
    AudioStreamRegistry audioStreams;
    int midiTriggerId = -1;
    int midiNoteId = -1;
    JobFifo stateJobs{stateJobsCapacityBytes};
    std::unique_ptr<TolvaneSubProcessor> subProcessor;
    double sampleRate = 0.0;
    SubProcessorFactory subProcessorFactory;
    std::vector<std::unique_ptr<Kept>> keptObjects;
    std::mutex workersLock;
    bool workersStopped = false; // workersLock

    // Restores from several host threads take turns as the one producer of stateJobs; a
    // restore that finds the queue full waits here, and every later one replaces it, so the
    // last chunk always wins.
    juce::CriticalSection restoreLock;
    juce::ValueTree overflowRestore;
    std::uint32_t overflowGeneration = 0;

    // Each restore is numbered when it is published (values and snapshot) and marked applied when
    // the store has it; in between, the snapshot is the restored state and not the store's.
    std::atomic<std::uint32_t> restoresPublished{0};
    std::atomic<std::uint32_t> restoresApplied{0};
    std::uint32_t offlineRestoreGivenUp = 0;

    // A serialised copy of "current", never changed once published; other threads copy it.
    juce::CriticalSection snapshotLock;
    juce::ValueTree stateSnapshot;
    std::uint32_t snapshotTold = 0; // the news told when the snapshot was taken (snapshotLock)
    std::atomic<bool> snapshotDirty{true};
    std::unique_ptr<CurrentStateListener> currentStateListener;
    // Tells the host of the user's changes to the saved state, from the message loop, while the
    // processor is known alive there.
    std::unique_ptr<StateChangeNews> stateChangeNews;
    InstanceTimer timer{*this};

    JUCE_DECLARE_NON_COPYABLE (TolvaneInstance)
};
} // namespace vesk
