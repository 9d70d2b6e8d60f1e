#pragma once

namespace sonaplex::platform
{
/**
    The bound the waits of one end share (DiskLook.h's rule): the disk looks, the settings writer and
    the log writer each wait for their own thread at the module's end, one after another in the same
    host call. Once one of them has given up on a stuck disk, a wait that begins within
    DiskLook::shutdownWaitMs of that is given graceMs only: enough for a healthy disk to finish what
    is queued, so the end waits a second and the graces in all, not a second each. Module-wide (each
    plug-in module has its own); any thread.
*/
class EndWait final
{
public:
    /** What a wait after another's giving up is still given. */
    static constexpr int graceMs = 100;

    /** How long an end's wait that begins now may wait for the disk: boundMs, or graceMs at most
        when an end's wait gave up on a stuck disk less than DiskLook::shutdownWaitMs ago. */
    static int getBoundMs (int boundMs);

    /** An end's wait has just given up on a disk that did not answer (its thread left behind). */
    static void gaveUp();

    EndWait() = delete;
};
} // namespace sonaplex::platform
