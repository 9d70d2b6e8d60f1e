#include "CriticalThreadValueTree.h"

#include <memory>

namespace vesk
{
// One property change on its way to the audio copy and back: the audio thread swaps the new
// value into the copy node and leaves the replaced one here, so a text, object or block the copy
// held is released on the message thread, where the record is deleted.
struct CriticalThreadValueTree::PropertyUpdate
{
    juce::var value;
    juce::Identifier property;
    juce::ValueTree node;
    PropertyUpdate* next = nullptr;
};

// Owns its record until it runs; a job the FIFO destroys unrun deletes the record there.
struct CriticalThreadValueTree::PropertyJob
{
    std::unique_ptr<PropertyUpdate> update;
    CriticalThreadValueTree* owner;

    void operator()() noexcept { owner->applyProperty (update.release()); }
};

namespace
{
    // JUCE gives a node the storage for its list of listening trees when the first one
    // registers, and keeps it after the last one leaves. Registering once here, on the message
    // thread, spares the audio thread that allocation when a watcher moves onto the node.
    void reserveListenerSlots (juce::ValueTree node)
    {
        struct Nothing final : juce::ValueTree::Listener
        {
        } nothing;

        node.addListener (&nothing);
        node.removeListener (&nothing);
    }

    // JUCE's child list grows several slots at a time and shrinks to its size once less than half
    // is used. A swap briefly holds two copies, so storage for exactly two lets it append and
    // remove without reallocating; three children less one leave that, with a placeholder child.
    void reserveTwoChildSlots (juce::ValueTree& root)
    {
        for (int i = 0; i < 3; ++i)
            root.appendChild (juce::ValueTree ("placeholder"), nullptr);

        root.removeChild (2, nullptr);
        root.removeChild (1, nullptr);
    }
} // namespace

CriticalThreadValueTree::CriticalThreadValueTree (const ValueTreePath& livePath, JobFifo& audioThreadJobs)
    : currentCopy (new ValueTreeCopy (juce::ValueTree ("null")))
    , copyRoot (getCriticalThreadTreeType())
    , jobQueue (audioThreadJobs)
    , sourceWatcher (livePath)
{
    // Reading a missing property returns JUCE's shared null var, a static made on first use: its
    // first use must not be an audio-thread watcher's read, which would allocate there.
    juce::ignoreUnused (juce::ValueTree (getCriticalThreadTreeType()).getProperty ("absent"));

    auto& lists = sourceWatcher.getCallbacks();
    lists.onChildAdded.add ([this] (juce::ValueTree, juce::ValueTree)
                            { fullCopyDue = true; });
    lists.onChildRemoved.add ([this] (juce::ValueTree, juce::ValueTree)
                              { fullCopyDue = true; });
    lists.onChildOrderChanged.add ([this] (juce::ValueTree)
                                   { fullCopyDue = true; });
    lists.onParentChanged.add ([this]
                               { fullCopyDue = true; });
    lists.onPropertyChanged.add ([this] (juce::ValueTree node, juce::Identifier property)
                                 { onPropertyChanged (node, property); });

    liveType = sourceWatcher.getNode().getType();
    linkCopyToLiveTree (copyRoot, livePath.getRoot());
    reserveListenerSlots (copyRoot);
    reserveTwoChildSlots (copyRoot);

    // Nothing on the audio thread can reach copyRoot before this returns, so the first copy goes
    // in directly: the audio side never sees copyRoot empty, and its child storage stays as set.
    if (const auto first = prepareFullCopy())
    {
        swapIn (first);
        ++fullCopiesSent;
    }
    else
    {
        copyRoot.removeAllChildren (nullptr);
    }

    startTimer (refreshIntervalMs);
}

CriticalThreadValueTree::~CriticalThreadValueTree()
{
    stopTimer();
    releaseReturnedUpdates();
}

ValueTreePath CriticalThreadValueTree::getRootPath() const
{
    return ValueTreePath (copyRoot, "/" + liveType.toString());
}

void CriticalThreadValueTree::onPropertyChanged (const juce::ValueTree& liveNode, const juce::Identifier& property)
{
    if (fullCopyDue)
        return; // the coming copy carries the change

    for (auto& [live, copy] : nodeMap)
    {
        if (live != liveNode)
            continue;

        // The copy node's property list is only read here: the audio side replaces values in
        // it but never adds or removes properties.
        if (!copy.hasProperty (property))
            break;

        auto update = std::make_unique<PropertyUpdate>();
        update->value = liveNode.getProperty (property);
        update->property = property;
        update->node = copy;

        if (jobQueue.push (PropertyJob{std::move (update), this}))
        {
            ++propertyUpdatesSent;
            return;
        }

        // The FIFO is full: rather than lose the change, send the whole tree at the next tick.
        break;
    }

    fullCopyDue = true;
}

void CriticalThreadValueTree::timerCallback()
{
    refreshNow();
}

void CriticalThreadValueTree::refreshNow()
{
    releaseReturnedUpdates();

    // A copy that did not fit stays due and is tried again at the next tick.
    if (fullCopyDue && makeFullCopy())
        fullCopyDue = false;
}

void CriticalThreadValueTree::releaseReturnedUpdates()
{
    auto* update = returnedUpdates.exchange (nullptr, std::memory_order_acquire);

    while (update != nullptr)
    {
        const std::unique_ptr<PropertyUpdate> released (update);
        update = released->next;
    }
}

int CriticalThreadValueTree::getNumReturnedUpdatesPending() const noexcept
{
    int count = 0;

    for (auto* update = returnedUpdates.load (std::memory_order_acquire); update != nullptr; update = update->next)
        ++count;

    return count;
}

ValueTreeCopy::Ptr CriticalThreadValueTree::prepareFullCopy()
{
    // Nodes that watchers of the copy need exist in every copy, so the audio side only finds.
    createWatchedPathsInLiveTree (copyRoot);

    const auto live = sourceWatcher.getNode();

    if (!live.isValid())
        return nullptr;

    ValueTreeCopy::Ptr copy (new ValueTreeCopy (live));
    nodeMap.clear();
    mapNodes (live, copy->tree);
    liveType = live.getType();
    return copy;
}

bool CriticalThreadValueTree::makeFullCopy()
{
    const auto copy = prepareFullCopy();

    if (copy == nullptr)
        return true;

    struct SwapJob
    {
        ValueTreeCopy::Ptr copy;
        CriticalThreadValueTree* owner;

        void operator()() noexcept { owner->swapIn (copy); }
    };

    if (!jobQueue.push (SwapJob{copy, this}))
        return false;

    ++fullCopiesSent;
    return true;
}

void CriticalThreadValueTree::mapNodes (const juce::ValueTree& live, const juce::ValueTree& copy)
{
    for (int i = 0; i < live.getNumChildren(); ++i)
        mapNodes (live.getChild (i), copy.getChild (i));

    reserveListenerSlots (copy);
    nodeMap.emplace_back (live, copy);
}

void CriticalThreadValueTree::applyProperty (PropertyUpdate* update) noexcept
{
    auto& node = update->node;

    // The value is swapped into place rather than assigned: assigning would destroy the old
    // value here, and copy a binary block. The slot is a non-const value inside the tree; JUCE
    // only hands it out as const.
    if (auto* slot = const_cast<juce::var*> (node.getPropertyPointer (update->property)); slot != nullptr)
    {
        if (!slot->equalsWithSameType (update->value))
        {
            slot->swapWith (update->value);
            node.sendPropertyChangeMessage (update->property);
        }
    }
    else
    {
        // Only when audio-side code removed the property itself; adding it back allocates.
        node.setProperty (update->property, update->value, nullptr);
    }

    // Hand the record back; the message thread takes the whole list at once, so a plain push
    // is safe.
    auto* head = returnedUpdates.load (std::memory_order_relaxed);

    do
        update->next = head;
    while (!returnedUpdates.compare_exchange_weak (head, update, std::memory_order_release, std::memory_order_relaxed));
}

void CriticalThreadValueTree::swapIn (const ValueTreeCopy::Ptr& copy) noexcept
{
    copyRoot.appendChild (copy->tree, nullptr);

    // Each removal tells the watchers inside the old copy that their parent changed; they
    // follow their paths into the new copy at once.
    while (copyRoot.getNumChildren() > 1)
        copyRoot.removeChild (0, nullptr);

    // The previous copy keeps the collector's reference, so it is freed on the message thread.
    currentCopy = copy;
}
} // namespace vesk
