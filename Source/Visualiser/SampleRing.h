#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

/** One input sample and the output sample of the same moment. */
struct SamplePair
{
    float input = 0.0f;
    float output = 0.0f;
};

/** The visualiser's ring of the most recent sample pairs: 5,120 pairs, all 0 at first.

    Exactly one writer (the message thread) and one reader (the rendering thread). Each sample
    is an atomic; the writer claims the pairs it is about to write and then publishes them with
    one atomic count, so the reader copies a window of published pairs and knows when the
    writer reached into it meanwhile; it then copies again. Neither side waits or locks. */
class SampleRing
{
public:
    /** Pairs kept. */
    static constexpr int capacity = 5120;
    /** Pairs the reader copies per frame. */
    static constexpr int windowSize = 1024;

    SampleRing();

    /** Writer: stores the pairs (input[i], output[i]) for the length the two blocks share,
        overwriting the oldest pairs. */
    void push (const std::vector<float>& input, const std::vector<float>& output) noexcept;

    /** Reader: copies the newest windowSize pairs, newest first: entry i is the pair written
        i + 1 pairs before the latest write position. True when the copy is whole; false only
        when the writer kept reaching into the window during every attempt. */
    bool copyNewest (std::array<SamplePair, windowSize>& window) const noexcept;

    /** The slot the next pair goes to: 0 to capacity - 1. */
    int getWritePosition() const noexcept;

    /** Pairs written since construction. */
    std::uint64_t getNumWritten() const noexcept { return written.load (std::memory_order_acquire); }

private:
    struct Slot
    {
        std::atomic<float> input{0.0f};
        std::atomic<float> output{0.0f};
    };

    std::vector<Slot> slots;
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> claimed{0};
};
