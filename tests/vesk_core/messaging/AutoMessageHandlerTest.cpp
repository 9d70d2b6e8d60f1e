#include <gtest/gtest.h>
#include <vesk_core/messaging/AutoMessageHandler.h>

#include <memory>
#include <vector>

namespace
{
struct AutoMessageHandlerTest : public ::testing::Test
{
    vesk::MessageRouter router;
    std::vector<juce::String> journal;

    vesk::AutoMessageHandler<vesk::MessageRouter>::Callback record (const juce::String& name)
    {
        return [this, name] (const vesk::Msg& message)
        { journal.push_back (name + ":" + message.value.toString()); };
    }
};

// A plain handler that only counts, to stand beside the automatic ones.
struct CountingHandler : public vesk::VeskMessageHandler
{
    void handleMessage (const vesk::Msg&) override { ++count; }
    int count = 0;
};
} // namespace

TEST_F (AutoMessageHandlerTest, RunsOnlyTheCallbackOfTheMessagesAddress)
{
    vesk::AutoMessageHandler<vesk::MessageRouter> handler (router);
    handler.addHandler ("notify/a", record ("A"));
    handler.addHandler ("notify/b", record ("B"));

    router.sendMessage ({router.getMessageId ("notify/b"), 1});
    EXPECT_EQ (journal, (std::vector<juce::String>{"B:1"}));
}

TEST_F (AutoMessageHandlerTest, SameAddressTwiceRunsTheLaterCallbackTwice)
{
    vesk::AutoMessageHandler<vesk::MessageRouter> handler (router);
    handler.addHandler ("notify/refresh_presets", record ("f"));
    handler.addHandler ("notify/refresh_presets", record ("g"));

    router.sendMessage ({router.getMessageId ("notify/refresh_presets"), 0});
    EXPECT_EQ (journal, (std::vector<juce::String>{"g:0", "g:0"}));
    EXPECT_EQ (handler.getCallbacks().size(), 1u);
    EXPECT_EQ (handler.getCallbacks().begin()->first, "**static**notify/refresh_presets");
}

TEST_F (AutoMessageHandlerTest, DestructionRemovesAllRegistrations)
{
    const auto a = router.getMessageId ("notify/a");
    const auto b = router.getMessageId ("notify/b");
    {
        vesk::AutoMessageHandler<vesk::MessageRouter> handler (router);
        handler.addHandler ("notify/a", record ("A"));
        handler.addHandler ("notify/b", record ("B"));
        handler.addHandler (8003, record ("C"));
    }

    router.sendMessage ({a, 1});
    router.sendMessage ({b, 2});
    router.sendMessage ({8003, 3});
    EXPECT_TRUE (journal.empty());
    EXPECT_EQ (router.getNumRegistrations (a) + router.getNumRegistrations (b) + router.getNumRegistrations (8003), 0);
}

TEST_F (AutoMessageHandlerTest, ProxyRemovesItsHandlersAndLeavesDirectOnes)
{
    vesk::MessageRouterProxy proxy (router);
    vesk::AutoMessageHandler<vesk::MessageRouterProxy> first (proxy), second (proxy);
    CountingHandler direct;
    const auto id = router.getMessageId ("notify/notice");

    first.addHandler ("notify/notice", [this] (const vesk::Msg&)
                      { journal.push_back ("first"); });
    second.addHandler ("notify/notice", [this] (const vesk::Msg&)
                       { journal.push_back ("second"); });
    router.addHandler (id, direct);
    EXPECT_EQ (proxy.getNumHandlers(), 2);

    router.sendMessage ({id, {}});
    EXPECT_EQ (journal, (std::vector<juce::String>{"first", "second"}));

    proxy.removeAllHandlers();
    router.sendMessage ({id, {}});
    EXPECT_EQ (journal.size(), 2u);
    EXPECT_EQ (direct.count, 2);
    EXPECT_EQ (proxy.getNumHandlers(), 0);
}

TEST_F (AutoMessageHandlerTest, DestroyedHandlerLeavesTheProxyList)
{
    vesk::MessageRouterProxy proxy (router);
    auto handler = std::make_unique<vesk::AutoMessageHandler<vesk::MessageRouterProxy>> (proxy);
    handler->addHandler (8016, [] (const vesk::Msg&) {});
    handler->addHandler ("notify/x", [] (const vesk::Msg&) {});
    EXPECT_EQ (proxy.getNumHandlers(), 1);

    handler.reset();
    EXPECT_EQ (proxy.getNumHandlers(), 0) << "the proxy must not keep a pointer to a destroyed handler";
    EXPECT_EQ (router.getNumRegistrations (8016), 0);
    proxy.removeAllHandlers(); // touches no freed memory (checked in the sanitizer builds)
}

TEST_F (AutoMessageHandlerTest, HandlerMayOutliveItsProxy)
{
    vesk::AutoMessageHandler<vesk::MessageRouterProxy>* handler = nullptr;
    auto proxy = std::make_unique<vesk::MessageRouterProxy> (router);
    auto owned = std::make_unique<vesk::AutoMessageHandler<vesk::MessageRouterProxy>> (*proxy);
    handler = owned.get();
    handler->addHandler (8001, record ("h"));

    proxy.reset();
    router.sendMessage ({8001, 1});
    owned.reset();
    router.sendMessage ({8001, 2});
    EXPECT_EQ (journal, (std::vector<juce::String>{"h:1"}));
}

TEST_F (AutoMessageHandlerTest, NumericKeyAndTextAddressOfTheSameDigitsShareOneEntry)
{
    vesk::MessageRouterProxy proxy (router);
    vesk::AutoMessageHandler<vesk::MessageRouterProxy> handler (proxy);

    handler.addHandler (8016, record ("byId"));
    ASSERT_EQ (handler.getCallbacks().count ("**static**8016"), 1u);
    EXPECT_EQ (handler.getCallbacks().at ("**static**8016").id, 8016);

    handler.addHandler ("8016", record ("byText"));
    const auto textId = router.getMessageId ("8016");
    EXPECT_NE (textId, 8016);
    EXPECT_EQ (handler.getCallbacks().size(), 1u);
    EXPECT_EQ (handler.getCallbacks().at ("**static**8016").id, textId);

    router.sendMessage ({8016, "ignored"}); // still registered, but finds no entry
    router.sendMessage ({textId, "t"});
    EXPECT_EQ (journal, (std::vector<juce::String>{"byText:t"}));
}

TEST_F (AutoMessageHandlerTest, SharedIdRunsOnlyTheFirstKeyInOrder)
{
    vesk::AutoMessageHandler<vesk::MessageRouter> handler (router);
    const auto id = router.getMessageId ("zeta"); // id 0

    handler.addHandler ("zeta", record ("zeta"));
    handler.addHandler (id, record ("number")); // "**static**0" sorts before "**static**zeta"

    router.sendMessage ({id, 1});
    EXPECT_EQ (journal, (std::vector<juce::String>{"number:1", "number:1"}));
}

TEST_F (AutoMessageHandlerTest, CallbackMayDestroyItsOwnHandler)
{
    auto handler = std::make_unique<vesk::AutoMessageHandler<vesk::MessageRouter>> (router);
    CountingHandler after;
    handler->addHandler ("close", [&handler, this] (const vesk::Msg&)
                         {
        handler.reset();
        journal.push_back ("closed"); });
    router.addHandler (router.getMessageId ("close"), after);

    router.sendMessage ({router.getMessageId ("close"), {}});
    router.sendMessage ({router.getMessageId ("close"), {}});
    EXPECT_EQ (journal, (std::vector<juce::String>{"closed"}));
    EXPECT_EQ (after.count, 2);
}
