#include "CpuStarvation.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace sonaplex::host
{
namespace
{
    pid_t currentThreadId()
    {
        return static_cast<pid_t> (::syscall (SYS_gettid));
    }

    std::vector<pid_t> threadsOfThisProcess()
    {
        std::vector<pid_t> threads;
        if (auto* folder = ::opendir ("/proc/self/task"))
        {
            while (const auto* entry = ::readdir (folder))
                if (entry->d_name[0] != '.')
                    threads.push_back (static_cast<pid_t> (std::atoi (entry->d_name)));
            ::closedir (folder);
        }
        return threads;
    }
} // namespace

CpuStarvation::CpuStarvation (int busyLoops)
{
    CPU_ZERO (&everyCore);
    ::sched_getaffinity (0, sizeof (everyCore), &everyCore);
    CPU_ZERO (&loopCore);
    for (int core = CPU_SETSIZE; --core >= 0;)
    {
        if (CPU_ISSET (core, &everyCore))
        {
            CPU_SET (core, &loopCore);
            break;
        }
    }

    std::mutex lock;
    std::condition_variable started;
    for (int i = 0; i < busyLoops; ++i)
    {
        loops.emplace_back ([this, &lock, &started]
                            {
                                ::sched_setaffinity (0, sizeof (loopCore), &loopCore);
                                const sched_param normal{};
                                ::sched_setscheduler (0, SCHED_OTHER, &normal);
                                {
                                    // Told under the lock: the constructor's lock and signal go once it has seen every loop.
                                    const std::lock_guard<std::mutex> guard (lock);
                                    loopThreads.insert (currentThreadId());
                                    started.notify_all();
                                }
                                for (;;)
                                {
                                    {
                                        std::unique_lock<std::mutex> paused (pauseLock);
                                        resumed.wait (paused, [this] { return isStarving || isEnding; });
                                        if (isEnding)
                                            return;
                                    }
                                    while (isSpinning.load (std::memory_order_relaxed))
                                    {
                                    }
                                } });
    }

    std::unique_lock<std::mutex> guard (lock);
    started.wait (guard, [this, busyLoops]
                  { return static_cast<int> (loopThreads.size()) == busyLoops; });
}

CpuStarvation::~CpuStarvation()
{
    end();
    {
        const std::lock_guard<std::mutex> guard (pauseLock);
        isEnding = true;
    }
    resumed.notify_all();
    for (auto& loop : loops)
        loop.join();
}

void CpuStarvation::begin()
{
    {
        const std::lock_guard<std::mutex> guard (pauseLock);
        isStarving = true;
        isSpinning = true;
    }
    resumed.notify_all();
    schedule (true);
}

void CpuStarvation::end()
{
    // The loops pause first: without the right to leave the idle class (an unprivileged
    // process whose nice limit forbids it), the threads then still have the core to themselves.
    {
        const std::lock_guard<std::mutex> guard (pauseLock);
        isStarving = false;
        isSpinning = false;
    }
    schedule (false);
}

void CpuStarvation::spareThreadsRunningNow()
{
    for (const auto thread : threadsOfThisProcess())
        if (loopThreads.count (thread) == 0)
            sparedThreads.insert (thread);
}

void CpuStarvation::schedule (bool starved)
{
    // Threads that end meanwhile are simply not found. The calling thread is left as it is when
    // starving: it stands for a host's thread that deletes an instance and watches the clock
    // while the instance's threads wait to run.
    const sched_param priority{};
    const auto caller = currentThreadId();
    for (const auto thread : threadsOfThisProcess())
    {
        if (loopThreads.count (thread) != 0 || sparedThreads.count (thread) != 0 || (starved && thread == caller))
            continue;
        const auto& cores = starved ? loopCore : everyCore;
        ::sched_setaffinity (thread, sizeof (cores), &cores);
        ::sched_setscheduler (thread, starved ? SCHED_IDLE : SCHED_OTHER, &priority);
    }
}
bool hasThreadNamed (const char* name)
{
    return countThreadsNamed (name) > 0;
}

int countThreadsNamed (const char* name)
{
    int count = 0;
    for (const auto thread : threadsOfThisProcess())
    {
        std::ifstream comm ("/proc/self/task/" + std::to_string (thread) + "/comm");
        std::string line;
        // A thread that ended meanwhile has no comm to read: it is not counted.
        if (std::getline (comm, line) && (name == nullptr || std::strcmp (line.c_str(), name) == 0))
            ++count;
    }
    return count;
}
} // namespace sonaplex::host
