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
} // namespace

void pumpMessages (int milliseconds)
{
    pumpUntil ([] { return false; }, milliseconds);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        if (condition())
            return true;

        if (! dispatchOne())
            juce::Thread::sleep (1);
    }

    return condition();
}
} // namespace sonaplex::test
