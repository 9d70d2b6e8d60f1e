#include "HeldDiskLooks.h"

#include <MessagePump.h>
#include <platform/DiskLook.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace sonaplex::test
{
struct HeldDiskLooks::Gate
{
    std::mutex lock;
    std::condition_variable opened;
    bool isOpen = false;
    int numHeld = 0;
};

HeldDiskLooks::HeldDiskLooks()
    : HeldDiskLooks (std::optional<platform::DiskLook::Lane>())
{
}

HeldDiskLooks::HeldDiskLooks (platform::DiskLook::Lane lane)
    : HeldDiskLooks (std::optional<platform::DiskLook::Lane> (lane))
{
}

HeldDiskLooks::HeldDiskLooks (std::optional<platform::DiskLook::Lane> onlyLane)
    : gate (std::make_shared<Gate>())
{
    // The look thread keeps its own reference while it waits: the gate outlives this object.
    platform::DiskLook::setGateForTests ([held = gate, onlyLane] (platform::DiskLook::Lane lane)
                                         {
                                             if (onlyLane.has_value() && lane != *onlyLane)
                                                 return;
                                             std::unique_lock<std::mutex> locked (held->lock);
                                             ++held->numHeld;
                                             held->opened.wait (locked, [&held]
                                                                { return held->isOpen; }); });
}

HeldDiskLooks::~HeldDiskLooks()
{
    release();
    platform::DiskLook::setGateForTests ({});
}

void HeldDiskLooks::release()
{
    {
        const std::lock_guard<std::mutex> locked (gate->lock);
        gate->isOpen = true;
    }
    gate->opened.notify_all();
}

bool HeldDiskLooks::waitForEarlierAnswers (int timeoutMs)
{
    // A look stuck long enough has the later ones made on another thread, which may answer first:
    // every earlier one is waited for by its number. Then one more look's answer, which comes
    // after whatever those answers posted meanwhile.
    const auto numPosted = platform::DiskLook::getNumPosted();
    auto answered = std::make_shared<bool> (false);
    platform::DiskLook::post ([answered]() -> platform::DiskLook::Answer
                              { return [answered]
                                { *answered = true; }; });
    return pumpUntil ([numPosted, answered]
                      { return *answered && platform::DiskLook::haveAnswered (numPosted); },
                      timeoutMs);
}

int HeldDiskLooks::getNumHeld() const
{
    const std::lock_guard<std::mutex> locked (gate->lock);
    return gate->numHeld;
}

bool HeldDiskLooks::holdsALookWhileTheMessageLoopRunsOn (int timeoutMs) const
{
    if (!pumpUntil ([this]
                    { return getNumHeld() > 0; },
                    timeoutMs))
        return false;

    return messageLoopRunsOn (timeoutMs);
}

bool HeldDiskLooks::aLookOfNoLaneIsMade (int timeoutMs)
{
    auto isMade = std::make_shared<std::atomic<bool>> (false);
    platform::DiskLook::post ([isMade]() -> platform::DiskLook::Answer
                              {
                                  *isMade = true;
                                  return {}; });
    return pumpUntil ([isMade]
                      { return isMade->load(); },
                      timeoutMs);
}
} // namespace sonaplex::test
