#include "TolvaneProcessor.h"

#include <vesk_core/diagnostics/AudioWorkRecord.h>
#include <vesk_core/objects/BuiltInObjectTypes.h>

#include <vesk_core/serialisation/ValueTreeSerialisation.h>
#include <vesk_plugin/common/HostStateChunk.h>
#include <vesk_plugin/interthread/HostParameter.h>
#include <vesk_plugin/presets/ConfigurationTarget.h>
#include <vesk_plugin/store/StateChangeNews.h>

namespace vesk
{
// Marks the state snapshot stale on any change inside the live "current" tree (the store's
// root is watched, so swaps of "current" are seen too).
class TolvaneProcessor::CurrentStateListener : private juce::ValueTree::Listener
{
public:
    CurrentStateListener (juce::ValueTree storeRoot, std::atomic<bool>& dirtyFlag)
        : root (std::move (storeRoot))
        , dirty (dirtyFlag)
    {
        root.addListener (this);
    }

    ~CurrentStateListener() override { root.removeListener (this); }

private:
    void touch (const juce::ValueTree& tree)
    {
        auto node = tree;

        while (node.isValid() && node.getParent().isValid() && node.getParent() != root)
            node = node.getParent();

        if (!node.isValid() || node == root || node.hasType (currentType))
            dirty = true;
    }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&) override { touch (tree); }
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override { touch (parent); }
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override { touch (parent); }
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override { touch (parent); }

    juce::ValueTree root;
    std::atomic<bool>& dirty;
    const juce::Identifier currentType{"current"};
};

TolvaneProcessor::TolvaneProcessor (std::unique_ptr<StoreDefinitionInitalizer> definition, SubProcessorFactory factory, const BusesProperties& buses, TimerStart timerStart)
    : juce::AudioProcessor (buses)
// Members up to the parameter gesture flags come up in declaration order: the crash-report
// submitter reference (shared by the process), the router, the service requests, the job
// queues with their 50 ms timer, the critical-thread router and the empty target list.
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    // Presets and host state may carry samples, pictures and step sequences: their kinds must
    // be known before the store reads any.
    registerBuiltInObjectTypes();

    // The store runs the definition, which also describes the 50 parameters.
    store = std::make_unique<Store> (std::move (definition), jobQueues.audioThreadJobs);

    parameters = std::make_unique<PluginParameterDatabase> (parameterGestures, jobQueues, *store, *this);

    // JUCE's wrappers see the slots as parameter objects that forward to the database.
    for (int n = 0; n < numHostParameters; ++n)
        addParameter (new HostParameter (*parameters, n));

    // All values, once, from the audio thread within the first block: a VST3 host then takes them
    // as the plug-in's own with that very block's output, over any state it restored before it.
    parameters->askToTell (PluginParameterDatabase::allSlots);

    lookAndFeel.emplace();
    subProcessorFactory = std::move (factory);

    midiTriggerId = router.getMessageId ("system/miditrigger");
    midiNoteId = router.getMessageId ("system/midi_note");

    // An empty factory is a mistake of the derived processor; it is left without an engine
    // (the audio passes through) rather than brought down.
    jassert (subProcessorFactory != nullptr);

    if (subProcessorFactory != nullptr)
    {
        TolvaneProcessorInit init;
        init.parameterTable = parameters->getParameterTable();
        init.sampleRate = &sampleRate;
        init.builtByProcessor = true;
        init.processor = this;
        subProcessor = subProcessorFactory (init);
    }

    if (juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager())
        juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel->getObject());

    currentStateListener = std::make_unique<CurrentStateListener> (store->getRoot(), snapshotDirty);
    refreshStateSnapshot();
    stateChangeNews = std::make_unique<StateChangeNews> (*store, [this]
                                                         { updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true)); });

    if (timerStart == TimerStart::whenBaseIsBuilt)
        startProcessorTimer();

    lifetimeLock.release();
}

void TolvaneProcessor::startProcessorTimer()
{
    timer.startTimer (timerIntervalMs);
}

TolvaneProcessor::~TolvaneProcessor()
{
    lifetimeLock.acquire();
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    stopTimers();
    stateChangeNews.reset();

    // No job can be queued from here on, and no message reaches a handler.
    jobQueues.disableAll();
    stateJobs.enabled = false;
    router.removeAllHandlers();

    // Jobs already queued run once more (reaching no handler), so their payloads are released.
    parameters->applyPendingHostValues();
    jobQueues.parameterJobs.runPending();
    jobQueues.audioThreadJobs.runPending();
    jobQueues.messageThreadJobs.runPending();

    cancelPendingUpdate();
    currentStateListener.reset();
    subProcessorFactory = nullptr;

    // The default look-and-feel must never be a deleted one: the last holder un-sets it first.
    if (lookAndFeel->getReferenceCount() == 1 && juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager())
        if (&juce::Desktop::getInstance().getDefaultLookAndFeel() == &lookAndFeel->getObject())
            juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);

    lookAndFeel.reset();
    subProcessor.reset();

    // The rest goes in reverse order of declaration: stateJobs (pending restores discarded),
    // the stream registry, the parameter database, the gesture flags, the store, the target
    // list, the critical-thread router, the job queues, the service requests, the router and
    // last the crash-report submitter reference.
    overflowRestore = {};
    parameters.reset();
    store.reset();
}

const juce::String TolvaneProcessor::getName() const
{
    return "Sonaplex Pro";
}

void TolvaneProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    sampleRate = newSampleRate;
    preparedBlockSize = juce::jmax (0, maximumExpectedSamplesPerBlock);

    // Audio is stopped while the host prepares: what has queued up for the audio thread since
    // (a whole new copy of the store after a restore, say) is taken in here, so the first block
    // costs no more than any later one. The one push of all values waits for the first block:
    // told from here, on the host's message thread, a VST3 host queues them as edits of its own,
    // which it would replay over a state it restores before that block.
    if (wrapperType != wrapperType_AAX && wrapperType != wrapperType_AudioUnit)
        drainAudioThreadQueues();

    if (subProcessor != nullptr)
        subProcessor->prepareToPlay (newSampleRate, preparedBlockSize, isNonRealtime());
}

void TolvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // A host may turn offline between two blocks without preparing (Ardour's export does).
    // Nothing is prepared again here: the engine is prepared at the host's rate for its largest
    // block, and the render goes on as playback would; a prepare here would allocate on the audio
    // thread, and size the engine for this block's length only.
    const auto nonRealtime = isNonRealtime();

    // A render faster than real time must sound as playback would: it waits for what playback
    // would have had by now. Real-time processing never waits.
    const auto deadlineMs = nonRealtime ? juce::Time::getMillisecondCounterHiRes() + offlineWaitLimitMs : 0.0;

    if (nonRealtime)
        waitForPendingRestores (deadlineMs);

    if (wrapperType != wrapperType_AAX)
        runBlockStartWork();

    if (subProcessor != nullptr)
    {
        if (nonRealtime)
            subProcessor->waitForPendingWork (deadlineMs);

        processInSlices (buffer, midi);
    }
}

void TolvaneProcessor::processInSlices (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    const auto total = buffer.getNumSamples();

    if (preparedBlockSize <= 0 || total <= preparedBlockSize)
    {
        subProcessor->processBlock (buffer, midi);
        return;
    }

    // A block larger than the host prepared for goes to the engine in slices of the prepared
    // size, each a view of the host's channels. The MIDI goes with the first slice: the engine
    // reads notes a block at a time, not at their sample.
    for (int start = 0; start < total; start += preparedBlockSize)
    {
        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, juce::jmin (preparedBlockSize, total - start));
        subProcessor->processBlock (slice, start == 0 ? midi : laterSliceMidi);
        laterSliceMidi.clear();
    }
}

void TolvaneProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (wrapperType != wrapperType_AAX)
        runBlockStartWork();

    if (subProcessor != nullptr)
        subProcessor->processBlockBypassed (buffer, midi);
}

void TolvaneProcessor::runBlockStartWork() noexcept
{
    drainAudioThreadQueues();

    // Values wait to be told in the first block of the instance's life (all of them), and after
    // a restore made on a thread that is neither this one nor the message thread.
    parameters->tellAskedValues();
}

void TolvaneProcessor::drainAudioThreadQueues() noexcept
{
    // Host values first, then the rest of the parameter work, then messages and store updates.
    using Work = AudioWorkRecord::Work;
    {
        const AudioWorkRecord::Timed timed (Work::hostValues);
        parameters->applyPendingHostValues();
    }
    {
        const AudioWorkRecord::Timed timed (Work::parameterJobs);
        jobQueues.parameterJobs.runPending();
    }
    const AudioWorkRecord::Timed timed (Work::audioJobs);
    jobQueues.audioThreadJobs.runPending();
}

void TolvaneProcessor::waitForPendingRestores (double deadlineMs)
{
    const auto published = restoresPublished.load();

    if (restoresApplied.load() == published || published == offlineRestoreGivenUp)
        return;

    // Rendering on the message thread itself: nothing else would apply it.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        applyPendingRestores();
        return;
    }

    while (restoresApplied.load() != published)
    {
        // A message thread that stays away this long is waiting for this render; later blocks
        // do not wait for the same restore again.
        if (juce::Time::getMillisecondCounterHiRes() >= deadlineMs)
        {
            offlineRestoreGivenUp = published;
            return;
        }

        juce::Thread::sleep (1);
    }
}

void TolvaneProcessor::stopTimers()
{
    timer.stopTimer();

    if (subProcessor != nullptr)
        subProcessor->stopTimers();
}

void TolvaneProcessor::timerCallback()
{
    if (wrapperType == wrapperType_AAX)
    {
        // AAX takes the plug-in's values on the message thread, whose timer drains for it.
        drainAudioThreadQueues();
        parameters->tellAskedValues();
    }

    if (wrapperType == wrapperType_AudioUnit)
    {
        // While the transport stands the audio thread may not drain; the callback lock keeps
        // this from running during a block.
        if (auto* playHead = getPlayHead())
        {
            const auto position = playHead->getPosition();

            if (position.hasValue() && !position->getIsPlaying())
            {
                const juce::ScopedLock callbackLock (getCallbackLock());
                drainAudioThreadQueues();
            }
        }
    }

    if (snapshotDirty.load())
        refreshStateSnapshot();
}

void TolvaneProcessor::refreshStateSnapshot()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (juce::MessageManager::existsAndIsCurrentThread())
        applyPendingRestores();

    takeStateSnapshot();
}

void TolvaneProcessor::takeStateSnapshot()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    snapshotDirty = false;
    const auto current = store->getCurrent();
    auto snapshot = current.isValid() ? serializeValueTree (current) : juce::ValueTree();

    const juce::ScopedLock lock (snapshotLock);

    // A restore published by another thread meanwhile is newer than the store: its tree stays
    // the snapshot until the store holds it.
    if (restoresApplied.load() != restoresPublished.load())
    {
        snapshotDirty = true;
        return;
    }

    std::swap (stateSnapshot, snapshot);
}

void TolvaneProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // What the host set in the last 50 ms belongs to the state too.
        applyPendingRestores();
        parameters->flushHostValuesToStore();
        refreshStateSnapshot();
    }

    // The live store belongs to the message thread: other threads work on a copy of the
    // snapshot, brought up to date with the parameter values that may have changed since.
    juce::ValueTree copy;

    {
        const juce::ScopedLock lock (snapshotLock);
        copy = stateSnapshot.createCopy();
    }

    parameters->layHostValuesOver (copy);
    destination = HostStateChunk::writeSerialised (copy);
}

void TolvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = HostStateChunk::read (data, sizeInBytes);

    if (!tree.has_value())
        return;

    std::uint64_t changedSlots = 0;

    {
        const juce::ScopedLock lock (restoreLock);

        if (!stateJobs.enabled)
            return;

        // From here on the host sees the restored state, whatever thread this is: its values at
        // once, and a save returns its tree until the store holds it.
        changedSlots = parameters->takeRestoredValues (*tree);
        const auto generation = restoresPublished.load() + 1;

        {
            auto snapshot = tree->createCopy();
            const juce::ScopedLock snapshotGuard (snapshotLock);
            std::swap (stateSnapshot, snapshot);
            restoresPublished = generation;
        }

        if (overflowRestore.isValid() || !stateJobs.push ([this, restored = *tree, generation]
                                                          { applyRestoredState (restored, generation); }))
        {
            overflowRestore = *tree;
            overflowGeneration = generation;
        }
    }

    parameters->sendValuesToHost (changedSlots);

    if (juce::MessageManager::existsAndIsCurrentThread())
        applyPendingRestores();
    else
        triggerAsyncUpdate();
}

void TolvaneProcessor::applyPendingRestores()
{
    JUCE_ASSERT_MESSAGE_THREAD

    cancelPendingUpdate();
    handleAsyncUpdate();
}

void TolvaneProcessor::handleAsyncUpdate()
{
    stateJobs.runPending();

    juce::ValueTree latest;
    std::uint32_t generation = 0;

    {
        const juce::ScopedLock lock (restoreLock);
        std::swap (latest, overflowRestore);
        generation = overflowGeneration;
    }

    if (latest.isValid())
        applyRestoredState (latest, generation);
}

void TolvaneProcessor::applyRestoredState (juce::ValueTree tree, std::uint32_t generation)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Objects are rebuilt here, not on the host's thread: the garbage collector sweeps new
    // objects on the message thread and must never see one half-handed over.
    deserializeValueTree (tree);

    // What the host set since the restore wins over the restored values.
    parameters->layHostValuesOver (tree);

    if (auto* target = targets.findByInstanceTag (stateTargetTag))
        parameters->applyRestoredStore ([&]
                                        { applyDataToTarget (*target, tree); });

    // The audio thread's copy follows now rather than at its next tick, so a block that starts
    // right after this (an offline render, say) already plays the restored state.
    store->getCriticalThreadValueTree().refreshNow();
    restoresApplied = generation;

    // A host's other thread that saves from now on gets the state as the restore made it (with
    // what it completed), not the tree the host gave, which the timer's next snapshot would mend.
    takeStateSnapshot();
}
} // namespace vesk
