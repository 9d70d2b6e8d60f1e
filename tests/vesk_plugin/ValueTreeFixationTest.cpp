/*
 * Checks that watchers attached to a path in a juce::ValueTree store keep working when a node on
 * that path is swapped for another. A ValueTreeFixation resolves its path, creating missing nodes,
 * and reports changes through callbacks; a TreeWatcherList takes the same kind of path and hands
 * property values to functions. The swap tests usually hold one fixation on current to do the
 * replacing, while a second watcher deeper down must move to the new subtree. The last test covers
 * reading and writing properties on invalid trees.
 */
#include <vesk_plugin/store/TreeWatcherList.h>

#include <gtest/gtest.h>

namespace
{
using vesk::ValueTreeFixation;
using vesk::ValueTreePath;

// Leaves current empty, so any deeper path in a test has to be created by whatever watches it.
juce::ValueTree makeStore()
{
    juce::ValueTree root ("store");
    root.appendChild (juce::ValueTree ("current"), nullptr);
    return root;
}

// Builds a current/a/b branch with no parent, as a ValueTree can't be added to a second one.
// Without b, value goes unused and a stays empty.
juce::ValueTree makeCurrent (int value, bool withB = true)
{
    juce::ValueTree current ("current");
    juce::ValueTree a ("a");
    current.appendChild (a, nullptr);

    if (withB)
    {
        juce::ValueTree b ("b");
        b.setProperty ("value", value, nullptr);
        a.appendChild (b, nullptr);
    }

    return current;
}

TEST (ValueTreeFixation, WatchingCreatesThePathWithoutCallingBack)
{
    auto root = makeStore();
    int calls = 0;
    ValueTreeFixation f (ValueTreePath (root, "/current/a/b"));
    f.getCallbacks().onChildAdded.add ([&] (juce::ValueTree, juce::ValueTree)
                                       { ++calls; });

    EXPECT_TRUE (f.getNode().isValid());
    // Two steps up from b pass a and must arrive at the existing current, not at a duplicate.
    EXPECT_EQ (f.getNode().getParent().getParent(), root.getChildWithName ("current"));
    EXPECT_EQ (calls, 0);
}

TEST (ValueTreeFixation, FollowsASwapAndCallsBackOnlyAfterIt)
{
    auto root = makeStore();
    ValueTreeFixation current (ValueTreePath (root, "/current"));
    ValueTreeFixation b (ValueTreePath (root, "/current/a/b[value]"));

    juce::var seenDuringCallback;
    bool swapComplete = false;
    int parentCalls = 0;
    b.getCallbacks().onParentChanged.add ([&]
                                          {
                                              ++parentCalls;
                                              // In the middle of a swap the path may lead nowhere.
                                              // The flag is set by the function given to
                                              // replaceNode, so this proves that function runs
                                              // before the parent callbacks.
                                              EXPECT_TRUE (swapComplete);
                                              // Read inside the callback on purpose: the fixation
                                              // must already point into the new subtree and give
                                              // 42.
                                              seenDuringCallback = b.getProperty ("value"); });

    const auto replacement = makeCurrent (42);
    ASSERT_TRUE (current.replaceNode (replacement, [&]
                                      { swapComplete = true; }));

    EXPECT_EQ (parentCalls, 1);
    EXPECT_EQ ((int) seenDuringCallback, 42);
    EXPECT_EQ (current.getNode(), replacement);
    EXPECT_EQ (b.getNode().getParent().getParent(), replacement);
    // The replacement takes the old node's place and is not added beside it.
    EXPECT_EQ (root.getNumChildren(), 1);
}

TEST (ValueTreeFixation, RecreatesItsPathWhenTheReplacementLacksIt)
{
    auto root = makeStore();
    ValueTreeFixation current (ValueTreePath (root, "/current"));
    ValueTreeFixation b (ValueTreePath (root, "/current/a/b"));

    // Has a but not b, so the fixation must add b to the replacement itself.
    const auto replacement = makeCurrent (0, false);
    current.replaceNode (replacement);

    EXPECT_TRUE (b.getNode().isValid());
    EXPECT_EQ (b.getNode().getParent().getParent(), replacement);
}

TEST (ValueTreeFixation, ReplaceWithoutParentChangesNothing)
{
    juce::ValueTree orphan ("current");
    int calls = 0;
    // Without a parent there is no place to put the new node, so the call returns false and the
    // completion function doesn't run.
    EXPECT_FALSE (vesk::replaceInParent (orphan, juce::ValueTree ("current"), [&]
                                         { ++calls; }));
    EXPECT_EQ (calls, 0);
}

TEST (ValueTreeFixation, TargetPropertyFiltersPropertyCalls)
{
    auto root = makeStore();
    ValueTreeFixation x (ValueTreePath (root, "/current/x[value]"));
    std::vector<std::pair<juce::ValueTree, juce::String>> calls;
    x.getCallbacks().onPropertyChanged.add ([&] (juce::ValueTree t, juce::Identifier p)
                                            { calls.emplace_back (t, p.toString()); });

    auto node = x.getNode();
    juce::ValueTree child ("child");
    node.appendChild (child, nullptr);

    node.setProperty ("value", 1, nullptr);
    node.setProperty ("other", 1, nullptr);
    // The filter goes by property name, not by node: a change to value on a child is reported as
    // well, while other on the node itself is dropped.
    child.setProperty ("value", 2, nullptr);

    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[0].first, node);
    EXPECT_EQ (calls[1].first, child);
}

TEST (PropertyWatcher, ReportsOwnPropertyAndSwapsButNotChildren)
{
    auto root = makeStore();
    ValueTreeFixation current (ValueTreePath (root, "/current"));
    vesk::TreeWatcherList list;
    std::vector<juce::var> seen;
    ASSERT_TRUE (list.add (ValueTreePath (root, "/current/a/b[value]"), [&] (const juce::var& v)
                           { seen.push_back (v); }));

    // These nodes exist because adding the watcher created them.
    auto b = current.getNode().getChildWithName ("a").getChildWithName ("b");
    b.setProperty ("value", 5, nullptr);
    b.setProperty ("other", 6, nullptr);
    juce::ValueTree child ("c");
    b.appendChild (child, nullptr);
    // Unlike a fixation's property callback, this watcher must ignore the same property on a
    // child, so 7 never shows up in seen.
    child.setProperty ("value", 7, nullptr);

    current.replaceNode (makeCurrent (9));
    // The path is missing from this replacement, so the watcher reports void, not the previous 9.
    current.replaceNode (makeCurrent (0, false));

    ASSERT_EQ (seen.size(), 3u);
    EXPECT_EQ ((int) seen[0], 5);
    EXPECT_EQ ((int) seen[1], 9);
    EXPECT_TRUE (seen[2].isVoid());
}

TEST (TreeWatcherList, RunChangeActionsCallsTreeWatchersFirst)
{
    auto root = makeStore();
    root.getChildWithName ("current").setProperty ("p", "v", nullptr);
    vesk::TreeWatcherList list;
    std::vector<juce::String> order;

    list.add (ValueTreePath (root, "/current[p]"), [&] (const juce::var& v)
              { order.push_back ("first " + v.toString()); });
    list.addTreeWatcher (ValueTreePath (root, "/current"), [&]
                         { order.push_back ("tree"); });
    list.add (ValueTreePath (root, "/current[q]"), [&] (const juce::var& v)
              { order.push_back ("second " + v.toString()); });

    // Tree watchers run first even though this one was added second; property watchers then follow
    // in the order they were added. Property q doesn't exist, so its void turns into an empty
    // string after "second ".
    list.runChangeActions();
    EXPECT_EQ (order, (std::vector<juce::String>{"tree", "first v", "second "}));
}

TEST (TreeWatcherList, RefusesAPathThatResolvesToNothing)
{
    auto root = makeStore();
    vesk::TreeWatcherList list;
    EXPECT_FALSE (list.add (ValueTreePath (root, "/current/{3}[value]"), [] (const juce::var&) {}));
    EXPECT_FALSE (list.addTreeWatcher (ValueTreePath (root, "/current/[value]"), [] {}));
    // A refused path must leave no entry behind in either list.
    EXPECT_EQ (list.getNumPropertyWatchers() + list.getNumTreeWatchers(), 0);
}

TEST (PropertyAccess, InvalidTreesReadVoidAndIgnoreWrites)
{
    EXPECT_TRUE (vesk::readProperty (juce::ValueTree(), "x").isVoid());
    // Has no expectation of its own: the call just has to return without harm.
    vesk::writeProperty (juce::ValueTree(), "x", 1);

    juce::ValueTree t ("t");
    int notified = 0;
    struct Counter : juce::ValueTree::Listener
    {
        int& n;
        explicit Counter (int& c)
            : n (c)
        {
        }
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++n; }
    } counter (notified);
    t.addListener (&counter);

    vesk::writeProperty (t, "x", 3);
    EXPECT_EQ ((int) vesk::readProperty (t, "x"), 3);
    EXPECT_EQ (notified, 1);
    // The tree keeps a plain pointer to its listener, and counter is destroyed before t, so it has
    // to be detached first.
    t.removeListener (&counter);
}
} // namespace
