#include <MessagePump.h>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <platform/QuitSignals.h>

#include <future>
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

            // Sent from another thread, as a logout's may land on any thread of the process; the
            // process lives on, and the callback runs on the message thread.
            // The sender lives until the signal was taken: under the thread sanitizer a signal
            // waits for its thread to block, and a thread that ended at once would take it along.
            std::promise<void> taken;
            std::thread sender ([signalNumber, wasTaken = taken.get_future()]
                                {
                                    ::kill (::getpid(), signalNumber);
                                    wasTaken.wait_for (std::chrono::milliseconds (sonaplex::test::waitLimitMs)); });
            EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                                    { return !received.empty(); },
                                                    sonaplex::test::waitLimitMs));
            taken.set_value();
            sender.join();
            ASSERT_EQ (received, std::vector<int> ({signalNumber}));
            EXPECT_TRUE (onMessageThread);
        }
        EXPECT_EQ (currentHandler (signalNumber), before);
    }
}
} // namespace sonaplex::platform
