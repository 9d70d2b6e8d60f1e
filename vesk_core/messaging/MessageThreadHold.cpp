#include "MessageThreadHold.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace vesk::MessageThreadHold
{
namespace
{
std::atomic<bool> locksAreCounted{false};

// Plain, so that a host's thread that ends leaves nothing for the module to run at its end.
thread_local int locksHeldHere = 0;
} // namespace

bool isHeldHere() noexcept
{
    auto* const messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr)
        return false;
    if (messageManager->isThisTheMessageThread())
        return true;
    if (locksAreCounted.load (std::memory_order_acquire))
        return locksHeldHere > 0;
    // The stand-alone program's message thread never moves, so JUCE's answer is safe there.
    return messageManager->currentThreadHasLockedMessageManager();
}

void noteLocksAreCounted() noexcept
{
    locksAreCounted.store (true, std::memory_order_release);
}

void noteLockTaken() noexcept
{
    ++locksHeldHere;
}

void noteLockLetGo() noexcept
{
    --locksHeldHere;
}
} // namespace vesk::MessageThreadHold
