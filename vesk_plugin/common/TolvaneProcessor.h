#pragma once

#include <vesk_core/diagnostics/CrashSubmitter.h>
#include <vesk_core/messaging/AudioSnapshotStream.h>
#include <vesk_core/messaging/CriticalThreadMessageHandler.h>
#include <vesk_core/messaging/CriticalThreadMessageRouter.h>
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageTimer.h>
#include <vesk_core/messaging/PluginJobQueues.h>
#include <vesk_core/messaging/VeskMessageHandler.h>
#include <vesk_core/system_functions/ServiceRequestHandler.h>
#include <vesk_plugin/common/AudioDataSource.h>
#include <vesk_plugin/common/InstanceLifetimeLock.h>
#include <vesk_plugin/common/LookAndFeelVK.h>
#include <vesk_plugin/common/TolvaneSubProcessor.h>
#include <vesk_plugin/interthread/ParameterGestureState.h>
#include <vesk_plugin/interthread/PluginParameterDatabase.h>
#include <vesk_plugin/presets/ConfigurationTargetList.h>
#include <vesk_plugin/store/Store.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vesk
{
class StateChangeNews;

/** The framework's host-facing processor: owns one instance's router, job queues, store,
    parameter database (served to the host as 50 parameters), preset target list and state
    queue, hands audio blocks to its sub-processor, and moves queued work between the threads.

    Built and destroyed on the message thread in a fixed order (the constructor's and
    destructor's comments); the crash-report submitter and the look-and-feel are shared by all
    instances of the process. */
class TolvaneProcessor : public AudioDataSource,
                         public juce::AudioProcessor,
                         public CriticalThreadMessageHandler,
                         public VeskMessageHandler,
                         private juce::AsyncUpdater
{
public:
    /** Makes the instance's audio engine. */
    using SubProcessorFactory = std::function<std::unique_ptr<TolvaneSubProcessor> (const TolvaneProcessorInit&)>;

    /** Period of the processor's own timer. */
    static constexpr int timerIntervalMs = 30;

    /** Capacity in bytes of the queue of restored states. */
    static constexpr int stateJobsCapacityBytes = 1024;

    /** How long an offline block waits at most for what its sound depends on (a restore still
        to be applied, libraries being loaded) before it plays on without it. */
    static constexpr int offlineWaitLimitMs = 30000;

    /** The instance tag of the target that host states are restored through. */
    static constexpr const char* stateTargetTag = "plugin_presets";

    /** Whether the base starts the instance's timer itself, or leaves that to a derived class
        that builds more: the timer runs on the message thread, which may be another one than
        the host's, and must not find the instance half built. */
    enum class TimerStart
    {
        whenBaseIsBuilt,
        byDerivedClass
    };

    /** Builds every service of the instance, then the sub-processor through the factory. */
    TolvaneProcessor (std::unique_ptr<StoreDefinitionInitalizer> definition, SubProcessorFactory factory, const BusesProperties& buses, TimerStart timerStart = TimerStart::whenBaseIsBuilt);

    /** Stops all traffic between threads first, then tears the services down. */
    ~TolvaneProcessor() override;

    /** The plug-in's editor when one is open; null in the base. */
    virtual juce::AudioProcessorEditor* getPluginEditor() const { return nullptr; }

    int getNumSourceChannels() const override { return 0; }
    int getNumSourceSamples() const override { return 0; }
    void readSource (juce::AudioBuffer<float>&) override {}
    bool hasSourceData() const override { return false; }

    /** "Sonaplex Pro". */
    const juce::String getName() const override;
    /** Stores the rate and prepares the sub-processor for blocks of up to the given size,
        offline when the host renders offline now. Audio stopped: the host values and store
        updates queued for the audio thread are taken in here, so that the first block costs no
        more than any other. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    /** Audio thread: host values and queued jobs first (unless AAX), then the sub-processor, in
        slices of the prepared size when the block is larger. While the host renders offline the
        block first waits, bounded, for pending restores and loads; turning offline between two
        blocks prepares nothing. Before its sub-processor, the first block of the instance's life
        tells the host all 50 values, and the first block after a restore made on another thread
        than the message thread tells the values it changed (a lock or two of JUCE's per value,
        no allocation); no other block locks. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    /** Audio thread: queued jobs and values to tell as in processBlock, then the sub-processor's
        bypass, which delays the input by the reported latency. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    /** Writes the state chunk: fresh on the message thread; on other threads from the snapshot
        the message thread keeps current, with the latest parameter values laid over it. */
    void getStateInformation (juce::MemoryBlock& destination) override;
    /** Any thread: complete for the host on return. The chunk is parsed here; the 50 values and
        the saved state are the restored ones at once, and the store follows on the message
        thread (at once when that is this thread). The values that changed are told to the host at
        once on the message thread, else by the audio thread's next block. Bad chunks change
        nothing. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Ignores router messages. */
    void handleMessage (const Msg&) override {}
    /** Ignores requests. */
    void handleRequest (const Msg&, void*) override {}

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
    /** Whether the processor's 30 ms timer runs. */
    bool isProcessorTimerRunning() const noexcept { return timer.isTimerRunning(); }
    /** Whether a restored state still waits to be applied to the store on the message thread. */
    bool isRestorePending() const noexcept { return restoresApplied.load() != restoresPublished.load(); }

protected:
    /** Stops the processor's timer and the sub-processor's, so that none fires into an instance
        being torn down. The first step of every destructor in the chain, under the instance's
        lifetime lock when the host deletes it from another thread. */
    void stopTimers();

    /** Message thread: applies pending restores, then rebuilds the state snapshot that off-thread
        state requests read. */
    void refreshStateSnapshot();
    /** The snapshot part of refreshStateSnapshot, applying no restore. */
    void takeStateSnapshot();

    /** Message thread: applies every restore still waiting, in order. */
    void applyPendingRestores();

    /** Starts the 30 ms timer; for a derived class built with TimerStart::byDerivedClass, at
        the end of its constructor. */
    void startProcessorTimer();

private:
    class CurrentStateListener;

    // The timer is a member, not a base: a timer base's callback goes through this object's
    // vtable, which each destructor of the chain switches while a callback may still be on
    // its way from the message thread.
    struct ProcessorTimer : vesk::MessageTimer
    {
        explicit ProcessorTimer (TolvaneProcessor& p)
            : processor (p)
        {
        }
        void timerCallback() override { processor.timerCallback(); }
        TolvaneProcessor& processor;
    };

    void timerCallback();
    void handleAsyncUpdate() override;
    void drainAudioThreadQueues() noexcept;
    void runBlockStartWork() noexcept;
    void processInSlices (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;
    void waitForPendingRestores (double deadlineMs);
    void applyRestoredState (juce::ValueTree tree, std::uint32_t generation);

    // First member, so it is released last: everything below is built and destroyed with the
    // message thread held when the host does either from another thread.
    InstanceLifetimeLock lifetimeLock;
    juce::SharedResourcePointer<CrashSubmitter> crashSubmitter;
    MessageRouter router;
    ServiceRequestHandler serviceRequests{router};
    PluginJobQueues jobQueues;
    CriticalThreadMessageRouter criticalThreadRouter{router, jobQueues.audioThreadJobs, jobQueues.messageThreadJobs};
    ConfigurationTargetList targets;
    std::unique_ptr<Store> store;
    ParameterGestureState parameterGestures{*this};
    std::unique_ptr<PluginParameterDatabase> parameters;
    AudioStreamRegistry audioStreams;
    int midiTriggerId = -1;
    int midiNoteId = -1;
    JobFifo stateJobs{stateJobsCapacityBytes};
    std::unique_ptr<TolvaneSubProcessor> subProcessor;
    int preparedBlockSize = 0;       // the host's largest block, from its last prepare
    juce::MidiBuffer laterSliceMidi; // stays empty: the slices after a large block's first
    std::optional<juce::SharedResourcePointer<LookAndFeelVK>> lookAndFeel;
    double sampleRate = 0.0;
    SubProcessorFactory subProcessorFactory;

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
    std::atomic<bool> snapshotDirty{true};
    std::unique_ptr<CurrentStateListener> currentStateListener;
    // Tells the host of the user's changes to the saved state, from the message loop.
    std::unique_ptr<StateChangeNews> stateChangeNews;
    ProcessorTimer timer{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvaneProcessor)
};
} // namespace vesk
