#pragma once

#include <atomic>
#include <functional>
#include <mutex>

namespace corpusmaker
{
/**
    A stop check that several threads may ask at once. The check it wraps is asked by one thread at
    a time (so a check written for one thread stays correct), and once it has said stop, or stop()
    was called, every later question answers stop without asking again.
*/
class StopLatch
{
public:
    StopLatch() = default;

    /** Replaces the check (none: never stops on its own) and forgets an earlier stop. */
    void reset (std::function<bool()> check);

    /** True when a stop has been asked for; asks the check unless that is known already. Any thread. */
    bool shouldStop();

    /** True when a stop has been seen, without asking the check. Any thread. */
    bool hasStopped() const noexcept { return stopped.load (std::memory_order_acquire); }

    /** Latches a stop without asking the check. Any thread. */
    void stop() noexcept { stopped.store (true, std::memory_order_release); }

    /** A callable that asks this latch, for code that takes a plain check; valid while the latch lives. */
    std::function<bool()> asCheck();

private:
    std::function<bool()> check;
    std::mutex askLock;
    std::atomic<bool> stopped{false};

    StopLatch (const StopLatch&) = delete;
    StopLatch& operator= (const StopLatch&) = delete;
};
} // namespace corpusmaker
