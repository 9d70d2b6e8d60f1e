#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace vesk
{
/** Holds JUCE's message-manager lock while a plug-in instance is built or torn down on a host
    thread that is not the plug-in's message thread (LV2 hosts rebuild an instance from their
    own thread on every sample-rate change), so that none of the instance's timers runs
    meanwhile. Does nothing on the message thread.

    A message thread found asleep throughout waitLimitMs (waiting for a lock, an event or a
    thread, not running nor waiting to run) is taken to be waiting for this very thread (a host
    joining its worker): the work then goes on without the lock, since that message thread runs
    nothing until it is done, where waiting for it would never end. One that runs or waits to
    run, however long a busy machine keeps it waiting, is waited for. Until the message thread
    has once run a message of this class's, it is given waitLimitMs in all. */
class InstanceLifetimeLock
{
public:
    /** How long the message thread may sleep without granting the lock. */
    static constexpr int waitLimitMs = 1000;

    /** Takes the lock at once when needed. */
    InstanceLifetimeLock();

    /** Lets the message thread run again. */
    ~InstanceLifetimeLock();

    /** Takes the lock when needed and not already held by this object. */
    void acquire();

    /** Lets the message thread run again. */
    void release();

    /** Whether this object holds the lock now. */
    bool isLocked() const noexcept { return lock != nullptr; }

private:
    std::unique_ptr<juce::MessageManager::Lock> lock;

    JUCE_DECLARE_NON_COPYABLE (InstanceLifetimeLock)
};
} // namespace vesk
