#include "DecodedAudioBudget.h"

#include <algorithm>
#include <cmath>

namespace sonaplex::audio
{
bool DecodedAudioBudget::tryReserve (int64_t bytes) noexcept
{
    if (bytes < 0)
        return false;
    auto held = used.load (std::memory_order_acquire);
    do
    {
        if (bytes > getLimitBytes() - held)
            return false;
    } while (!used.compare_exchange_weak (held, held + bytes, std::memory_order_acq_rel));
    return true;
}

void DecodedAudioBudget::release (int64_t bytes) noexcept
{
    used.fetch_sub (bytes, std::memory_order_acq_rel);
}

bool DecodedAudioBudget::tryReserveShared (const void* copy, int64_t bytes)
{
    const std::lock_guard<std::mutex> held (sharedLock);
    auto found = shared.find (copy);
    if (found != shared.end())
    {
        ++found->second.holders;
        return true;
    }
    if (!tryReserve (bytes))
        return false;
    shared[copy] = {1, bytes};
    return true;
}

void DecodedAudioBudget::adoptShared (const void* copy, int64_t bytes)
{
    const std::lock_guard<std::mutex> held (sharedLock);
    auto& holding = shared[copy];
    if (holding.holders++ > 0)
        release (bytes); // already counted: the copy is counted once
    else
        holding.bytes = bytes;
}

void DecodedAudioBudget::releaseShared (const void* copy)
{
    const std::lock_guard<std::mutex> held (sharedLock);
    auto found = shared.find (copy);
    if (found == shared.end())
        return;
    if (--found->second.holders == 0)
    {
        release (found->second.bytes);
        shared.erase (found);
    }
}

void DecodedAudioBudget::setLimitFromSetting (double megabytes) noexcept
{
    // Beyond an exabyte the product leaves int64: such a value is as good as no limit.
    if (!std::isfinite (megabytes) || megabytes <= 0.0)
        megabytes = static_cast<double> (defaultMegabytes);
    setLimitBytes (static_cast<int64_t> (std::min (megabytes, 1.0e12) * 1024.0 * 1024.0));
}
} // namespace sonaplex::audio
