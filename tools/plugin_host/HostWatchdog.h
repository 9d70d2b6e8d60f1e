#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace sonaplex::host
{
/** Ends the process with a clear line and every thread's stack when a step outlives its bound: a
    hung thread cannot say so itself. Past the bound it prints "HANG:" with the step and the stacks
    (gdb, where it is found) and ends the process with exit code 3. */
class Watchdog
{
public:
    explicit Watchdog (std::chrono::milliseconds stepBound);
    ~Watchdog();

    /** A new step begins, bounded from now. */
    void step (const std::string& what);

    const std::chrono::milliseconds bound;

private:
    void run();
    static void printStacks();

    std::mutex lock;
    std::condition_variable woken;
    std::string current;
    std::chrono::steady_clock::time_point deadline;
    bool stopping = false;
    std::thread thread;
};
} // namespace sonaplex::host
