// An instance deleted by its host: its workers stop on the deleting thread when that thread holds
// nothing the message thread needs, else on the plug-in's own retirement thread; the rest goes on
// the message thread. A worker that takes long to stop (a loader in a read on a stalled mount)
// never holds the message thread.
#include "HostTestSupport.h"

#include <HeldSettingsDisk.h>
#include <Watchdog.h>
#include <gtest/gtest.h>

#include <array>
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

// A deleted instance waits for the message thread to be destroyed: meanwhile the process's
// settings are those of the instances still open, not its own, which no longer follow the user.
TEST (TolvaneInstance, ADeletedInstanceNotYetDestroyedNoLongerAnswersForTheSettings)
{
    for (const auto deleter : {Deleter::hostThread, Deleter::hostThreadHoldingTheMessageManagersLock, Deleter::messageThread})
    {
        SCOPED_TRACE (nameOf (deleter));
        ASSERT_TRUE (waitForRetiredInstances());
        EngineLog firstLog, secondLog;
        auto first = std::make_unique<TestProcessor> (firstLog);
        const auto second = std::make_unique<TestProcessor> (secondLog);
        first->getStore().getGlobalConfig().setValue ("library_directory", "/first");
        second->getStore().getGlobalConfig().setValue ("library_directory", "/second");
        EXPECT_EQ (getConfigValue ("library_directory").toString(), "/first");

        deleteOn (deleter, first);
        EXPECT_EQ (getConfigValue ("library_directory").toString(), "/second");
        ASSERT_TRUE (sonaplex::test::pumpUntil ([]
                                                { return TolvaneInstance::getNumAlive() == 1; },
                                                sonaplex::test::waitLimitMs));
        EXPECT_EQ (getConfigValue ("library_directory").toString(), "/second");
    }

    ASSERT_TRUE (waitForRetiredInstances());
    EXPECT_TRUE (getConfigValue ("library_directory").isVoid());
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

// Sixteen instances go, each with a setting unsaved, while the settings file's disk does not
// answer: deleted on any thread, each is destroyed on the message thread without a wait for the
// disk, and its save is handed over. The module's end then waits a bounded time for them all, and
// once the disk answers every setting is written.
TEST (TolvaneInstance, SixteenInstancesWithASettingUnsavedGoWithoutWaitingForAStalledDisk)
{
    constexpr int count = 16;
    const auto settings = SettingsFile::getDefaultFile();

    for (const auto deleter : {Deleter::hostThread, Deleter::hostThreadHoldingTheMessageManagersLock, Deleter::messageThread})
    {
        SCOPED_TRACE (nameOf (deleter));
        settings.deleteFile();
        const auto key = [deleter] (int i)
        { return juce::String ("unsaved_") + juce::String ((int) deleter) + "_" + juce::String (i); };

        {
            HeldSettingsDisk held;
            std::array<EngineLog, count> logs;
            std::vector<std::unique_ptr<TestProcessor>> processors;

            for (int i = 0; i < count; ++i)
            {
                processors.push_back (std::make_unique<TestProcessor> (logs[(std::size_t) i]));
                processors.back()->getStore().getGlobalConfig().setValue (juce::Identifier (key (i)), i);
            }

            for (auto& processor : processors)
                deleteOn (deleter, processor);

            ASSERT_TRUE (waitForRetiredInstances());
            EXPECT_FALSE (SettingsFile::finishWrites());
            EXPECT_FALSE (settings.exists());
        }

        const auto isAllWritten = [&]
        {
            const auto xml = juce::XmlDocument::parse (settings);
            for (int i = 0; i < count; ++i)
                if (xml == nullptr || xml->getIntAttribute (key (i), -1) != i)
                    return false;
            return true;
        };
        EXPECT_TRUE (sonaplex::test::pumpUntil (isAllWritten, sonaplex::test::waitLimitMs));
        EXPECT_TRUE (SettingsFile::finishWrites());
    }
}

// A worker held past the bound by a disk that stalls: the host's thread that deletes the instance
// goes on, and the instance is kept, its engine never destroyed under the worker, until the worker
// ends; then it goes on the message thread. (Last of the file: while an instance is left behind,
// later stops of the process wait hardly at all.)
TEST (TolvaneInstance, AWorkerHeldPastTheBoundLeavesItsInstanceBehindUntilItEndsAndTheDeleterGoesOn)
{
    for (const auto deleter : {Deleter::hostThread, Deleter::hostThreadHoldingTheMessageManagersLock})
    {
        SCOPED_TRACE (nameOf (deleter));
        auto log = std::make_unique<EngineLog>();
        log->workersHeld = true;
        const auto leftBefore = TolvaneInstance::getNumLeftBehind();
        auto processor = std::make_unique<TestProcessor> (*log);
        {
            const sonaplex::test::Watchdog watchdog ("a host thread deleting an instance whose worker is held");
            deleteOn (deleter, processor);
        }

        // Left behind once the bound has passed; the worker still finds all it uses.
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return TolvaneInstance::getNumLeftBehind() == leftBefore + 1; },
                                                sonaplex::test::waitLimitMs));
        EXPECT_FALSE (log->destroyed.load()) << "destroyed while its worker was held";

        // The disk answers: the worker ends, and its instance goes on the message thread.
        log->workersHeld = false;
        EXPECT_TRUE (waitForRetiredInstances()) << "an instance left behind stayed after its worker ended";
        EXPECT_TRUE (log->destroyed.load());
        EXPECT_EQ (TolvaneInstance::getNumLeftBehind(), leftBefore);
    }
}
} // namespace vesk::test
