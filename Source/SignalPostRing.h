#pragma once

#include <vantric/AudioSampleFifo.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

/** Blocks of samples handed from the audio thread to the message thread without allocating:
    the audio thread copies each block into preallocated rings, and the message thread turns the
    oldest block back into an array of numbers. One writer and one reader. */
class SignalPostRing
{
public:
    /** Rings for capacitySamples samples and maxBlocks block lengths; message thread. */
    SignalPostRing (int capacitySamples, int maxBlocks);

    /** Audio thread, noexcept: queues one block whole, or drops it whole when there is no room. */
    void write (const float* samples, int numSamples) noexcept;

    /** Message thread: the oldest block as an array of numbers; false when none is queued. */
    bool readBlock (juce::var& block);

    /** Blocks dropped for lack of room since construction. */
    int getNumDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    vantric::AudioSampleFifo samples;
    vantric::AudioSampleFifo lengths;
    std::vector<float> scratch;
    std::atomic<int> dropped{0};

    JUCE_DECLARE_NON_COPYABLE (SignalPostRing)
};
