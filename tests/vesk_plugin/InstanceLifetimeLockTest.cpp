// An instance built or torn down on a host's worker holds the message thread meanwhile. A message
// thread that runs a long while, as one a busy machine keeps waiting does, is waited for: going on
// without the lock would tear the instance down while its timers run on that thread.
#include "HostTestSupport.h"

#include <MessagePump.h>

#include <vesk_plugin/common/InstanceLifetimeLock.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace vesk::test
{
TEST (InstanceLifetimeLock, AWorkerWaitsForAMessageThreadThatRunsLongerThanTheLimitRatherThanGoOnWithoutIt)
{
    EngineLog log;
    std::unique_ptr<TestProcessor> processor;

    // Built on a worker while this thread answers.
    auto builder = std::async (std::launch::async, [&]
                               { processor = std::make_unique<TestProcessor> (log); });
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return builder.wait_for (std::chrono::seconds (0)) == std::future_status::ready; },
                                            sonaplex::test::waitLimitMs));
    sonaplex::test::pumpMessages (0);

    std::atomic<bool> hasRunLong{false};
    bool tornDownAfterwards = false;
    log.onDestroy = [&] (TolvaneProcessor&)
    { tornDownAfterwards = hasRunLong.load(); };
    auto deleter = std::async (std::launch::async, [&]
                               { processor.reset(); });

    // This message thread runs three times the limit without a look at its messages.
    const auto until = juce::Time::getMillisecondCounterHiRes() + 3 * InstanceLifetimeLock::waitLimitMs;
    while (juce::Time::getMillisecondCounterHiRes() < until)
    {
    }
    hasRunLong = true;

    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return deleter.wait_for (std::chrono::seconds (0)) == std::future_status::ready; },
                                            sonaplex::test::waitLimitMs));
    EXPECT_TRUE (log.destroyed);
    EXPECT_TRUE (tornDownAfterwards) << "the worker tore the instance down while the message thread ran";
}
} // namespace vesk::test
