#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <memory>

namespace vesk
{
/** A lock-free single-producer, single-consumer stream of audio blocks (snapshots).

    A block is its channel count and sample count (32-bit each) followed by each channel's
    samples as floats; blocks never wrap, running on into the second half of a 2 x C buffer.
*/
class AudioSnapshotStream
{
public:
    /** A stream of capacityBytes; at most capacityBytes - 1 bytes are queued. */
    explicit AudioSnapshotStream (int capacityBytes);

    /** Audio thread, noexcept: queues a copy of the block; false (nothing queued) when it does not fit. */
    bool pushBlock (const juce::AudioBuffer<float>& block) noexcept;

    /** The number of bytes queued now. */
    int getNumQueuedBytes() const noexcept;

    /** Reader: a copy of the oldest block (null when empty); remembers its size for releaseBlock. */
    std::unique_ptr<juce::AudioBuffer<float>> readOldestBlock();

    /** Reader: frees the bytes of the block last read. */
    void releaseBlock() noexcept;

private:
    static constexpr int headerBytes = 8;

    int lastBlockBytes = 0;
    juce::AbstractFifo fifo;
    juce::HeapBlock<char> buffer;

    JUCE_DECLARE_NON_COPYABLE (AudioSnapshotStream)
};

/** The processor's streams by name; a missing name looked up with [] leaves a null entry. */
using AudioStreamRegistry = std::map<juce::String, std::unique_ptr<AudioSnapshotStream>>;
} // namespace vesk
