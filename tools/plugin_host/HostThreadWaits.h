#pragma once

#include <sys/types.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sonaplex::host
{
/** Where a thread of this process sleeps, sampled from the kernel every few milliseconds on a
    thread of its own while it lives: the time the thread spent in each kernel wait (its kernel
    stack's frames, which root may read), the time it waited in a file system (FUSE) itself, and
    the threads held in one while it waited on a lock or a condition. Tells what a host call that
    slept long waited on: the disk, another thread, or the X server. */
class ThreadWaits
{
public:
    /** Starts sampling the thread with that id (gettid()); stops and joins when destroyed. */
    explicit ThreadWaits (pid_t threadId);
    ~ThreadWaits();

    ThreadWaits (const ThreadWaits&) = delete;
    ThreadWaits& operator= (const ThreadWaits&) = delete;

    /** Forgets what was sampled. */
    void restart();

    /** Milliseconds the thread was seen waiting in a file system since the start. */
    double fileSystemMs() const;

    /** Milliseconds the thread was seen waiting on a lock or condition while another thread of
        the process waited in a file system. */
    double lockWhileFileSystemMs() const;

    /** Milliseconds the thread was seen held by a file system: waiting in one, on a mutex whose
        holder waits in one, or on a lock or condition while a thread waits in one and no other
        thread of the process runs or is queued to run. */
    double heldByDiskMs() const;

    /** The waits seen, longest first, with the threads seen held in a file system meanwhile. */
    std::string describe() const;

    /** The id of the calling thread. */
    static pid_t currentThreadId();

private:
    void sample();

    const pid_t threadId;
    std::atomic<bool> stopping { false };
    mutable std::mutex lock;
    std::map<std::string, double> waitMs;
    std::map<std::string, double> heldElsewhereMs;
    std::vector<std::string> lockStacks;
    double inFileSystemMs = 0.0;
    double onDiskMs = 0.0;
    double onLockWhileHeldMs = 0.0;
    std::thread sampler;
};
} // namespace sonaplex::host
