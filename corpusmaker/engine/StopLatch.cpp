/*
 * Shares one stop check between threads: a lock serialises the calls and an atomic flag keeps the
 * first yes.
 */
#include "StopLatch.h"

namespace corpusmaker
{
void StopLatch::reset (std::function<bool()> newCheck)
{
    const std::lock_guard<std::mutex> guard (askLock);
    check = std::move (newCheck);
    stopped.store (false, std::memory_order_release);
}

bool StopLatch::shouldStop()
{
    if (hasStopped())
        return true;

    const std::lock_guard<std::mutex> guard (askLock);
    // Another thread may have latched a stop while this one waited for the lock.
    if (!hasStopped() && check != nullptr && check())
        stop();
    return hasStopped();
}

std::function<bool()> StopLatch::asCheck()
{
    return [this]
    { return shouldStop(); };
}
} // namespace corpusmaker
