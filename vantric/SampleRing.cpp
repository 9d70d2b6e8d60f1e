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

} // namespace vantric
