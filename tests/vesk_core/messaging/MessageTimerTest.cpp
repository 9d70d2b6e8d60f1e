#include "MessagePump.h"

#include <CpuStarvation.h>
#include <vesk_core/messaging/MessageTimer.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
struct CountingTimer : vesk::MessageTimer
{
    void timerCallback() override
    {
        ++ticks;
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        if (onTick)
            onTick (*this);
    }

    int ticks = 0;
    bool onMessageThread = true;
    std::function<void (CountingTimer&)> onTick;
};

bool hasClockThread()
{
    return sonaplex::host::hasThreadNamed (vesk::MessageTimer::threadName);
}
} // namespace

TEST (MessageTimer, TicksOnTheMessageThreadUntilStoppedAndNeverAfter)
{
    CountingTimer stopsItself, stoppedFromOutside, keepsTicking;
    stopsItself.onTick = [] (CountingTimer& t)
    {
        if (t.ticks == 3)
            t.stopTimer();
    };
    stopsItself.startTimer (5);
    stoppedFromOutside.startTimerHz (200);
    keepsTicking.startTimer (5);
    EXPECT_EQ (stoppedFromOutside.getTimerInterval(), 5);

    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return stopsItself.ticks == 3 && stoppedFromOutside.ticks >= 3; },
                                            sonaplex::test::waitLimitMs));
    stoppedFromOutside.stopTimer();
    const auto stoppedAt = stoppedFromOutside.ticks;
    EXPECT_FALSE (stopsItself.isTimerRunning());
    EXPECT_FALSE (stoppedFromOutside.isTimerRunning());

    // Long enough for several of their periods: the running one ticks five more times.
    const auto from = keepsTicking.ticks;
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return keepsTicking.ticks >= from + 5; },
                                            sonaplex::test::waitLimitMs));
    EXPECT_EQ (stopsItself.ticks, 3);
    EXPECT_EQ (stoppedFromOutside.ticks, stoppedAt);
    for (const auto* timer : {&stopsItself, &stoppedFromOutside, &keepsTicking})
        EXPECT_TRUE (timer->onMessageThread);

    // Started again, from another thread, it ticks again.
    std::thread ([&stopsItself]
                 { stopsItself.startTimer (5); })
        .join();
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return stopsItself.ticks > 3; },
                                            sonaplex::test::waitLimitMs));
}

// The thread is the timers' own: it comes with the first and is joined as the last goes, and
// JUCE's timer thread, which only JUCE's shutdown stops (with a kill after 4 s), never starts.
TEST (MessageTimer, ItsThreadLivesWithItsTimersAndJucesTimerThreadNeverStarts)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round + 1));
        auto first = std::make_unique<CountingTimer>();
        auto second = std::make_unique<CountingTimer>();
        first->startTimer (1);
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return first->ticks > 0 && hasClockThread(); },
                                                sonaplex::test::waitLimitMs));
        first.reset();
        EXPECT_TRUE (hasClockThread());
        second.reset();
        EXPECT_FALSE (hasClockThread());
    }
    EXPECT_FALSE (sonaplex::host::hasThreadNamed ("JUCE Timer"));
}
