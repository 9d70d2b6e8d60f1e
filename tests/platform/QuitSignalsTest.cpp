#include <MessagePump.h>
#include <TestEnvironment.h>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <platform/QuitSignals.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sonaplex::platform
{
namespace
{
    void (*currentHandler (int signalNumber)) (int)
    {
        struct sigaction action
        {
        };
        ::sigaction (signalNumber, nullptr, &action);
        return action.sa_handler;
    }

    // Sends signalNumber to the process from another thread, as a logout's may land on any thread
    // of the process, and runs the message loop until taken() holds; returns taken().
    // The message loop has turned before the signal comes, as a program's has long before a logout.
    // The thread sanitizer sets up a thread's signal state at the thread's first wait, without
    // blocking signals, and loses a signal that lands meanwhile: sent while the loop makes its first
    // wait, the signal would never be handled.
    // The sender lives until the signal was taken, in a wait the thread sanitizer sees: a signal that
    // lands on a thread waits there for the thread to block in a call the sanitizer knows (a
    // std::future's wait is not one), and a thread that ended at once would take it along.
    bool sendAndWaitUntil (int signalNumber, const std::function<bool()>& taken)
    {
        sonaplex::test::pumpMessages (0);
        std::mutex lock;
        std::condition_variable takenChanged;
        bool isTaken = false;
        std::thread sender ([&, signalNumber]
                            {
                                ::kill (::getpid(), signalNumber);
                                std::unique_lock<std::mutex> guard (lock);
                                takenChanged.wait_for (guard, std::chrono::milliseconds (sonaplex::test::waitLimitMs), [&]
                                                       { return isTaken; }); });
        const auto result = sonaplex::test::pumpUntil (taken, sonaplex::test::waitLimitMs);
        {
            const std::lock_guard<std::mutex> guard (lock);
            isTaken = true;
        }
        takenChanged.notify_all();
        sender.join();
        return result;
    }
} // namespace

// Also with a forced end to come: the first signal reaches the program as any does, and the object
// that goes stops its watch (a program that ended in order after it exits as it chose).
TEST (QuitSignalsTest, EachSignalReachesTheMessageThreadAndTheEarlierHandlerComesBack)
{
    for (const auto withForcedEnd : {false, true})
        for (const auto signalNumber : QuitSignals::handledSignals)
        {
            SCOPED_TRACE (juce::String (::strsignal (signalNumber)) + (withForcedEnd ? ", with a forced end" : ""));
            const auto before = currentHandler (signalNumber);
            std::vector<int> received;
            bool onMessageThread = false;
            {
                std::optional<QuitSignals::ForcedEnd> forcedEnd;
                if (withForcedEnd)
                    forcedEnd = QuitSignals::ForcedEnd{std::chrono::hours (1), "not ended\n", "second signal\n"};
                QuitSignals signals ([&] (int s)
                                     {
                                         received.push_back (s);
                                         onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread(); },
                                     forcedEnd);
                ASSERT_TRUE (signals.isActive());
                EXPECT_FALSE (QuitSignals ([] (int) {}).isActive()) << "a second watcher at once";

                // The process lives on, and the callback runs on the message thread.
                EXPECT_TRUE (sendAndWaitUntil (signalNumber, [&]
                                               { return !received.empty(); }));
                ASSERT_EQ (received, std::vector<int> ({signalNumber}));
                EXPECT_TRUE (onMessageThread);
            }
            EXPECT_EQ (currentHandler (signalNumber), before);
        }
}

// A second signal ends the process at once, and so does the first alone once its bound has passed
// without the program ending; each with 128 plus the number of the signal that ended it, and the
// notice on standard error. Checked in a child process, which they end.
TEST (QuitSignalsDeathTest, ASecondSignalOrTheBoundAfterTheFirstEndsTheProcess)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    using namespace std::chrono_literals;
    struct Case
    {
        const char* what;
        int first;
        int second; // 0: none, the bound ends it
        std::chrono::milliseconds bound;
        int exitCode;
        const char* notice;
    };
    const Case cases[] = {
        {"SIGTERM, then SIGINT", SIGTERM, SIGINT, std::chrono::hours (1), 128 + SIGINT, "on a second signal"},
        {"SIGHUP, then SIGHUP again", SIGHUP, SIGHUP, std::chrono::hours (1), 128 + SIGHUP, "on a second signal"},
        {"SIGINT, then the bound", SIGINT, 0, 200ms, 128 + SIGINT, "not ended after the bound"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EXIT (
            {
                // The child ends without the test main's clean-up, and needs no home.
                sonaplex::test::getTestHome().deleteRecursively();
                int taken = 0;
                QuitSignals signals ([&] (int)
                                     { ++taken; },
                                     QuitSignals::ForcedEnd{c.bound, "not ended after the bound\n", "on a second signal\n"});
                if (!signals.isActive() || !sendAndWaitUntil (c.first, [&]
                                                              { return taken == 1; }))
                    std::_Exit (1);
                if (c.second != 0)
                    sendAndWaitUntil (c.second, []
                                      { return false; });
                else
                    sonaplex::test::pumpUntil ([]
                                               { return false; },
                                               sonaplex::test::waitLimitMs);
                std::_Exit (2); // lived on
            },
            ::testing::ExitedWithCode (c.exitCode),
            c.notice);
    }
}

} // namespace sonaplex::platform
