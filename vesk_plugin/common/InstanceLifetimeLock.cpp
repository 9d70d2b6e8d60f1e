#include "InstanceLifetimeLock.h"

namespace vesk
{
InstanceLifetimeLock::InstanceLifetimeLock()
{
    acquire();
}

void InstanceLifetimeLock::acquire()
{
    auto* const messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (lock.has_value() || messageManager == nullptr || messageManager->currentThreadHasLockedMessageManager())
        return;

    lock.emplace();
}

void InstanceLifetimeLock::release()
{
    lock.reset();
}
} // namespace vesk
