#include "MessagePump.h"

#include <gtest/gtest.h>
#include <vesk_core/messaging/CriticalThreadMessageRouter.h>
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/PluginJobQueues.h>

#include <thread>
#include <vector>

namespace
{
// An audio-thread receiver that remembers what it got and on which thread.
struct AudioReceiver : public vesk::CriticalThreadMessageHandler
{
    void handleCriticalThreadMessage (const vesk::Msg& message) noexcept override
    {
        received.push_back (message);
        threads.push_back (std::this_thread::get_id());
    }

    std::vector<vesk::Msg> received;
    std::vector<std::thread::id> threads;
};

// A message-thread handler that remembers what it got and whether on the message thread.
struct MessageReceiver : public vesk::VeskMessageHandler
{
    void handleMessage (const vesk::Msg& message) override
    {
        received.push_back (message);
        onMessageThread.push_back (juce::MessageManager::getInstance()->isThisTheMessageThread());
    }

    std::vector<vesk::Msg> received;
    std::vector<bool> onMessageThread;
};

struct CriticalThreadMessageRouterTest : public ::testing::Test
{
    vesk::MessageRouter router;
    vesk::PluginJobQueues queues;
    vesk::CriticalThreadMessageRouter bridge{router, queues.audioThreadJobs, queues.messageThreadJobs};

    // Drains the audio-thread jobs on a thread of its own, as the audio callback does; returns its id.
    std::thread::id drainOnAudioThread()
    {
        std::thread::id id;
        std::thread audio ([this, &id]
                           {
            id = std::this_thread::get_id();
            queues.parameterJobs.runPending();
            queues.audioThreadJobs.runPending(); });
        audio.join();
        return id;
    }
};
} // namespace

TEST_F (CriticalThreadMessageRouterTest, ReceiverGetsCopiesInSendOrderOnTheDrainingThread)
{
    AudioReceiver receiver;
    bridge.addHandler (8016, receiver);

    router.sendMessage ({8016, "first"});
    router.sendMessage ({8016, juce::Array<juce::var>{1, 2}});
    router.sendMessage ({8017, "not for it"});
    EXPECT_TRUE (receiver.received.empty()) << "nothing runs before the next drain";

    const auto audioThread = drainOnAudioThread();

    ASSERT_EQ (receiver.received.size(), 2u);
    EXPECT_EQ (receiver.received[0], (vesk::Msg{8016, "first"}));
    EXPECT_EQ (receiver.received[1].value[1], juce::var (2));

    for (const auto& thread : receiver.threads)
        EXPECT_EQ (thread, audioThread);

    EXPECT_EQ (queues.audioThreadJobs.getNumQueuedBytes(), 0);
}

TEST_F (CriticalThreadMessageRouterTest, MessageSentWhileTheQueueIsFullIsMissed)
{
    AudioReceiver receiver;
    bridge.addHandler (8016, receiver);

    while (queues.audioThreadJobs.push ([] {}))
    {
    }

    router.sendMessage ({8016, "missed"});
    drainOnAudioThread();
    EXPECT_TRUE (receiver.received.empty());

    router.sendMessage ({8016, "after"});
    drainOnAudioThread();
    ASSERT_EQ (receiver.received.size(), 1u);
    EXPECT_EQ (receiver.received[0].value, juce::var ("after"));
    queues.audioThreadJobs.takeNumDroppedJobs();
}

TEST_F (CriticalThreadMessageRouterTest, PostsFromTheAudioThreadArriveInOrderOnTheMessageThread)
{
    MessageReceiver receiver;
    const auto id = router.getMessageId ("prepareToPlayData");
    router.addHandler (id, receiver);

    std::thread audio ([this, id]
                       {
        bridge.postFromAudioThread ({ id, 1 });
        bridge.postFromAudioThread ({ id, 2 }); });
    audio.join();
    EXPECT_TRUE (receiver.received.empty());

    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return receiver.received.size() == 2; },
                                            sonaplex::test::waitLimitMs));
    ASSERT_EQ (receiver.received.size(), 2u);
    EXPECT_EQ (receiver.received[0].value, juce::var (1));
    EXPECT_EQ (receiver.received[1].value, juce::var (2));
    EXPECT_EQ (receiver.onMessageThread, (std::vector<bool>{true, true}));
}

TEST_F (CriticalThreadMessageRouterTest, SecondReceiverForAnIdDoublesEveryForward)
{
    AudioReceiver first, second;
    bridge.addHandler (8006, first);
    bridge.addHandler (8006, second);
    EXPECT_EQ (router.getNumRegistrations (8006), 2);

    router.sendMessage ({8006, "x"});
    drainOnAudioThread();
    EXPECT_EQ (first.received.size(), 2u);
    EXPECT_EQ (second.received.size(), 2u);
}

TEST_F (CriticalThreadMessageRouterTest, BridgeLeavesTheRouterWhenDestroyed)
{
    AudioReceiver receiver;
    {
        vesk::CriticalThreadMessageRouter local (router, queues.audioThreadJobs, queues.messageThreadJobs);
        local.addHandler (8018, receiver);
        EXPECT_EQ (router.getNumRegistrations (8018), 1);
    }

    EXPECT_EQ (router.getNumRegistrations (8018), 0);
    router.sendMessage ({8018, {}});
    EXPECT_EQ (queues.audioThreadJobs.getNumQueuedBytes(), 0);
}
