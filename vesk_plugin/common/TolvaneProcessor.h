#pragma once

#include <vesk_core/diagnostics/CrashSubmitter.h>
#include <vesk_core/messaging/AudioSnapshotStream.h>
#include <vesk_core/messaging/CriticalThreadMessageHandler.h>
#include <vesk_core/messaging/CriticalThreadMessageRouter.h>
#include <vesk_core/messaging/InstanceGate.h>
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/PluginJobQueues.h>
#include <vesk_core/messaging/VeskMessageHandler.h>
#include <vesk_plugin/common/AudioDataSource.h>
#include <vesk_plugin/common/TolvaneInstance.h>
#include <vesk_plugin/common/TolvaneSubProcessor.h>
#include <vesk_plugin/interthread/ParameterGestureState.h>
#include <vesk_plugin/interthread/PluginParameterDatabase.h>
#include <vesk_plugin/presets/ConfigurationTargetList.h>
#include <vesk_plugin/store/Store.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace vesk
{
/** The framework's host-facing processor: answers the host's calls on one instance, served to
    the host as 50 parameters, hands audio blocks to the instance's sub-processor, and moves queued
    work between the threads. Everything the message thread runs of the instance (router, job
    queues, store, parameter database, preset targets, state queue, the sub-processor) lives in
    its TolvaneInstance, which this processor holds by shared ownership (see there for the
    instance's life).

    Built and deleted on any thread the host chooses, without waiting for the message thread; the
    crash-report submitter is shared by all instances of the process. The default look-and-feel is
    the editors' business: a processor never reaches juce::Desktop. */
class TolvaneProcessor : public AudioDataSource,
                         public juce::AudioProcessor,
                         public CriticalThreadMessageHandler,
                         public VeskMessageHandler
{
public:
    /** Makes the instance's audio engine. */
    using SubProcessorFactory = TolvaneInstance::SubProcessorFactory;

    /** Period of the instance's own timer. */
    static constexpr int timerIntervalMs = TolvaneInstance::timerIntervalMs;

    /** Capacity in bytes of the queue of restored states. */
    static constexpr int stateJobsCapacityBytes = TolvaneInstance::stateJobsCapacityBytes;

    /** How long an offline block waits at most for what its sound depends on (a restore still
        to be applied, libraries being loaded) before it plays on without it. */
    static constexpr int offlineWaitLimitMs = 30000;

    /** The instance tag of the target that host states are restored through. */
    static constexpr const char* stateTargetTag = TolvaneInstance::stateTargetTag;

    /** Whether the base opens the instance to the message thread itself (its timer started), or
        leaves that to a derived class that builds more: the message thread must not find the
        instance half built. */
    enum class TimerStart
    {
        whenBaseIsBuilt,
        byDerivedClass
    };

    /** Builds every service of the instance, then the sub-processor through the factory, on the
        calling thread; the instance is closed to the message thread until startProcessorTimer. */
    TolvaneProcessor (std::unique_ptr<StoreDefinitionInitalizer> definition, SubProcessorFactory factory, const BusesProperties& buses, TimerStart timerStart = TimerStart::whenBaseIsBuilt);

    /** Retires the instance (TolvaneInstance::retire): closed at once, its workers stopped, what
        the message thread runs of it destroyed there. Waits for no other thread but the workers,
        and for those only when the calling thread holds nothing the message thread needs. */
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

    /** Any thread: whether a change of the state the host saves has not reached the host yet (an
        LV2 host hears of it only once it runs the plug-in again, or saves the state). */
    bool hasUnheardStateChange() const noexcept { return instance->hasUnheardNews(); }

    /** What the message thread runs of this instance; lives at least as long as the processor. */
    TolvaneInstance& getInstance() noexcept { return *instance; }
    /** The instance's message router. */
    MessageRouter& getRouter() noexcept { return instance->getRouter(); }
    /** The three job FIFOs. */
    PluginJobQueues& getJobQueues() noexcept { return instance->getJobQueues(); }
    /** The bridge between the router and the audio thread. */
    CriticalThreadMessageRouter& getCriticalThreadRouter() noexcept { return instance->getCriticalThreadRouter(); }
    /** The configuration targets of the instance. */
    ConfigurationTargetList& getTargets() noexcept { return instance->getTargets(); }
    /** The store. */
    Store& getStore() noexcept { return instance->getStore(); }
    /** The gesture flags of the 50 slots. */
    ParameterGestureState& getParameterGestures() noexcept { return instance->getParameterGestures(); }
    /** The parameter database. */
    PluginParameterDatabase& getParameterDatabase() noexcept { return instance->getParameterDatabase(); }
    /** The named audio streams editors attach to. */
    AudioStreamRegistry& getAudioStreams() noexcept { return instance->getAudioStreams(); }
    /** The sub-processor (null only when the factory was empty). */
    TolvaneSubProcessor* getSubProcessor() const noexcept { return instance->getSubProcessor(); }
    /** The id of "system/miditrigger". */
    int getMidiTriggerId() const noexcept { return instance->getMidiTriggerId(); }
    /** The id of "system/midi_note". */
    int getMidiNoteId() const noexcept { return instance->getMidiNoteId(); }
    /** Whether the instance's 30 ms timer runs. */
    bool isProcessorTimerRunning() const noexcept { return instance->isTimerRunning(); }
    /** Whether a restored state still waits to be applied to the store on the message thread. */
    bool isRestorePending() const noexcept { return instance->isRestorePending(); }

protected:
    /** Stops the instance's timer and the sub-processor's. */
    void stopTimers();

    /** Message thread (or the building thread): applies pending restores, then rebuilds the
        state snapshot that off-thread state requests read. */
    void refreshStateSnapshot();
    /** The snapshot part of refreshStateSnapshot, applying no restore. */
    void takeStateSnapshot();

    /** Message thread: applies every restore still waiting, in order. */
    void applyPendingRestores();

    /** The instance stands: starts its 30 ms timer, ends this thread's building of it and opens it
        to the message thread. For a derived class built with TimerStart::byDerivedClass, at the
        end of its constructor. */
    void startProcessorTimer();

    /** Building thread: keeps an object of the derived processor's with the instance, destroyed
        with it on the message thread (before the engine and the services): what the message thread
        runs (router handlers, store watchers, timers) must not go with the processor on the host's
        thread. */
    template <typename Object>
    Object& keepWithInstance (std::unique_ptr<Object> object)
    {
        return instance->keep (std::move (object));
    }

private:
    void runBlockStartWork() noexcept;
    void drainAudioThreadQueues() noexcept;
    void processInSlices (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;
    void openIfOnMessageThread();

    juce::SharedResourcePointer<CrashSubmitter> crashSubmitter;
    const std::shared_ptr<InstanceGate> gate;
    // From the start of building until the instance opens: timers made meanwhile are the instance's.
    std::optional<InstanceGate::BuildScope> building;
    std::shared_ptr<TolvaneInstance> instance;
    int preparedBlockSize = 0;       // the host's largest block, from its last prepare
    juce::MidiBuffer laterSliceMidi; // stays empty: the slices after a large block's first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvaneProcessor)
};
} // namespace vesk
