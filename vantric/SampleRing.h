#pragma once

#include <array>
#include <cstddef>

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
    void push (float x) noexcept
    {
        slots[static_cast<std::size_t> (writeIndex)] = x;
        if (++writeIndex >= numSlots)
            writeIndex = 0;
    }

    /** Returns the oldest value and advances the read index, or 0 when the ring is empty. Audio-thread safe. */
    float pop() noexcept
    {
        if (readIndex == writeIndex)
            return 0.0f;

        const float x = slots[static_cast<std::size_t> (readIndex)];
        if (++readIndex >= numSlots)
            readIndex = 0;

        return x;
    }

    /** Sets every slot to value and both indices to 0. Audio-thread safe. */
    void fill (float value) noexcept;

    /** Returns the number of slots in use. */
    int size() const noexcept { return numSlots; }

    /** Returns the root mean square of all slots. Audio-thread safe. */
    float rms() const noexcept;

    /** Returns exactly rms() == 0, but usually after reading a single slot. Audio-thread safe. */
    bool isSilent() const noexcept;

private:
    int numSlots;
    int readIndex = 0;
    int writeIndex = 0;
    std::array<float, capacity> slots{};
};

} // namespace vantric
