#pragma once

#include <atomic>
#include <vector>

namespace vantric
{

/** A single-channel ring of float samples: one writer and one reader may run at the same time without a lock. */
class AudioSampleFifo
{
public:
    /** Allocates a ring of numSlots samples; at most numSlots - 1 of them are ever buffered. */
    explicit AudioSampleFifo (int numSlots);

    AudioSampleFifo (const AudioSampleFifo&) = delete;
    AudioSampleFifo& operator= (const AudioSampleFifo&) = delete;

    /** Copies as many of the n samples as there is room for and returns how many; the rest are dropped. Writer side; audio-thread safe. */
    int write (const float* source, int n) noexcept;

    /** Copies up to n buffered samples and returns how many; the rest of the destination is left as it was. Reader side; audio-thread safe. */
    int read (float* destination, int n) noexcept;

    /** Returns the number of buffered samples. Audio-thread safe. */
    int getNumReady() const noexcept;

    /** Returns the number of slots given to the constructor. */
    int getSize() const noexcept { return size; }

    /** Returns how many samples write() has dropped since construction for lack of room. */
    int getNumDropped() const noexcept { return numDropped.load (std::memory_order_relaxed); }

    /** Empties the ring and zeroes every slot; only while neither side runs. */
    void reset() noexcept;

private:
    int size;
    std::atomic<int> readPosition{0};
    std::atomic<int> writePosition{0};
    std::atomic<int> numDropped{0};
    std::vector<float> buffer;
};

} // namespace vantric
