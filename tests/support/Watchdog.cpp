/*
 * Runs a timer thread beside the guarded scope: the constructor starts it, the destructor marks
 * the step as done, wakes the thread and joins it. If the limit passes first, the thread ends the
 * whole process with status 1.
 */
#include "Watchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace sonaplex::test
{
Watchdog::Watchdog (juce::String step, int limitMs)
{
    thread = std::thread ([this, step, limitMs]
                          {
                              std::unique_lock<std::mutex> lock (mutex);
                              // The predicate is tested before waiting, so a step that ends before
                              // this thread gets here is still noticed.
                              if (finished.wait_for (lock, std::chrono::milliseconds (limitMs), [this] { return done; }))
                                  return;

                              std::fprintf (stderr, "FAIL: %s did not end within %d s\n", step.toRawUTF8(), limitMs / 1000);
                              std::fflush (stderr);
                              // _Exit runs no destructors or exit handlers, which might wait for
                              // the blocked step.
                              std::_Exit (1); });
}

Watchdog::~Watchdog()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        done = true;
    }

    finished.notify_one();
    thread.join();
}
} // namespace sonaplex::test
