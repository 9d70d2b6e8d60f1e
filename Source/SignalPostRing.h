#pragma once

#include <vantric/AudioSampleFifo.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

/** The input and output blocks of each host block, handed from the audio thread to the message
    thread as one pair without allocating: the audio thread copies both into preallocated rings
    and publishes them together, and the message thread turns the oldest pair back into two
    arrays of numbers. A pair is queued or dropped whole, so input and output never part.
    One writer and one reader. */
class SignalPostRing
{
public:
    /** Rings for capacitySamples samples of each side and maxBlocks pairs; message thread. */
    SignalPostRing (int capacitySamples, int maxBlocks);

    /** Audio thread, noexcept: queues one pair of blocks of numSamples each, or drops it whole
        when there is no room. */
    void write (const float* input, const float* output, int numSamples) noexcept;

    /** Message thread: the oldest pair as two arrays of numbers; false when none is queued. */
    bool readPair (juce::var& input, juce::var& output);

    /** Pairs dropped for lack of room since construction. */
    int getNumDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    juce::var readBlock (int length);

    vantric::AudioSampleFifo samples;
    vantric::AudioSampleFifo lengths;
    std::vector<float> scratch;
    std::atomic<int> dropped{0};

    JUCE_DECLARE_NON_COPYABLE (SignalPostRing)
};
