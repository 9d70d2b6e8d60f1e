#include "HostThreadSleep.h"

#include <cstdio>
#include <time.h>

namespace sonaplex::host
{
ThreadSleep::ThreadSleep()
{
    restart();
}

void ThreadSleep::restart()
{
    startedMs = juce::Time::getMillisecondCounterHiRes();
    busyAtStartMs = busyMs();
}

double ThreadSleep::elapsedMs() const
{
    return juce::Time::getMillisecondCounterHiRes() - startedMs;
}

double ThreadSleep::sleptMs() const
{
    const auto busy = busyMs() - busyAtStartMs;
    return juce::jmax (0.0, elapsedMs() - busy);
}

double ThreadSleep::busyMs()
{
    // The first two numbers: nanoseconds on a CPU, nanoseconds runnable in its queue.
    if (auto* file = std::fopen ("/proc/thread-self/schedstat", "r"))
    {
        unsigned long long onCpuNs = 0, queuedNs = 0;
        const auto read = std::fscanf (file, "%llu %llu", &onCpuNs, &queuedNs);
        std::fclose (file);
        if (read == 2)
            return (double) (onCpuNs + queuedNs) / 1.0e6;
    }

    timespec now{};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
}
} // namespace sonaplex::host
