/*
 * Remembers in one atomic shared by the whole module when a wait last gave up, and shortens the
 * waits that begin soon after.
 */
#include "EndWait.h"

#include "DiskLook.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace sonaplex::platform
{
namespace
{
    using Steady = std::chrono::steady_clock;

    // Never, until a wait gives up.
    std::atomic<Steady::rep> lastGaveUp{Steady::time_point::min().time_since_epoch().count()};
} // namespace

int EndWait::getBoundMs (int boundMs)
{
    const auto gaveUpAt = Steady::time_point (Steady::duration (lastGaveUp.load()));
    // The sentinel is tested first: subtracting the smallest time_point from now would overflow
    // the signed count.
    if (gaveUpAt == Steady::time_point::min() || Steady::now() - gaveUpAt >= std::chrono::milliseconds (DiskLook::shutdownWaitMs))
        return boundMs;
    return std::min (boundMs, graceMs);
}

void EndWait::gaveUp()
{
    lastGaveUp.store (Steady::now().time_since_epoch().count());
}
} // namespace sonaplex::platform
