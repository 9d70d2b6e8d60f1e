#include "StateChangeNews.h"

#include <vesk_plugin/store/Store.h>

namespace vesk
{
namespace
{
    const juce::Identifier currentType ("current");
} // namespace

StateChangeNews::StateChangeNews (Store& storeToWatch, std::function<void()> tell)
    : store (storeToWatch)
    , root (storeToWatch.getRoot())
    , tellHost (std::move (tell))
{
    root.addListener (this);
}

StateChangeNews::~StateChangeNews()
{
    root.removeListener (this);
    cancelPendingUpdate();
}

bool StateChangeNews::isInSavedState (const juce::ValueTree& tree) const
{
    // The root's child on the way up tells the part of the store. A tree that never reaches the
    // root is no part of it.
    auto node = tree;

    while (node.isValid() && node.getParent() != root)
        node = node.getParent();

    return node.isValid() && node.hasType (currentType);
}

void StateChangeNews::noteChange (bool inSavedState)
{
    if (inSavedState && !store.areChangesQuiet())
        triggerAsyncUpdate();
}

void StateChangeNews::handleAsyncUpdate()
{
    ++numTold;

    if (tellHost != nullptr)
        tellHost();

    // After the telling: an LV2 plug-in hands the host the news at the end of the block that sees
    // this count, never before it was told.
    const auto told = toldCount.fetch_add (1, std::memory_order_acq_rel) + 1;

    if (hostHearsAtOnce)
        heardCount.store (told, std::memory_order_release);
}

void StateChangeNews::hostHeardUpTo (uint32_t told) noexcept
{
    // The most told any hearing saw: a block and a save that end in either order keep the later.
    auto heard = heardCount.load (std::memory_order_acquire);

    while (heard != told && told - heard < 0x80000000u && !heardCount.compare_exchange_weak (heard, told, std::memory_order_acq_rel))
    {
    }
}

void StateChangeNews::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    noteChange (isInSavedState (tree));
}

void StateChangeNews::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    // An empty node is how a watcher makes the path it looks at, which says nothing of the
    // state; the values written into it later are news. Where the child now is tells the rest:
    // a new "current" (a preset's swap) is news.
    if (child.getNumProperties() == 0 && child.getNumChildren() == 0)
        return;

    noteChange (isInSavedState (child));
}

void StateChangeNews::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    // The child is detached already, so its place is read from its parent.
    if (parent == root)
        noteChange (child.hasType (currentType));
    else
        noteChange (isInSavedState (parent));
}

void StateChangeNews::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    noteChange (isInSavedState (parent));
}
} // namespace vesk
