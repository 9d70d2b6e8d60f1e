#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::host
{
/** How long the calling thread has slept since it was made or restarted: the time it was off the
    CPU by its own wait (a lock, a condition, the disk, another thread), its time on a CPU and its
    time queued for one taken out (/proc/thread-self/schedstat), so a loaded machine's queue for
    the CPU is not counted as a wait. Where the kernel keeps no such count, only the time on a CPU
    is taken out. Read on the thread that made it. */
class ThreadSleep
{
public:
    ThreadSleep();

    /** Starts counting again from now. */
    void restart();

    /** Milliseconds since the start, by the clock. */
    double elapsedMs() const;

    /** Milliseconds of those the thread slept. */
    double sleptMs() const;

private:
    /** Milliseconds the thread has been on a CPU or queued for one, in all. */
    static double busyMs();

    double startedMs = 0.0;
    double busyAtStartMs = 0.0;
};
} // namespace sonaplex::host
