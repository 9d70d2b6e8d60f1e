#pragma once

#include <platform/DiskLook.h>

#include <memory>
#include <optional>

namespace sonaplex::test
{
/** Holds every look at the disk (platform::DiskLook) at its start, as a stalled disk would, from
    construction until release() or the end of its scope; or only the looks of one lane, as a
    disk that stalls under one library while the looks at others go on. */
class HeldDiskLooks
{
public:
    /** Holds every look. */
    HeldDiskLooks();
    /** Holds the looks of the lane. */
    explicit HeldDiskLooks (platform::DiskLook::Lane lane);
    ~HeldDiskLooks();

    /** Lets the held looks and every later one run. */
    void release();

    /** How many looks have reached the hold so far (any thread). */
    int getNumHeld() const;

    /** Runs the message loop until a look has reached the hold, then shows the loop runs on while
        it is held (a message posted then is handled); false when either takes longer than
        timeoutMs. Message thread. */
    bool holdsALookWhileTheMessageLoopRunsOn (int timeoutMs) const;

    /** Runs the message loop until every look posted before has been made and its answer run
        (or dropped); false when that took longer than timeoutMs. */
    static bool waitForEarlierAnswers (int timeoutMs);

    /** Posts a look of no lane and runs the message loop until it has been made: true when that
        took no longer than timeoutMs, which shows the looks go on beside a held lane. */
    static bool aLookOfNoLaneIsMade (int timeoutMs);

private:
    explicit HeldDiskLooks (std::optional<platform::DiskLook::Lane> onlyLane);

    struct Gate;
    std::shared_ptr<Gate> gate;

    HeldDiskLooks (const HeldDiskLooks&) = delete;
    HeldDiskLooks& operator= (const HeldDiskLooks&) = delete;
};
} // namespace sonaplex::test
