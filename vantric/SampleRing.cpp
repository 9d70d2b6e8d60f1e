#include <vantric/SampleRing.h>

#include <algorithm>
#include <cmath>

namespace vantric
{

SampleRing::SampleRing (int requestedSize) noexcept
    : numSlots (std::clamp (requestedSize, 1, capacity))
{
}

void SampleRing::fill (float value) noexcept
{
    std::fill (slots.begin(), slots.end(), value);
    readIndex = 0;
    writeIndex = 0;
}

float SampleRing::rms() const noexcept
{
    // Four partial sums let the compiler keep the loop in vector registers.
    float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const int groups = numSlots / 4;

    for (int g = 0; g < groups; ++g)
        for (int lane = 0; lane < 4; ++lane)
        {
            const float v = slots[static_cast<size_t> (g * 4 + lane)];
            sums[lane] += v * v;
        }

    float total = sums[0] + sums[1] + sums[2] + sums[3];

    for (int i = groups * 4; i < numSlots; ++i)
        total += slots[static_cast<size_t> (i)] * slots[static_cast<size_t> (i)];

    return std::sqrt (total / static_cast<float> (numSlots));
}

bool SampleRing::isSilent() const noexcept
{
    // rms() adds non-negative squares, so one square of at least 2^-115 keeps its total at least
    // that, and the total over at most 2^11 slots at least 2^-126: a normal float, which neither
    // rounding nor flushing to zero can make 0 (a NaN or infinity elsewhere only makes it NaN or
    // infinite). Only a ring with no such square, newest first, needs the full sum.
    constexpr float audible = 0x1p-115f;
    static_assert (capacity <= 2048);

    for (int n = 0, i = writeIndex; n < numSlots; ++n)
    {
        i = i == 0 ? numSlots - 1 : i - 1;
        const float v = slots[static_cast<size_t> (i)];
        if (v * v >= audible)
            return false;
    }

    return rms() == 0.0f;
}

} // namespace vantric
