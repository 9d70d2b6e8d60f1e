#pragma once

#include <array>

namespace vantric
{

/** A fixed ring of up to 2048 floats used as a level detector's sliding window; one thread only. */
class SampleRing
{
public:
    /** The most slots a ring can have. */
    static constexpr int capacity = 2048;

    /** Makes a ring of min(requestedSize, 2048) zeroed slots (at least one). */
    explicit SampleRing (int requestedSize) noexcept;

    /** Writes x at the write index and advances it; the caller keeps the ring from overflowing. Audio-thread safe. */
    void push (float x) noexcept;

    /** Returns the oldest value and advances the read index, or 0 when the ring is empty. Audio-thread safe. */
    float pop() noexcept;

    /** Sets every slot to value and both indices to 0. Audio-thread safe. */
    void fill (float value) noexcept;

    /** Returns the number of slots in use. */
    int size() const noexcept { return numSlots; }

    /** Returns the root mean square of all slots. Audio-thread safe. */
    float rms() const noexcept;

private:
    int numSlots;
    int readIndex = 0;
    int writeIndex = 0;
    std::array<float, capacity> slots{};
};

} // namespace vantric
