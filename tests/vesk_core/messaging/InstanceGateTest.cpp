// The gate of an instance built on a host's thread: what the message thread runs of it waits for
// it to open, and stops for good once it closes.
#include "MessagePump.h"

#include <vesk_core/messaging/InstanceGate.h>
#include <vesk_core/messaging/MessageTimer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

namespace
{
struct CountingTimer : vesk::MessageTimer
{
    explicit CountingTimer (Owner owner = Owner::instanceBeingBuilt)
        : MessageTimer (owner)
    {
    }
    void timerCallback() override { ++ticks; }
    std::atomic<int> ticks{0};
};

// Runs this (message) thread until a timer of no instance has ticked that often at the period of
// the timers under test, so that theirs had every chance to tick meanwhile.
void runManyPeriods (int periodMs, int periods)
{
    CountingTimer probe;
    probe.startTimer (periodMs);
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return probe.ticks.load() >= periods; },
                                            sonaplex::test::waitLimitMs));
}
} // namespace

TEST (InstanceGate, ATimerMadeWhileItsInstanceIsBuiltTicksOnlyOnceTheInstanceOpensAndNeverOnceItCloses)
{
    auto gate = std::make_shared<vesk::InstanceGate>();

    // Built on a host's thread, started there, as an instance's timers are.
    auto timer = std::async (std::launch::async, [gate]
                             {
                                 const vesk::InstanceGate::BuildScope building (gate);
                                 auto made = std::make_unique<CountingTimer>();
                                 made->startTimer (5);
                                 return made; })
                     .get();

    runManyPeriods (5, 20);
    EXPECT_EQ (timer->ticks.load(), 0) << "a timer ticked before its instance opened";

    gate->open();
    EXPECT_TRUE (gate->isOpen());
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return timer->ticks.load() > 0; },
                                            sonaplex::test::waitLimitMs));

    gate->close();
    const auto ticksAtClosing = timer->ticks.load();
    runManyPeriods (5, 20);
    EXPECT_EQ (timer->ticks.load(), ticksAtClosing) << "a timer ticked after its instance closed";

    // Closed for good: opening again changes nothing.
    gate->open();
    EXPECT_TRUE (gate->isClosed());
    EXPECT_FALSE (gate->isOpen());
}

TEST (InstanceGate, TimersOfNoInstanceTickAsTheyAreStartedWhateverAnInstanceDoes)
{
    // One made outside any building, and one the process's own made while an instance is built
    // (a process-wide service the first instance brings up), which outlives that instance.
    auto gate = std::make_shared<vesk::InstanceGate>();
    CountingTimer outside;
    auto processWide = std::async (std::launch::async, [gate]
                                   {
                                       const vesk::InstanceGate::BuildScope building (gate);
                                       return std::make_unique<CountingTimer> (vesk::MessageTimer::Owner::process); })
                           .get();
    outside.startTimer (5);
    processWide->startTimer (5);
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return outside.ticks.load() > 0 && processWide->ticks.load() > 0; },
                                            sonaplex::test::waitLimitMs));

    gate->close();
    const auto ticksAtClosing = processWide->ticks.load();
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return processWide->ticks.load() > ticksAtClosing; },
                                            sonaplex::test::waitLimitMs));
}

TEST (InstanceGate, ScopesNestOnTheirThreadAndTellNothingToAnother)
{
    const auto outer = std::make_shared<vesk::InstanceGate>();
    const auto inner = std::make_shared<vesk::InstanceGate>();
    EXPECT_EQ (vesk::InstanceGate::ofInstanceBeingBuilt(), nullptr);

    {
        vesk::InstanceGate::BuildScope building (outer);
        EXPECT_EQ (vesk::InstanceGate::ofInstanceBeingBuilt(), outer);

        {
            const vesk::InstanceGate::BuildScope nested (inner);
            EXPECT_EQ (vesk::InstanceGate::ofInstanceBeingBuilt(), inner);
            const auto elsewhere = std::async (std::launch::async, []
                                               { return vesk::InstanceGate::ofInstanceBeingBuilt(); })
                                       .get();
            EXPECT_EQ (elsewhere, nullptr);
        }

        EXPECT_EQ (vesk::InstanceGate::ofInstanceBeingBuilt(), outer);

        // Ended early (an instance that opens before its processor's constructor returns).
        building.end();
        EXPECT_EQ (vesk::InstanceGate::ofInstanceBeingBuilt(), nullptr);
    }

    EXPECT_EQ (vesk::InstanceGate::ofInstanceBeingBuilt(), nullptr);
}
