#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vesk
{
struct ParameterRecord;
class TolvaneInstance;
class TolvaneProcessor;

/** What the processor hands the factory of its sub-processor. */
struct TolvaneProcessorInit
{
    /** The 50 parameter records of the processor's parameter database. */
    ParameterRecord* parameterTable = nullptr;
    /** The processor's sample rate of the last prepareToPlay (0 before). */
    const double* sampleRate = nullptr;
    /** True when the processor built the record. */
    bool builtByProcessor = false;
    /** The host-facing processor: for the thread that builds the engine, and the host's calls
        (prepare, blocks); never for what the message thread runs, since the host deletes the
        processor on a thread of its own while the message thread may run the engine's timers. */
    TolvaneProcessor* processor = nullptr;
    /** What the message thread runs of the instance (its router, store and targets): lives as
        long as the engine. */
    TolvaneInstance* instance = nullptr;
};

/** The audio engine of one plug-in instance; owned by the instance's TolvaneInstance, built on
    the thread that builds the processor and deleted on the message thread, after stopWorkers. */
class TolvaneSubProcessor
{
public:
    /** Keeps a copy of the record and its fields. */
    explicit TolvaneSubProcessor (const TolvaneProcessorInit& init);

    virtual ~TolvaneSubProcessor() = default;

    /** Audio thread: one block of the host's audio and MIDI. */
    virtual void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;

    /** Before the first block and whenever the host re-prepares or renders offline. */
    virtual void prepareToPlay (double sampleRate, int maximumBlockSize, bool nonRealtime);

    /** After a host state restore; the text is for the engine's own use. */
    virtual void stateRestored (const juce::String& text) = 0;

    /** Sizes the engine's buffers; nothing in the base. */
    virtual void allocateBuffers();

    /** Audio thread: one block while the host bypasses the plug-in. The base leaves the buffer as
        it came; an engine with latency delays it by exactly that latency. */
    virtual void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    /** Only while the host renders offline, before each block (the calling thread may wait):
        waits, until deadlineMs at most (juce::Time::getMillisecondCounterHiRes), for work the
        block's sound depends on, such as a library being loaded. Nothing in the base. */
    virtual void waitForPendingWork (double deadlineMs);

    /** Stops the engine's timers before the instance is torn down. Nothing in the base. */
    virtual void stopTimers() {}

    /** Asks the engine's worker threads to stop and waits for them until deadlineMs at most
        (juce::Time::getMillisecondCounterHiRes), on the host's thread that deletes the instance
        (or the plug-in's thread that stands in for it), never the message thread; whether every
        one has ended. Once they have, the engine is destroyed on the message thread without
        waiting for anything; a worker still held by a disk that stalls keeps the engine alive
        (TolvaneInstance). The message thread may still run the engine's other work meanwhile.
        Nothing in the base. */
    virtual bool stopWorkers (double deadlineMs)
    {
        juce::ignoreUnused (deadlineMs);
        return true;
    }

    /** Message thread: the instance has opened to the message thread, which runs the engine's work
        from now on. Nothing in the base. */
    virtual void instanceOpened() {}

protected:
    const TolvaneProcessorInit init;
    ParameterRecord* const parameterTable;
    const double* const sampleRate;
    const bool builtByProcessor;
    bool buffersAllocated = false;

    JUCE_DECLARE_NON_COPYABLE (TolvaneSubProcessor)
};
} // namespace vesk
