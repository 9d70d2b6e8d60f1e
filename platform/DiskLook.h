#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>

namespace sonaplex::platform
{
/**
    Looks at the disk (a folder listed, a path resolved, a start folder checked, a page or document
    launched) off the message thread, which may be a host's and must never wait for a disk that
    stalls (a network mount gone, a slow disk waking). A look returns its answer, which the message
    loop then runs on the message thread; an asker that may go meanwhile has its answer check a
    safe pointer.

    The looks of this module (each plug-in module has its own) run one at a time, in order, on a
    thread made by the first look, so a plug-in whose editor never opens starts none. A look that
    takes longer than stallMs is taken for stuck: the looks queued behind it go on on a fresh
    thread, and the stuck one answers whenever its disk does, possibly after later looks (at most
    maxLeftBehind threads are left so; beyond, looks wait). At JUCE's shutdown (the last instance
    deleted, the program's end; never when an editor closes) looks still queued are dropped
    unanswered, and a look in flight is waited for at most shutdownWaitMs: one that is stuck is
    left behind with its thread, which then keeps the module loaded (keepThisModuleLoaded) so no
    code of it goes while that thread may still run it, and answers nothing.
*/
class DiskLook final : private juce::DeletedAtShutdown
{
public:
    /** Run on the message thread once the look is done. */
    using Answer = std::function<void()>;
    /** Run on a look thread; returns the answer (or nothing). */
    using Look = std::function<Answer()>;

    /** A look busy this long is taken for stuck once a later look waits. */
    static constexpr int stallMs = 2000;
    /** How long JUCE's shutdown waits at most for a look in flight. */
    static constexpr int shutdownWaitMs = 1000;
    /** Threads left behind with a stuck look, at most. */
    static constexpr int maxLeftBehind = 8;

    /** Queues the look, in order after those already queued. Any thread. */
    static void post (Look look);

    /** For tests only: a step each look takes on the look thread before it runs, which can hold
        it there as a stalled disk would. An empty function removes it. */
    static void setGateForTests (std::function<void()> gate);

    /** For tests: how many looks were posted so far in this module. */
    static std::uint64_t getNumPosted();

    /** For tests: whether the first numPosted looks have each been made and their answer run (or
        dropped: none, or shut down). */
    static bool haveAnswered (std::uint64_t numPosted);

    /** For tests: threads of looks that have not ended (left behind ones too). */
    static int getNumThreads();

    JUCE_DECLARE_SINGLETON (DiskLook, false)

private:
    DiskLook();
    ~DiskLook() override;

    DiskLook (const DiskLook&) = delete;
    DiskLook& operator= (const DiskLook&) = delete;
};
} // namespace sonaplex::platform
