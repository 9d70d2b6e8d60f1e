/*
 * Turns the notifications of a path's fixation into plain callbacks, either with one property's
 * value or for a whole subtree. Each watcher hooks its own callback into its fixation's lists, and
 * TreeWatcherList owns the watchers and can fire them all by hand.
 */
#include "TreeWatcherList.h"

namespace vesk
{
PropertyWatcher::PropertyWatcher (const ValueTreePath& path, std::function<void (const juce::var&)> cb)
    : callback (std::move (cb))
    , property (path.getTargetProperty())
    , fixation (path)
{
    fixation.refresh();

    auto& lists = fixation.getCallbacks();
    // The lambdas hold this, so a watcher must stay at one address; the list therefore keeps
    // watchers by unique_ptr.
    lists.onParentChanged.add ([this]
                               { callWithCurrentValue(); });
    lists.onPropertyChanged.add ([this] (juce::ValueTree tree, juce::Identifier changed)
                                 {
                                     // The fixation also hears changes in nodes below its own, so
                                     // a property of the same name on a child must be ruled out
                                     // here.
                                     if (tree == fixation.getNode() && changed == property)
                                         callWithCurrentValue(); });
}

void PropertyWatcher::callWithCurrentValue()
{
    // Read at call time, so a call held back during a swap reports the value found after it.
    callback (fixation.getProperty (property));
}

TreeWatcher::TreeWatcher (const ValueTreePath& path, std::function<void()> cb)
    : callback (std::move (cb))
    , fixation (path)
{
    fixation.refresh();

    auto& lists = fixation.getCallbacks();
    lists.onChildAdded.add ([this] (juce::ValueTree, juce::ValueTree)
                            { call(); });
    lists.onChildRemoved.add ([this] (juce::ValueTree, juce::ValueTree)
                              { call(); });
    lists.onChildOrderChanged.add ([this] (juce::ValueTree)
                                   { call(); });
    lists.onParentChanged.add ([this]
                               { call(); });
    // The fixation has already dropped other properties if the path names a target; without one,
    // every property change in the subtree arrives here.
    lists.onPropertyChanged.add ([this] (juce::ValueTree, juce::Identifier)
                                 { call(); });
}

bool TreeWatcherList::add (const ValueTreePath& path, std::function<void (const juce::var&)> callback)
{
    auto watcher = std::make_unique<PropertyWatcher> (path, std::move (callback));

    // Building the watcher already tried to create the path; tryResolve only looks it up again. On
    // failure the local watcher is destroyed, which ends its listening.
    if (!watcher->getFixation().getNode().isValid() && !watcher->getFixation().tryResolve())
        return false;

    propertyWatchers.push_back (std::move (watcher));
    return true;
}

bool TreeWatcherList::addTreeWatcher (const ValueTreePath& path, std::function<void()> callback)
{
    auto watcher = std::make_unique<TreeWatcher> (path, std::move (callback));

    if (!watcher->getFixation().getNode().isValid() && !watcher->getFixation().tryResolve())
        return false;

    treeWatchers.push_back (std::move (watcher));
    return true;
}

void TreeWatcherList::runChangeActions()
{
    // A callback must not add to or clear this list, as that would invalidate the loop's
    // iterators.
    for (auto& w : treeWatchers)
        w->call();

    for (auto& w : propertyWatchers)
        w->callWithCurrentValue();
}

void TreeWatcherList::clear()
{
    propertyWatchers.clear();
    treeWatchers.clear();
}

juce::var readProperty (const juce::ValueTree& tree, const juce::String& name)
{
    // The name is checked first because a juce::Identifier must not be made from an empty string.
    if (!tree.isValid() || name.isEmpty())
        return {};

    return tree.getProperty (juce::Identifier (name));
}

void writeProperty (juce::ValueTree tree, const juce::String& name, const juce::var& value)
{
    if (tree.isValid() && name.isNotEmpty())
        tree.setProperty (juce::Identifier (name), value, nullptr);
}

void runChangeActions (TreeWatcherList& list)
{
    list.runChangeActions();
}
} // namespace vesk
