// An instance deleted by its host: its workers stop on the deleting thread when that thread holds
// nothing the message thread needs, else on the plug-in's own retirement thread; the rest goes on
// the message thread. A worker that takes long to stop (a loader in a read on a stalled mount)
// never holds the message thread.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace vesk::test
{
namespace
{
    bool waitForRetiredInstances()
    {
        return sonaplex::test::pumpUntil ([]
                                          { return TolvaneInstance::getNumAlive() == 0; },
                                          sonaplex::test::waitLimitMs);
    }

    enum class Deleter
    {
        hostThread,
        hostThreadHoldingTheMessageManagersLock,
        messageThread
    };

    const char* nameOf (Deleter deleter)
    {
        switch (deleter)
        {
            case Deleter::hostThread:
                return "a host thread";
            case Deleter::hostThreadHoldingTheMessageManagersLock:
                return "a host thread holding the message manager's lock";
            case Deleter::messageThread:
                return "the message thread";
        }
        return "";
    }

    // Deletes the processor as the deleter does; returns once the deletion has returned.
    void deleteOn (Deleter deleter, std::unique_ptr<TestProcessor>& processor)
    {
        const auto remove = [&]
        {
            if (deleter != Deleter::messageThread)
                ::pthread_setname_np (::pthread_self(), "Test Host");
            if (deleter == Deleter::hostThreadHoldingTheMessageManagersLock)
            {
                // As JUCE's VST3 wrapper deletes its processor.
                const juce::MessageManagerLock lock;
                processor.reset();
            }
            else
            {
                processor.reset();
            }
        };

        if (deleter == Deleter::messageThread)
        {
            remove();
            return;
        }

        // The message thread answers meanwhile, as a host's does.
        auto deleting = std::async (std::launch::async, remove);
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return deleting.wait_for (std::chrono::seconds (0)) == std::future_status::ready; },
                                                sonaplex::test::waitLimitMs));
    }
} // namespace

TEST (TolvaneInstance, WorkersStopOnTheDeletingThreadUnlessItHoldsWhatTheMessageThreadNeedsAndTheRestGoesOnTheMessageThread)
{
    const auto messageThreadName = currentThreadName();

    for (const auto deleter : {Deleter::hostThread, Deleter::hostThreadHoldingTheMessageManagersLock, Deleter::messageThread})
    {
        SCOPED_TRACE (nameOf (deleter));
        EngineLog log;
        auto processor = std::make_unique<TestProcessor> (log);
        deleteOn (deleter, processor);

        ASSERT_TRUE (waitForRetiredInstances());
        EXPECT_EQ (log.stoppedWorkersOn, deleter == Deleter::hostThread ? std::string ("Test Host") : std::string (TolvaneInstance::getRetirementThreadName()));
        EXPECT_EQ (log.destroyedOn, messageThreadName);
    }
}

TEST (TolvaneInstance, AWorkerSlowToStopNeverHoldsTheMessageThread)
{
    for (const auto deleter : {Deleter::hostThread, Deleter::hostThreadHoldingTheMessageManagersLock, Deleter::messageThread})
    {
        SCOPED_TRACE (nameOf (deleter));
        EngineLog log;
        std::atomic<bool> stopping{false}, stuck{true};
        log.onStopWorkers = [&]
        {
            stopping = true;
            while (stuck.load())
                std::this_thread::yield();
        };

        auto processor = std::make_unique<TestProcessor> (log);
        std::future<void> deleting;
        if (deleter == Deleter::messageThread)
            deleteOn (deleter, processor);
        else
            deleting = std::async (std::launch::async, [&]
                                   {
                                       ::pthread_setname_np (::pthread_self(), "Test Host");
                                       if (deleter == Deleter::hostThreadHoldingTheMessageManagersLock)
                                       {
                                           const juce::MessageManagerLock lock;
                                           processor.reset();
                                       }
                                       else
                                       {
                                           processor.reset();
                                       } });

        // While the worker is stuck, this thread runs its timers: another instance's, many times.
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return stopping.load(); },
                                                sonaplex::test::waitLimitMs));
        EngineLog otherLog;
        {
            TestProcessor other (otherLog);
            EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                                    { return otherLog.engineTicks.load() >= 10; },
                                                    sonaplex::test::waitLimitMs))
                << "the message thread was held while a worker stopped";
        }

        // Only a host thread that holds nothing the message thread needs waits for the worker.
        if (deleting.valid())
        {
            EXPECT_EQ (deleting.wait_for (std::chrono::seconds (0)) == std::future_status::ready, deleter == Deleter::hostThreadHoldingTheMessageManagersLock);
        }
        EXPECT_FALSE (log.destroyed.load());

        stuck = false;
        if (deleting.valid())
        {
            ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                    { return deleting.wait_for (std::chrono::seconds (0)) == std::future_status::ready; },
                                                    sonaplex::test::waitLimitMs));
        }
        ASSERT_TRUE (waitForRetiredInstances());
        EXPECT_TRUE (log.destroyed.load());
    }
}
} // namespace vesk::test
