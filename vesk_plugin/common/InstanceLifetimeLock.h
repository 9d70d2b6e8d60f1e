#pragma once

#include <juce_events/juce_events.h>

#include <optional>

namespace vesk
{
/** Holds JUCE's message-manager lock while a plug-in instance is built or torn down on a host
    thread that is not the plug-in's message thread (LV2 hosts rebuild an instance from their
    own thread on every sample-rate change), so that none of the instance's timers runs
    meanwhile. Does nothing on the message thread. */
class InstanceLifetimeLock
{
public:
    /** Takes the lock at once when needed. */
    InstanceLifetimeLock();

    /** Takes the lock when needed and not already held by this object. */
    void acquire();

    /** Lets the message thread run again. */
    void release();

private:
    std::optional<juce::MessageManagerLock> lock;

    JUCE_DECLARE_NON_COPYABLE (InstanceLifetimeLock)
};
} // namespace vesk
