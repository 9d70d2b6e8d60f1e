#pragma once

#include <vesk_plugin/store/ValueTreeFixation.h>

#include <memory>
#include <vector>

namespace vesk
{
/** Reports one property of a watched node: on a change of that property of the node itself and
    after the node's path was followed to a new node. */
class PropertyWatcher
{
public:
    /** Fixes on the path; nothing is called at construction. */
    PropertyWatcher (const ValueTreePath& path, std::function<void (const juce::var&)> callback);

    /** Calls the callback with the property's current value (void when absent). */
    void callWithCurrentValue();

    /** The fixation the watcher is built on. */
    ValueTreeFixation& getFixation() noexcept { return fixation; }

private:
    std::function<void (const juce::var&)> callback;
    juce::Identifier property;
    ValueTreeFixation fixation;

    JUCE_DECLARE_NON_COPYABLE (PropertyWatcher)
};

/** Reports any change of a watched subtree (filtered by the path's target property). */
class TreeWatcher
{
public:
    /** Fixes on the path; nothing is called at construction. */
    TreeWatcher (const ValueTreePath& path, std::function<void()> callback);

    /** Calls the callback. */
    void call() { callback(); }

    /** The fixation the watcher is built on. */
    ValueTreeFixation& getFixation() noexcept { return fixation; }

private:
    std::function<void()> callback;
    ValueTreeFixation fixation;

    JUCE_DECLARE_NON_COPYABLE (TreeWatcher)
};

/** The property and tree watchers of one owner, destroyed with it. */
class TreeWatcherList
{
public:
    TreeWatcherList() = default;

    /** Adds a property watcher; false (and nothing added) when the path resolves to no node. */
    bool add (const ValueTreePath& path, std::function<void (const juce::var&)> callback);

    /** Adds a tree watcher; false (and nothing added) when the path resolves to no node. */
    bool addTreeWatcher (const ValueTreePath& path, std::function<void()> callback);

    /** Calls every tree watcher, then every property watcher with its current value. */
    void runChangeActions();

    /** Removes every watcher. */
    void clear();

    /** The number of property watchers. */
    int getNumPropertyWatchers() const noexcept { return (int) propertyWatchers.size(); }

    /** The number of tree watchers. */
    int getNumTreeWatchers() const noexcept { return (int) treeWatchers.size(); }

private:
    std::vector<std::unique_ptr<PropertyWatcher>> propertyWatchers;
    std::vector<std::unique_ptr<TreeWatcher>> treeWatchers;

    JUCE_DECLARE_NON_COPYABLE (TreeWatcherList)
};

/** The named property of a tree; void when the tree is invalid or lacks it. */
juce::var readProperty (const juce::ValueTree& tree, const juce::String& name);

/** Sets the named property (no undo manager); nothing when the tree is invalid or the name empty. */
void writeProperty (juce::ValueTree tree, const juce::String& name, const juce::var& value);

/** Runs the change actions of a list (tree watchers first, then property watchers). */
void runChangeActions (TreeWatcherList& list);
} // namespace vesk
