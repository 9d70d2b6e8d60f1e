/*
 * Checks when an Actions list runs its callbacks: at once, or held back while a ScopedDeferral
 * lives on the message thread and replayed when the outermost one ends. Callbacks record values,
 * counts or thread ids in locals, which the tests compare inside and after the deferral's block.
 * The last two tests drive the same lists through ValueTreeFixation, where property changes make
 * the calls and a callback may destroy its watcher or change the tree again.
 */
#include <vesk_plugin/store/Actions.h>
#include <vesk_plugin/store/ValueTreeFixation.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace
{
using vesk::Actions;
using vesk::ScopedDeferral;

TEST (Actions, CallsAtOnceWhileTheFlagIsOn)
{
    Actions<void (int)> list;
    std::vector<int> seen;
    list.add ([&] (int v)
              { seen.push_back (v); });
    // The factor of ten tells the two callbacks apart, so {3, 30} also proves that they run in the
    // order they were added.
    list.add ([&] (int v)
              { seen.push_back (v * 10); });

    list.call (3);
    EXPECT_EQ (seen, (std::vector<int>{3, 30}));
}

TEST (Actions, HeldBackCallsReplayInOrderWithTheirArguments)
{
    Actions<void (int)> list;
    std::vector<int> seen;
    list.add ([&] (int v)
              { seen.push_back (v); });

    {
        const ScopedDeferral deferral;
        list.call (1);
        list.call (2);
        list.call (3);
        EXPECT_TRUE (seen.empty());
    }

    EXPECT_EQ (seen, (std::vector<int>{1, 2, 3}));
}

// The second list is both built and called later, yet its call is expected first. Order is kept
// within one list but reversed between these two.
TEST (Actions, NewestListReplaysFirst)
{
    std::vector<int> order;
    Actions<void()> first;
    Actions<void()> second;
    first.add ([&]
               { order.push_back (1); });
    second.add ([&]
                { order.push_back (2); });

    {
        const ScopedDeferral deferral;
        first.call();
        second.call();
    }

    EXPECT_EQ (order, (std::vector<int>{2, 1}));
}

TEST (Actions, NestedDeferralsReplayOnlyAtTheOutermostEnd)
{
    Actions<void()> list;
    int calls = 0;
    list.add ([&]
              { ++calls; });

    {
        const ScopedDeferral outer;
        {
            const ScopedDeferral inner;
            list.call();
        }
        EXPECT_EQ (calls, 0);
    }

    EXPECT_EQ (calls, 1);
}

TEST (Actions, DestroyedListDropsItsHeldBackCalls)
{
    int calls = 0;
    {
        const ScopedDeferral deferral;
        // Declared after the deferral, so it is destroyed before it. When the deferral ends, the
        // list that held the call is already gone.
        Actions<void()> list;
        list.add ([&]
                  { ++calls; });
        list.call();
    }
    EXPECT_EQ (calls, 0);
}

TEST (Actions, ImmediateListNeverHoldsBack)
{
    Actions<void()> list (Actions<void()>::Delivery::immediate);
    int calls = 0;
    list.add ([&]
              { ++calls; });

    const ScopedDeferral deferral;
    list.call();
    // Checked while the deferral is still alive, so a replay cannot account for the count.
    EXPECT_EQ (calls, 1);
}

TEST (Actions, CallsOffTheMessageThreadRunOnTheCallingThread)
{
    Actions<void()> list;
    std::thread::id ranOn;
    list.add ([&]
              { ranOn = std::this_thread::get_id(); });

    const ScopedDeferral deferral;
    std::thread other ([&]
                       { list.call(); });
    // Taken before the join, because a joined thread object no longer has the id of its thread.
    const auto otherId = other.get_id();
    other.join();
    EXPECT_EQ (ranOn, otherId);
}

// A host builds an instance on a thread of its own: a deferral there must neither hold back the
// message thread's calls nor replay them on the host's thread.
TEST (Actions, ADeferralOffTheMessageThreadHoldsBackNothingOfTheMessageThreads)
{
    Actions<void()> list;
    std::vector<std::thread::id> ranOn;
    list.add ([&]
              { ranOn.push_back (std::this_thread::get_id()); });

    // The two promises fix the order: the other thread's deferral exists before the call here, and
    // it ends only after the first check. That check must not leave the test early, or the other
    // thread would wait for ever.
    std::promise<void> deferring, called;
    std::thread other ([&]
                       {
                           const ScopedDeferral deferral;
                           deferring.set_value();
                           called.get_future().wait(); });
    deferring.get_future().wait();
    list.call();
    EXPECT_EQ (ranOn, std::vector<std::thread::id>{std::this_thread::get_id()}) << "the call ran at once, here";
    called.set_value();
    other.join();
    EXPECT_EQ (ranOn.size(), 1u) << "and was not replayed when the other thread's deferral ended";
}

// Three changes are held back, but the first replayed callback destroys the watcher and its list
// with it. The other two calls are dropped, so the count stops at 1.
TEST (Actions, ReplayedCallbackMayDestroyItsOwnWatcher)
{
    juce::ValueTree root ("store");
    auto watcher = std::make_unique<vesk::ValueTreeFixation> (vesk::ValueTreePath (root, "/current/x"));
    int calls = 0;

    watcher->getCallbacks().onPropertyChanged.add ([&] (juce::ValueTree, juce::Identifier)
                                                   {
                                                       ++calls;
                                                       watcher.reset(); });

    // The store starts empty; these nodes exist because building the watcher made the nodes of its
    // path.
    auto x = root.getChildWithName ("current").getChildWithName ("x");

    {
        const ScopedDeferral deferral;
        x.setProperty ("a", 1, nullptr);
        x.setProperty ("b", 2, nullptr);
        x.setProperty ("c", 3, nullptr);
    }

    EXPECT_EQ (calls, 1);
    EXPECT_EQ (watcher, nullptr);
}

TEST (Actions, CallbackChangingTheTreeDuringReplayRunsAtOnce)
{
    juce::ValueTree root ("store");
    vesk::ValueTreeFixation watcher (vesk::ValueTreePath (root, "/current"));
    std::vector<juce::String> seen;

    watcher.getCallbacks().onPropertyChanged.add ([&] (juce::ValueTree tree, juce::Identifier property)
                                                  {
                                                      seen.push_back (property.toString());

                                                      // Only "first" sets another property, so the nested
                                                      // call for "second" ends the chain. The name is
                                                      // recorded before the change, since the nested call
                                                      // runs inside setProperty and would otherwise be
                                                      // recorded ahead of it.
                                                      if (property == juce::Identifier ("first"))
                                                          tree.setProperty ("second", 1, nullptr); });

    {
        const ScopedDeferral deferral;
        auto node = watcher.getNode();
        node.setProperty ("first", 1, nullptr);
        EXPECT_TRUE (seen.empty());
    }

    EXPECT_EQ (seen, (std::vector<juce::String>{"first", "second"}));
}
} // namespace
