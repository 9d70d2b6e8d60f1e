#pragma once

#include "WaitLimit.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace sonaplex::test
{
/** Bounds a step that must end by itself (a read that must not block on a pipe, a thread that
    must stop when asked) without timing it: the step runs on the calling thread as usual, and
    when it has not ended within the limit the program stops with a failure naming it, since a
    blocked step cannot be abandoned safely. The step ends the wait as soon as it returns. */
class Watchdog
{
public:
    explicit Watchdog (juce::String step, int limitMs = waitLimitMs);
    ~Watchdog();

private:
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (Watchdog)
};
} // namespace sonaplex::test
