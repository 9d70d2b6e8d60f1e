#include "SampleRing.h"

#include <algorithm>

static_assert (std::atomic<float>::is_always_lock_free, "the ring's samples must be lock-free");

namespace
{
constexpr int maxCopyAttempts = 64;
}

SampleRing::SampleRing()
    : slots ((size_t) capacity)
{
}

void SampleRing::push (const std::vector<float>& input, const std::vector<float>& output) noexcept
{
    // Blocks of one host block have one length; anything else pairs only what both hold.
    const auto count = std::min (input.size(), output.size());
    auto position = written.load (std::memory_order_relaxed);

    // Announced before the slots change (a sequence lock without waiting): the samples are
    // released after the claim, so a reader that acquires any new sample also sees the claim
    // and knows its copy may be torn.
    claimed.store (position + count, std::memory_order_relaxed);

    for (size_t i = 0; i < count; ++i)
    {
        auto& slot = slots[(size_t) (position % (std::uint64_t) capacity)];
        slot.input.store (input[i], std::memory_order_release);
        slot.output.store (output[i], std::memory_order_release);
        ++position;
    }

    written.store (position, std::memory_order_release);
}

bool SampleRing::copyNewest (std::array<SamplePair, windowSize>& window) const noexcept
{
    // The copy is whole when the writer's claims stayed capacity - windowSize pairs short of
    // the window. Host blocks never come near that; a block of thousands of pairs being written
    // may take a few copies' time, and should even the last attempt be torn, one frame shows it.
    for (int attempt = 0; attempt < maxCopyAttempts; ++attempt)
    {
        const auto before = written.load (std::memory_order_acquire);

        for (size_t i = 0; i < (size_t) windowSize; ++i)
        {
            const auto count = before + (std::uint64_t) capacity - 1 - (std::uint64_t) i;
            const auto& slot = slots[(size_t) (count % (std::uint64_t) capacity)];
            window[i].input = slot.input.load (std::memory_order_acquire);
            window[i].output = slot.output.load (std::memory_order_acquire);
        }

        const auto claimedNow = claimed.load (std::memory_order_relaxed);

        if (claimedNow - before <= (std::uint64_t) (capacity - windowSize))
            return true;
    }

    return false;
}

int SampleRing::getWritePosition() const noexcept
{
    return (int) (getNumWritten() % (std::uint64_t) capacity);
}
