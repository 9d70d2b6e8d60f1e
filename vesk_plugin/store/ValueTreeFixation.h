#pragma once

#include <vesk_plugin/store/Actions.h>
#include <vesk_plugin/store/ValueTreePath.h>

#include <memory>

namespace vesk
{
/** The type of the root that holds the audio thread's copy of the store. Watchers whose path
    starts there never hold back their calls, so audio-thread calls stay on the audio thread. */
const juce::Identifier& getCriticalThreadTreeType();

/** Message thread, before any watcher of the copy exists: ties an audio copy's root to the live
    tree it copies. Watchers of that copy then share one tree listener per path, and the paths
    they watch are created in the live tree (see createWatchedPathsInLiveTree). */
void linkCopyToLiveTree (juce::ValueTree copyRoot, const juce::ValueTree& liveRoot);

/** Message thread: creates in the live tree every path watched in the linked copy, so the next
    copy holds them all and watchers of the copy only ever find their nodes. */
void createWatchedPathsInLiveTree (const juce::ValueTree& copyRoot);

/** Swaps a node for a new tree: appends the tree to the node's parent, removes the node, runs
    the completion callback, then replays every held-back watcher call before returning.
    False, and nothing changes, when the node has no parent or the new tree is invalid. */
bool replaceInParent (juce::ValueTree target, juce::ValueTree newTree, const std::function<void()>& completion = {});

/** A listener fixed on a store path: it resolves the path (creating missing nodes), follows
    it to a new node whenever the node or an ancestor is attached elsewhere or detached, and
    forwards the tree's notifications to five callback lists.

    The thread that owns the tree only (the message thread for the store, the audio thread
    for its copy). In a linked audio copy (see linkCopyToLiveTree), fixations are built and
    destroyed on the message thread or while the audio thread is not notifying; they share one
    listener per path, follow their path by finding only (never creating on the audio thread),
    and building one creates its path in the live tree.
*/
class ValueTreeFixation : private juce::ValueTree::Listener
{
public:
    /** The five callback lists; created in this order, destroyed in reverse. */
    struct Callbacks
    {
        explicit Callbacks (Actions<void()>::Delivery delivery);

        Actions<void (juce::ValueTree, juce::ValueTree)> onChildAdded;
        Actions<void (juce::ValueTree, juce::ValueTree)> onChildRemoved;
        Actions<void (juce::ValueTree)> onChildOrderChanged;
        Actions<void (juce::ValueTree, juce::Identifier)> onPropertyChanged;
        Actions<void()> onParentChanged;
    };

    /** Watches nothing. */
    ValueTreeFixation();

    /** Copies the path and resolves it, creating missing nodes. */
    explicit ValueTreeFixation (const ValueTreePath& path);

    /** Stops listening; held-back calls are dropped. */
    ~ValueTreeFixation() override;

    /** Re-resolves the path, creating missing nodes (but not the target property). */
    void refresh();

    /** Re-resolves the path without creating anything; returns whether the node is valid. */
    bool tryResolve();

    /** A copy of the path. */
    ValueTreePath getPath() const { return path; }

    /** The path's target property (null when none). */
    juce::Identifier getTargetProperty() const { return path.getTargetProperty(); }

    /** The node the path resolved to, or an invalid tree. */
    const juce::ValueTree& getNode() const noexcept { return node; }

    /** The named property of the node; a shared void value when absent or unresolved. */
    const juce::var& getProperty (const juce::Identifier& name) const;

    /** Replaces the node by a new tree (see replaceInParent). */
    bool replaceNode (const juce::ValueTree& newTree, const std::function<void()>& completion = {});

    /** The callback lists, for owners to append to. */
    Callbacks& getCallbacks() noexcept { return callbacks; }

private:
    struct SharedNode;
    friend struct SharedNode;

    void setNode (const juce::ValueTree& newNode);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeParentChanged (juce::ValueTree& tree) override;

    ValueTreePath path;
    juce::ValueTree node;
    bool listening = false;
    Callbacks callbacks;
    std::shared_ptr<SharedNode> shared; // set in a linked copy: the one listener of this path

    JUCE_DECLARE_NON_COPYABLE (ValueTreeFixation)
};
} // namespace vesk
