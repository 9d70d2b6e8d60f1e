#include "CriticalThreadValueTree.h"

namespace vesk
{
CriticalThreadValueTree::CriticalThreadValueTree (const ValueTreePath& livePath, JobFifo& audioThreadJobs)
    : currentCopy (new ValueTreeCopy (juce::ValueTree ("null")))
    , copyRoot (getCriticalThreadTreeType())
    , jobQueue (audioThreadJobs)
    , sourceWatcher (livePath)
{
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
    fullCopyDue = !makeFullCopy();
    startTimer (refreshIntervalMs);
}

CriticalThreadValueTree::~CriticalThreadValueTree()
{
    stopTimer();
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

        if (!copy.hasProperty (property))
            break;

        struct Job
        {
            juce::var value;
            juce::Identifier property;
            juce::ValueTree node;
            CriticalThreadValueTree* owner;

            void operator()() noexcept { owner->applyProperty (node, property, value); }
        };

        if (jobQueue.push (Job{liveNode.getProperty (property), property, copy, this}))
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
    // A copy that did not fit stays due and is tried again at the next tick.
    if (fullCopyDue && makeFullCopy())
        fullCopyDue = false;
}

bool CriticalThreadValueTree::makeFullCopy()
{
    const auto live = sourceWatcher.getNode();

    if (!live.isValid())
        return true;

    ValueTreeCopy::Ptr copy (new ValueTreeCopy (live));
    nodeMap.clear();
    mapNodes (live, copy->tree);
    liveType = live.getType();

    struct Job
    {
        ValueTreeCopy::Ptr copy;
        CriticalThreadValueTree* owner;

        void operator()() noexcept { owner->swapIn (copy); }
    };

    if (!jobQueue.push (Job{copy, this}))
        return false;

    ++fullCopiesSent;
    return true;
}

void CriticalThreadValueTree::mapNodes (const juce::ValueTree& live, const juce::ValueTree& copy)
{
    for (int i = 0; i < live.getNumChildren(); ++i)
        mapNodes (live.getChild (i), copy.getChild (i));

    nodeMap.emplace_back (live, copy);
}

void CriticalThreadValueTree::applyProperty (juce::ValueTree& copyNode, const juce::Identifier& property, const juce::var& value) noexcept
{
    copyNode.setProperty (property, value, nullptr);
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
