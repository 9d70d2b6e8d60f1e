#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/types.h>

namespace sonaplex::host
{
/** Starves this process's threads of CPU on demand, as a busy machine can starve a plug-in's
    threads while the host's thread waits for them: busy loops of its own spin on one core, and
    while starved every other thread of the process but the one that began it is moved to that
    core in the idle scheduling class (SCHED_IDLE), so that it runs only when the loops leave the
    core a moment, often a second or more apart. Threads they make inherit that. For the test host
    and the tests only: it changes how the whole process is scheduled. */
class CpuStarvation
{
public:
    /** Makes busyLoops loops for the last core the process may use; they spin while it starves. */
    explicit CpuStarvation (int busyLoops = 4);

    /** Ends the starvation and the loops. */
    ~CpuStarvation();

    /** The loops spin, and every other thread of the process but the caller goes to their core, in the idle class. */
    void begin();

    /** The loops pause, and every other thread goes back to the normal class and the cores it had. */
    void end();

    /** Leaves the threads the process has now out of every later starvation: a host's own, made
        before it loaded a plug-in, whose threads alone are then starved. */
    void spareThreadsRunningNow();

    CpuStarvation (const CpuStarvation&) = delete;
    CpuStarvation& operator= (const CpuStarvation&) = delete;

private:
    void schedule (bool starved);

    cpu_set_t everyCore{};
    cpu_set_t loopCore{};
    std::mutex pauseLock;
    std::condition_variable resumed;
    bool isStarving = false, isEnding = false;
    std::atomic<bool> isSpinning{false};
    std::vector<std::thread> loops;
    std::set<pid_t> loopThreads;
    std::set<pid_t> sparedThreads;
};

/** True when a thread of this process is named name (its comm, as ps and gdb show it). */
bool hasThreadNamed (const char* name);

/** How many threads of this process are named name (all of them: null). */
int countThreadsNamed (const char* name);
} // namespace sonaplex::host
