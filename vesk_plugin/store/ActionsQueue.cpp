#include "ActionsQueue.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace vesk
{
ActionsQueue::SharedFlag& ActionsQueue::SharedFlag::getInstance()
{
    // Built on first use, so it exists before every queue; on the heap and never destroyed, so
    // that it outlives every queue, those of instances destroyed while the module's statics go.
    static auto* const flag = new SharedFlag();
    return *flag;
}

void ActionsQueue::SharedFlag::disable() noexcept
{
    ++disableDepth;
}

void ActionsQueue::SharedFlag::enable()
{
    jassert (disableDepth > 0);

    if (disableDepth > 0 && --disableDepth == 0)
        dispatch();
}

void ActionsQueue::SharedFlag::dispatch()
{
    // Newest queue first. A replayed call may destroy queues (its own among them): removal only
    // shifts later entries down, so clamping the index may revisit a queue but never skips one.
    const std::lock_guard<std::recursive_mutex> guard (queuesLock);
    for (int i = (int) queues.size() - 1; i >= 0; i = std::min (i - 1, (int) queues.size() - 1))
        queues[(size_t) i]->runQueuedItems();
}

void ActionsQueue::SharedFlag::addQueue (ActionsQueue* queue)
{
    const std::lock_guard<std::recursive_mutex> guard (queuesLock);
    queues.push_back (queue);
}

void ActionsQueue::SharedFlag::removeQueue (ActionsQueue* queue)
{
    const std::lock_guard<std::recursive_mutex> guard (queuesLock);
    queues.erase (std::remove (queues.begin(), queues.end(), queue), queues.end());
}

ActionsQueue::ActionsQueue()
    : flag (SharedFlag::getInstance())
{
    flag.addQueue (this);
}

ActionsQueue::~ActionsQueue()
{
    *alive = false;
    flag.removeQueue (this);
}

void ActionsQueue::addItem (std::unique_ptr<QueueItemType> item)
{
    items.push_back (std::move (item));
}

void ActionsQueue::runQueuedItems()
{
    const auto stillAlive = alive;

    while (*stillAlive && !items.empty())
    {
        // Off the queue before it runs: the call may append to this queue or destroy it.
        auto item = std::move (items.front());
        items.pop_front();
        item->run();
    }
}

bool ActionsQueue::isOnMessageThread() noexcept
{
    auto* const mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

// A host's thread building an instance must not switch the message thread's calls off, nor
// replay them on itself.
ScopedDeferral::ScopedDeferral()
    : isDeferring (ActionsQueue::isOnMessageThread())
{
    if (isDeferring)
        ActionsQueue::SharedFlag::getInstance().disable();
}

ScopedDeferral::~ScopedDeferral()
{
    if (isDeferring)
        ActionsQueue::SharedFlag::getInstance().enable();
}
} // namespace vesk
