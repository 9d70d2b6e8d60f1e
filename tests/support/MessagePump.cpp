#include "MessagePump.h"

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own loop step on Linux; runDispatchLoopUntil is compiled out without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace sonaplex::test
{
namespace
{
    bool dispatchOne()
    {
        return juce::dispatchNextMessageOnSystemQueue (true);
    }

    // Handles the messages waiting now, however long that takes: a thread the machine leaves
    // unscheduled for a while must not find its time up before it has handled what was posted
    // to it. A bound on the count keeps a message that posts itself again from looping for ever.
    bool drainWaiting (const std::function<bool()>& condition)
    {
        for (int handled = 0; handled < 100000; ++handled)
        {
            if (condition())
                return true;

            if (!dispatchOne())
                break;
        }

        return condition();
    }
} // namespace

void pumpMessages (int milliseconds)
{
    pumpUntil ([]
               { return false; },
               milliseconds);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    if (drainWaiting (condition))
        return true;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        if (condition())
            return true;

        if (!dispatchOne())
            juce::Thread::sleep (1);
    }

    return condition();
}
bool messageLoopRunsOn (int timeoutMs)
{
    auto handled = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([handled]
                                     { *handled = true; });
    return pumpUntil ([handled]
                      { return *handled; },
                      timeoutMs);
}
} // namespace sonaplex::test
