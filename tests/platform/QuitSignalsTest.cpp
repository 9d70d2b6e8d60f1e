#include <MessagePump.h>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <platform/QuitSignals.h>

#include <condition_variable>
#include <mutex>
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
} // namespace

TEST (QuitSignalsTest, EachSignalReachesTheMessageThreadAndTheEarlierHandlerComesBack)
{
    for (const auto signalNumber : QuitSignals::handledSignals)
    {
        SCOPED_TRACE (::strsignal (signalNumber));
        const auto before = currentHandler (signalNumber);
        std::vector<int> received;
        bool onMessageThread = false;
        {
            QuitSignals signals ([&] (int s)
                                 {
                                     received.push_back (s);
                                     onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread(); });
            ASSERT_TRUE (signals.isActive());
            EXPECT_FALSE (QuitSignals ([] (int) {}).isActive()) << "a second watcher at once";

            // The message loop has turned before the signal comes, as a program's has long before a
            // logout. The thread sanitizer sets up a thread's signal state at the thread's first
            // wait, without blocking signals, and loses a signal that lands meanwhile: sent while
            // the loop makes its first wait, the signal would never be handled.
            sonaplex::test::pumpMessages (0);

            // Sent from another thread, as a logout's may land on any thread of the process; the
            // process lives on, and the callback runs on the message thread.
            // The sender lives until the signal was taken, in a wait the thread sanitizer sees:
            // a signal that lands on a thread waits there for the thread to block in a call the
            // sanitizer knows (a std::future's wait is not one), and a thread that ended at once
            // would take it along.
            std::mutex lock;
            std::condition_variable takenChanged;
            bool taken = false;
            std::thread sender ([&, signalNumber]
                                {
                                    ::kill (::getpid(), signalNumber);
                                    std::unique_lock<std::mutex> guard (lock);
                                    takenChanged.wait_for (guard, std::chrono::milliseconds (sonaplex::test::waitLimitMs), [&]
                                                           { return taken; }); });
            EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                                    { return !received.empty(); },
                                                    sonaplex::test::waitLimitMs));
            {
                const std::lock_guard<std::mutex> guard (lock);
                taken = true;
            }
            takenChanged.notify_all();
            sender.join();
            ASSERT_EQ (received, std::vector<int> ({signalNumber}));
            EXPECT_TRUE (onMessageThread);
        }
        EXPECT_EQ (currentHandler (signalNumber), before);
    }
}
} // namespace sonaplex::platform
