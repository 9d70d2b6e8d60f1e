#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** Pairs the processor's input and output blocks on the message thread: the input block
    ("processorInputKey") and the output block ("processorBufferKey") of one host block are
    handed over together when the output arrives. An input tries the hand-over before it counts
    as received, so an output that comes first waits for the next output after the next input.

    A value that is not an array of numbers is ignored, as if it never came; samples that are
    not finite count as 0, so that one bad block cannot stay in the smoothed picture. Message
    thread only. */
class BlockPairing
{
public:
    /** Receives each completed pair (input, output). */
    using HandOver = std::function<void (const std::vector<float>&, const std::vector<float>&)>;

    explicit BlockPairing (HandOver handOver);

    /** An input block arrived. */
    void inputArrived (const juce::var& block);

    /** An output block arrived. */
    void outputArrived (const juce::var& block);

    /** The samples of a message value, or false when it is not an array of numbers. */
    static bool readBlock (const juce::var& value, std::vector<float>& samples);

private:
    void tryHandOver();

    HandOver handOver;
    std::vector<float> inputBlock, outputBlock;
    bool inputReceived = false, outputReceived = false;

    JUCE_DECLARE_NON_COPYABLE (BlockPairing)
};
