#pragma once

#include <juce_events/juce_events.h>
#include <vesk_core/messaging/MessageTimer.h>

#include <memory>
#include <vector>

namespace vesk
{
class GarbageCollectedObject;
class InstanceGate;

/** The process-wide collector of objects handed to the audio thread: it holds one reference
    to each and, every 150 ms on the message thread, deletes those it alone still holds. An object
    made while a thread builds a plug-in instance (InstanceGate::BuildScope) is that instance's:
    the message thread leaves it alone until the instance stands (its gate opened or closed), as
    the building thread may still be working on what it belongs to. */
class GarbageCollector : private juce::DeletedAtShutdown,
                         private vesk::MessageTimer
{
public:
    /** Sweep period. */
    static constexpr int sweepIntervalMs = 150;

    /** The collector, created on first use (any thread but the audio thread). */
    static GarbageCollector& getInstance();

    /** Takes a reference to a new object; any thread but the audio thread. */
    void add (GarbageCollectedObject* object);

    /** Drops an object from the list without touching it; called by objects destroyed by someone else. */
    static void forget (GarbageCollectedObject* object) noexcept;

    /** Message thread: deletes every object whose only reference is the collector's; returns
        the number deleted. */
    int sweep();

    /** The number of objects held. */
    int getNumObjects() const;

    /** Sweeps a last time, forgets what is still referenced, stops. */
    ~GarbageCollector() override;

private:
    GarbageCollector();

    void timerCallback() override;

    struct Held
    {
        GarbageCollectedObject* object = nullptr;
        std::shared_ptr<InstanceGate> builder; // while its instance is being built
    };

    juce::CriticalSection lock;
    std::vector<Held> objects;

    JUCE_DECLARE_NON_COPYABLE (GarbageCollector)
};
} // namespace vesk
