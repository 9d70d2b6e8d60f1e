#pragma once

#include <juce_events/juce_events.h>

#include <deque>
#include <functional>
#include <mutex>

namespace sonaplex::platform
{
/**
    Looks at the disk (a folder listed, a path resolved, a start folder checked) on a thread of
    its own, for the message thread, which may be a host's and must never wait for a disk that
    stalls (a network mount gone, a slow disk waking). A look returns its answer, which the message
    loop then runs on the message thread; an asker that may go meanwhile has its answer check a
    safe pointer.

    One thread per process, made by the first look, so a plug-in whose editor never opens starts
    none. It is stopped and waited for at JUCE's shutdown (the plug-in's unloading, the program's
    end), never when an editor closes: closing a window never waits for a look in flight. Looks
    still queued then are dropped unanswered.
*/
class DiskLook final : private juce::Thread,
                       private juce::DeletedAtShutdown
{
public:
    /** Run on the message thread once the look is done. */
    using Answer = std::function<void()>;
    /** Run on the look thread; returns the answer (or nothing). */
    using Look = std::function<Answer()>;

    /** Queues the look, in order after those already queued. Any thread. */
    static void post (Look look);

    /** For tests only: a step each look takes on the look thread before it runs, which can hold
        it there as a stalled disk would. An empty function removes it. */
    static void setGateForTests (std::function<void()> gate);

    JUCE_DECLARE_SINGLETON (DiskLook, false)

private:
    DiskLook();
    ~DiskLook() override;

    void add (Look look);
    void run() override;

    std::mutex lock;
    std::deque<Look> looks;
    juce::WaitableEvent wake;

    DiskLook (const DiskLook&) = delete;
    DiskLook& operator= (const DiskLook&) = delete;
};
} // namespace sonaplex::platform
