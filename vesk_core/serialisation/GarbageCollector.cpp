#include "GarbageCollector.h"

#include "GarbageCollectedObject.h"

#include <vesk_core/messaging/InstanceGate.h>

#include <algorithm>
#include <mutex>

namespace vesk
{
namespace
{
    std::mutex creationLock;
    GarbageCollector* instance = nullptr;
} // namespace

GarbageCollector& GarbageCollector::getInstance()
{
    const std::lock_guard<std::mutex> guard (creationLock);

    if (instance == nullptr)
        instance = new GarbageCollector(); // owned by DeletedAtShutdown

    return *instance;
}

GarbageCollector::GarbageCollector()
    // The first instance built makes it, maybe on a host's thread: it is the process's all the same.
    : MessageTimer (MessageTimer::Owner::process)
{
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (sweepIntervalMs);
}

GarbageCollector::~GarbageCollector()
{
    {
        const std::lock_guard<std::mutex> guard (creationLock);

        if (instance == this)
            instance = nullptr;
    }

    stopTimer();

    for (int i = 0; i < 100 && getNumObjects() > 0; ++i)
        sweep();

    // Whatever is still referenced belongs to its holders now.
    const juce::ScopedLock sl (lock);
    objects.clear();
}

void GarbageCollector::forget (GarbageCollectedObject* object) noexcept
{
    const std::lock_guard<std::mutex> guard (creationLock);

    if (instance == nullptr)
        return;

    const juce::ScopedLock sl (instance->lock);
    auto& objects = instance->objects;
    objects.erase (std::remove_if (objects.begin(), objects.end(), [object] (const Held& held)
                                   { return held.object == object; }),
                   objects.end());
}

void GarbageCollector::add (GarbageCollectedObject* object)
{
    object->incReferenceCount();
    auto builder = InstanceGate::ofInstanceBeingBuilt();
    const juce::ScopedLock sl (lock);
    objects.push_back ({object, std::move (builder)});
}

int GarbageCollector::sweep()
{
    std::vector<GarbageCollectedObject*> released;

    {
        const juce::ScopedLock sl (lock);

        for (auto it = objects.begin(); it != objects.end();)
        {
            if (it->builder != nullptr)
            {
                if (!it->builder->isOpen() && !it->builder->isClosed())
                {
                    ++it;
                    continue;
                }

                it->builder.reset();
            }

            // Only the collector can hand out a reference to an object it alone holds, so a
            // count of 1 can't rise again behind our back.
            if (it->object->getReferenceCount() == 1)
            {
                released.push_back (it->object);
                it = objects.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    // Deleted outside the lock: a destructor may build or release further objects.
    for (auto* object : released)
        object->decReferenceCount();

    return (int) released.size();
}

int GarbageCollector::getNumObjects() const
{
    const juce::ScopedLock sl (lock);
    return (int) objects.size();
}

void GarbageCollector::timerCallback()
{
    sweep();
}
} // namespace vesk
