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

void DecodedAudioBudget::setLimitFromSetting (double megabytes) noexcept
{
    // Beyond an exabyte the product leaves int64: such a value is as good as no limit.
    if (!std::isfinite (megabytes) || megabytes <= 0.0)
        megabytes = static_cast<double> (defaultMegabytes);
    setLimitBytes (static_cast<int64_t> (std::min (megabytes, 1.0e12) * 1024.0 * 1024.0));
}
} // namespace sonaplex::audio
