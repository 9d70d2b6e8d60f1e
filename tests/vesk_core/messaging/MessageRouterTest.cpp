#include <gtest/gtest.h>
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/VeskMessageHandler.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace
{
// Appends its name to a shared journal for every message and request, then runs an optional action.
class RecordingHandler : public vesk::VeskMessageHandler
{
public:
    RecordingHandler (std::vector<juce::String>& journalToUse, juce::String nameToUse)
        : journal (journalToUse)
        , name (std::move (nameToUse))
    {
    }

    void handleMessage (const vesk::Msg& message) override
    {
        journal.push_back (name + ":" + message.value.toString());

        if (onMessage)
            onMessage (message);
    }

    void handleRequest (const vesk::Msg& request, void* data) override
    {
        journal.push_back (name + "?" + request.value.toString());

        if (data != nullptr)
            *static_cast<int*> (data) += 1;
    }

    std::function<void (const vesk::Msg&)> onMessage;

private:
    std::vector<juce::String>& journal;
    juce::String name;
};

struct MessageRouterTest : public ::testing::Test
{
    vesk::MessageRouter router;
    std::vector<juce::String> journal;
};
} // namespace

TEST_F (MessageRouterTest, TextsTakeIdsInOrderOfFirstUseAndKeepThem)
{
    EXPECT_EQ (router.getMessageId ("notify/error"), 0);
    EXPECT_EQ (router.getMessageId ("notify/refresh_presets"), 1);
    EXPECT_EQ (router.getMessageId ("notify/error"), 0);
    EXPECT_EQ (router.getMessageId ("Notify/Error"), 2);
    EXPECT_EQ (router.getMessageId (""), 3);
    EXPECT_EQ (router.getMessageId ("toggleOsc"), 4);
}

TEST_F (MessageRouterTest, SendingToAnIdWithoutHandlersCreatesItsList)
{
    EXPECT_FALSE (router.hasHandlerList (42));
    router.sendMessage ({42, "x"});
    EXPECT_TRUE (router.hasHandlerList (42));
    EXPECT_FALSE (router.hasHandlerList (43));

    RecordingHandler handler (journal, "h");
    router.addHandler (44, handler);
    router.removeHandler (handler);
    EXPECT_TRUE (router.hasHandlerList (44)) << "lists stay when they become empty";
    EXPECT_TRUE (journal.empty());
}

TEST_F (MessageRouterTest, HandlerAddedTwiceHearsTwiceAndOneRemovalTakesBoth)
{
    RecordingHandler handler (journal, "h");
    router.addHandler (1, handler);
    router.addHandler (1, handler);

    router.sendMessage ({1, "a"});
    EXPECT_EQ (journal, (std::vector<juce::String>{"h:a", "h:a"}));

    router.removeHandler (handler);
    router.sendMessage ({1, "b"});
    EXPECT_EQ (journal.size(), 2u);
    EXPECT_EQ (router.getNumRegistrations (1), 0);
}

TEST_F (MessageRouterTest, RemovalTakesEveryIdAndKeepsOthersInOrder)
{
    RecordingHandler first (journal, "first"), middle (journal, "middle"), last (journal, "last");

    for (const auto id : {3, 5})
    {
        router.addHandler (id, first);
        router.addHandler (id, middle);
        router.addHandler (id, last);
    }

    router.removeHandler (middle);
    router.sendMessage ({3, 3});
    router.sendMessage ({5, 5});

    EXPECT_EQ (journal, (std::vector<juce::String>{"first:3", "last:3", "first:5", "last:5"}));

    RecordingHandler stranger (journal, "stranger");
    router.removeHandler (stranger); // not registered: nothing happens
    EXPECT_EQ (router.getNumRegistrations (3), 2);
}

TEST_F (MessageRouterTest, UnansweredRequestLeavesDataUntouched)
{
    RecordingHandler handler (journal, "h");
    router.addHandler (9000, handler);

    int data = 17;
    router.sendRequest ({9003, {}}, &data);
    EXPECT_EQ (data, 17);

    router.sendRequest ({9000, "q"}, &data);
    EXPECT_EQ (data, 18);
    EXPECT_EQ (journal, (std::vector<juce::String>{"h?q"}));
}

TEST_F (MessageRouterTest, NestedDeliveryCompletesBeforeTheOuterOneContinues)
{
    RecordingHandler a1 (journal, "a1"), a2 (journal, "a2"), b1 (journal, "b1"), b2 (journal, "b2");
    router.addHandler (1, a1);
    router.addHandler (1, a2);
    router.addHandler (2, b1);
    router.addHandler (2, b2);
    a1.onMessage = [this] (const vesk::Msg&)
    { router.sendMessage ({2, "inner"}); };

    router.sendMessage ({1, "outer"});

    EXPECT_EQ (journal, (std::vector<juce::String>{"a1:outer", "b1:inner", "b2:inner", "a2:outer"}));
}

TEST_F (MessageRouterTest, HandlerRemovedDuringDeliveryIsNotCalledAgain)
{
    // Each row: which handler of [h0, h1, h2] removes which, and who is called for two messages.
    struct Case
    {
        int remover;
        int removed;
        std::vector<juce::String> expected;
    };

    const std::vector<Case> cases{
        {0, 0, {"h0:1", "h1:1", "h2:1", "h1:2", "h2:2"}}, // itself
        {0, 1, {"h0:1", "h2:1", "h0:2", "h2:2"}},         // a later handler
        {2, 0, {"h0:1", "h1:1", "h2:1", "h1:2", "h2:2"}}, // an earlier handler
        {1, 2, {"h0:1", "h1:1", "h0:2", "h1:2"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("remover " + std::to_string (c.remover) + ", removed " + std::to_string (c.removed));
        vesk::MessageRouter localRouter;
        std::vector<juce::String> localJournal;
        std::vector<std::unique_ptr<RecordingHandler>> handlers;

        for (int i = 0; i < 3; ++i)
        {
            handlers.push_back (std::make_unique<RecordingHandler> (localJournal, "h" + juce::String (i)));
            localRouter.addHandler (7, *handlers.back());
        }

        auto* const removed = handlers[(size_t) c.removed].get();
        handlers[(size_t) c.remover]->onMessage = [&localRouter, removed] (const vesk::Msg& message)
        {
            if (message.value == juce::var (1))
                localRouter.removeHandler (*removed);
        };

        localRouter.sendMessage ({7, 1});
        localRouter.sendMessage ({7, 2});
        EXPECT_EQ (localJournal, c.expected);
        EXPECT_EQ (localRouter.getNumRegistrations (7), 2);
    }
}

TEST_F (MessageRouterTest, HandlerDestroyedDuringDeliveryIsNeverTouched)
{
    auto victim = std::make_unique<RecordingHandler> (journal, "victim");
    RecordingHandler killer (journal, "killer");
    router.addHandler (1, killer);
    router.addHandler (1, *victim);
    router.addHandler (2, *victim);
    killer.onMessage = [&victim] (const vesk::Msg&)
    { victim.reset(); };

    router.sendMessage ({1, "a"}); // the sanitizer build catches any touch of the freed handler
    router.sendMessage ({2, "b"});

    EXPECT_EQ (journal, (std::vector<juce::String>{"killer:a"}));
    EXPECT_EQ (router.getNumRegistrations (1), 1);
    EXPECT_EQ (router.getNumRegistrations (2), 0);
}

TEST_F (MessageRouterTest, HandlerDestroyingItselfDuringDeliveryIsSafe)
{
    auto* const self = new RecordingHandler (journal, "self");
    RecordingHandler after (journal, "after");
    router.addHandler (1, *self);
    router.addHandler (1, after);
    self->onMessage = [self] (const vesk::Msg&)
    { delete self; };

    router.sendMessage ({1, "a"});
    router.sendMessage ({1, "b"});

    EXPECT_EQ (journal, (std::vector<juce::String>{"self:a", "after:a", "after:b"}));
}

TEST_F (MessageRouterTest, RegistrationsDuringDeliveryWork)
{
    RecordingHandler registrar (journal, "registrar"), other (journal, "other"), late (journal, "late");
    router.addHandler (1, registrar);
    router.addHandler (2, other);

    registrar.onMessage = [this, &other, &late] (const vesk::Msg& message)
    {
        if (message.value == juce::var ("first"))
        {
            // Other ids, including ones whose lists are created now, and one more for this id.
            for (int id = 100; id < 140; ++id)
                router.addHandler (id, other);

            router.removeHandler (other);
            router.addHandler (3, other);
            router.addHandler (1, late);
        }
    };

    router.sendMessage ({1, "first"});
    EXPECT_EQ (journal, (std::vector<juce::String>{"registrar:first"})) << "a handler added meanwhile hears the next message";

    router.sendMessage ({1, "second"});
    router.sendMessage ({2, "x"});
    router.sendMessage ({3, "y"});
    EXPECT_EQ (journal,
               (std::vector<juce::String>{"registrar:first", "registrar:second", "late:second", "other:y"}));
}

TEST_F (MessageRouterTest, HandlerOutlivingItsRouterIsSafe)
{
    // The gone router's bytes are overwritten at once: a handler still pointing at it would
    // crash when it leaves its routers, instead of quietly reading freed memory.
    alignas (vesk::MessageRouter) unsigned char storage[sizeof (vesk::MessageRouter)];
    auto* const gone = new (storage) vesk::MessageRouter();

    {
        RecordingHandler handler (journal, "h");
        gone->addHandler (1, handler);
        router.addHandler (1, handler);

        gone->~MessageRouter();
        std::memset (storage, 0xa5, sizeof (storage));

        // Still registered with the router that lives, exactly once.
        router.sendMessage ({1, "after"});
        EXPECT_EQ (journal, (std::vector<juce::String>{"h:after"}));
        EXPECT_EQ (router.getNumRegistrations (1), 1);
    }

    // Its destructor left the living router, and touched only that one.
    EXPECT_EQ (router.getNumRegistrations (1), 0);
    router.sendMessage ({1, "later"});
    EXPECT_EQ (journal.size(), 1u);
}

TEST_F (MessageRouterTest, RemoveAllHandlersKeepsListsAndSilencesEveryone)
{
    RecordingHandler a (journal, "a"), b (journal, "b");
    router.addHandler (1, a);
    router.addHandler (2, b);
    router.addHandler (2, a);

    router.removeAllHandlers();
    router.sendMessage ({1, "x"});
    router.sendMessage ({2, "y"});

    EXPECT_TRUE (journal.empty());
    EXPECT_TRUE (router.hasHandlerList (1));
    EXPECT_TRUE (router.hasHandlerList (2));
}
