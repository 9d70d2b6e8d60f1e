#include "TolvaneProcessor.h"

#include <vesk_core/diagnostics/AudioWorkRecord.h>
#include <vesk_plugin/common/HostStateChunk.h>
#include <vesk_plugin/interthread/HostParameter.h>

namespace vesk
{
TolvaneProcessor::TolvaneProcessor (std::unique_ptr<StoreDefinitionInitalizer> definition, SubProcessorFactory factory, const BusesProperties& buses, TimerStart timerStart)
    : juce::AudioProcessor (buses)
    , gate (std::make_shared<InstanceGate>())
    , building (std::in_place, gate)
    , instance (std::make_shared<TolvaneInstance> (*this, gate, std::move (definition)))
// The crash-report submitter reference (shared by the process) comes first; then the instance's
// services, built closed on this thread, whichever the host chose: nothing of them runs on the
// message thread before the instance opens.
{
    // JUCE's wrappers see the slots as parameter objects that forward to the database.
    for (int n = 0; n < numHostParameters; ++n)
        addParameter (new HostParameter (instance->getParameterDatabase(), n));

    TolvaneProcessorInit init;
    init.builtByProcessor = true;
    init.processor = this;
    instance->buildEngine (std::move (factory), init);

    if (timerStart == TimerStart::whenBaseIsBuilt)
        startProcessorTimer();
}

void TolvaneProcessor::startProcessorTimer()
{
    instance->startTimer();
    building.reset();
    instance->open();
}

TolvaneProcessor::~TolvaneProcessor()
{
    // A derived class that never opened its instance still ends its building (on this thread).
    building.reset();
    TolvaneInstance::retire (std::move (instance));
}

void TolvaneProcessor::openIfOnMessageThread()
{
    // The host calls on the message thread once the processor stands; the instance's own opening
    // may still be on its way.
    if (juce::MessageManager::existsAndIsCurrentThread() && !building.has_value())
        instance->open();
}

const juce::String TolvaneProcessor::getName() const
{
    return "Sonaplex Pro";
}

void TolvaneProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    instance->getSampleRate() = newSampleRate;
    preparedBlockSize = juce::jmax (0, maximumExpectedSamplesPerBlock);

    // Audio is stopped while the host prepares: what has queued up for the audio thread since
    // (a whole new copy of the store after a restore, say) is taken in here, so the first block
    // costs no more than any later one. The one push of all values waits for the first block:
    // told from here, on the host's message thread, a VST3 host queues them as edits of its own,
    // which it would replay over a state it restores before that block.
    if (wrapperType != wrapperType_AAX && wrapperType != wrapperType_AudioUnit)
        drainAudioThreadQueues();

    if (auto* engine = instance->getSubProcessor())
        engine->prepareToPlay (newSampleRate, preparedBlockSize, isNonRealtime());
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
        instance->waitForPendingRestores (deadlineMs);

    if (wrapperType != wrapperType_AAX)
        runBlockStartWork();

    // An LV2 host hears the news told before this block once it returns.
    instance->hostHeardNews();

    if (auto* engine = instance->getSubProcessor())
    {
        if (nonRealtime)
            engine->waitForPendingWork (deadlineMs);

        processInSlices (buffer, midi);
    }
}

void TolvaneProcessor::processInSlices (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    auto& engine = *instance->getSubProcessor();
    const auto total = buffer.getNumSamples();

    if (preparedBlockSize <= 0 || total <= preparedBlockSize)
    {
        engine.processBlock (buffer, midi);
        return;
    }

    // A block larger than the host prepared for goes to the engine in slices of the prepared
    // size, each a view of the host's channels. The MIDI goes with the first slice: the engine
    // reads notes a block at a time, not at their sample.
    for (int start = 0; start < total; start += preparedBlockSize)
    {
        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, juce::jmin (preparedBlockSize, total - start));
        engine.processBlock (slice, start == 0 ? midi : laterSliceMidi);
        laterSliceMidi.clear();
    }
}

void TolvaneProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (wrapperType != wrapperType_AAX)
        runBlockStartWork();

    instance->hostHeardNews();

    if (auto* engine = instance->getSubProcessor())
        engine->processBlockBypassed (buffer, midi);
}

void TolvaneProcessor::runBlockStartWork() noexcept
{
    drainAudioThreadQueues();

    // Values wait to be told in the first block of the instance's life (all of them), and after
    // a restore made on a thread that is neither this one nor the message thread.
    instance->getParameterDatabase().tellAskedValues();
}

void TolvaneProcessor::drainAudioThreadQueues() noexcept
{
    // Host values first, then the rest of the parameter work, then messages and store updates.
    using Work = AudioWorkRecord::Work;
    auto& jobQueues = instance->getJobQueues();
    {
        const AudioWorkRecord::Timed timed (Work::hostValues);
        instance->getParameterDatabase().applyPendingHostValues();
    }
    {
        const AudioWorkRecord::Timed timed (Work::parameterJobs);
        jobQueues.parameterJobs.runPending();
    }
    const AudioWorkRecord::Timed timed (Work::audioJobs);
    jobQueues.audioThreadJobs.runPending();
}

void TolvaneProcessor::stopTimers()
{
    instance->stopTimers();
}

void TolvaneProcessor::refreshStateSnapshot()
{
    instance->refreshStateSnapshot();
}

void TolvaneProcessor::takeStateSnapshot()
{
    instance->takeStateSnapshot();
}

void TolvaneProcessor::applyPendingRestores()
{
    instance->applyPendingRestores();
}

void TolvaneProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto& parameters = instance->getParameterDatabase();

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        openIfOnMessageThread();

        // What the host set in the last 50 ms belongs to the state too.
        instance->applyPendingRestores();
        parameters.flushHostValuesToStore();
        instance->refreshStateSnapshot();
    }

    // The live store belongs to the message thread: other threads work on a copy of the
    // snapshot, brought up to date with the parameter values that may have changed since.
    std::uint32_t toldInIt = 0;
    auto copy = instance->copyStateSnapshot (toldInIt);
    parameters.layHostValuesOver (copy);
    destination = HostStateChunk::writeSerialised (copy);

    // The host keeps the state as the snapshot has it: it needs no news of what changed before.
    instance->hostHeardNewsUpTo (toldInIt);
}

void TolvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = HostStateChunk::read (data, sizeInBytes);

    if (!tree.has_value())
        return;

    openIfOnMessageThread();

    // The host is calling: on the message thread the values may be told to it at once.
    const TolvaneInstance::ProcessorInUse inUse (*instance);
    const auto changedSlots = instance->publishRestore (*tree);
    instance->getParameterDatabase().sendValuesToHost (changedSlots);
    instance->applyRestoresSoon();
}
} // namespace vesk
