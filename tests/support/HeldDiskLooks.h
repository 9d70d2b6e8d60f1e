#pragma once

#include <memory>

namespace sonaplex::test
{
/** Holds every look at the disk (platform::DiskLook) at its start, as a stalled disk would, from
    construction until release() or the end of its scope; or only the first numToHold looks to
    reach their start, as a disk that stalls once, letting the later ones go on. */
class HeldDiskLooks
{
public:
    /** Holds every look. */
    HeldDiskLooks();
    /** Holds the first numToHold looks to start. */
    explicit HeldDiskLooks (int numToHold);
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

private:
    struct Gate;
    std::shared_ptr<Gate> gate;

    HeldDiskLooks (const HeldDiskLooks&) = delete;
    HeldDiskLooks& operator= (const HeldDiskLooks&) = delete;
};
} // namespace sonaplex::test
