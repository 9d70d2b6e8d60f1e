#pragma once

#include <vesk_core/messaging/MessageTimer.h>
#include <vesk_plugin/store/ValueTreeCopy.h>
#include <vesk_plugin/store/ValueTreeFixation.h>

#include <vesk_core/messaging/JobFifo.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <vector>

namespace vesk
{
/** Keeps the audio thread's copy of the live "current" node: a changed value of a property the
    copy already holds travels as one job; any other change makes a complete new copy at the next
    25 ms tick, swapped in by one job. A job that does not fit the FIFO is never lost: the next
    tick sends a full copy instead. Copies are freed by the garbage collector on the message
    thread.

    The audio side (running the jobs, and the watchers of the copy they notify) neither allocates
    nor frees: values a property update replaces come back to the message thread and are released
    at the next tick, and the nodes of each copy are prepared so that watchers can move onto them.
    Watchers of one path share a single tree listener, and every watched path is created in the
    live tree before each copy, so watchers follow a swap by finding only. Watchers that reach one
    node by differently written paths each keep a listener, and JUCE then copies its listener
    list on every notification of that node (it allocates). */
class CriticalThreadValueTree : private vesk::MessageTimer
{
public:
    /** Refresh period. */
    static constexpr int refreshIntervalMs = 25;

    /** Watches the live node at the path, makes the first copy and starts the timer. The FIFO's
        consumer is the audio thread; drain or disable it before this object goes. */
    CriticalThreadValueTree (const ValueTreePath& livePath, JobFifo& audioThreadJobs);

    /** Stops the timer and releases the values the audio thread has handed back. */
    ~CriticalThreadValueTree() override;

    /** The path of the copied node inside the copy ("/current" below "critical_thread_tree");
        extend it with getChildPath to watch nodes of the copy on the audio thread. */
    ValueTreePath getRootPath() const;

    /** The tree holding the copy in use; audio thread only. */
    const juce::ValueTree& getCopyRoot() const noexcept { return copyRoot; }

    /** Message thread: whether a full copy is due. */
    bool needsFullCopy() const noexcept { return fullCopyDue; }

    /** Message thread: full copies sent so far (including the first). */
    int getNumFullCopiesSent() const noexcept { return fullCopiesSent; }

    /** Message thread: property-update jobs sent so far. */
    int getNumPropertyUpdatesSent() const noexcept { return propertyUpdatesSent; }

    /** Message thread: replaced values handed back by the audio thread and not yet released. */
    int getNumReturnedUpdatesPending() const noexcept;

    /** Message thread: runs one tick now (what the timer does): releases the values the audio
        thread handed back, then sends a full copy when one is due. */
    void refreshNow();

private:
    struct PropertyUpdate;
    struct PropertyJob;

    void timerCallback() override;
    void onPropertyChanged (const juce::ValueTree& liveNode, const juce::Identifier& property);
    ValueTreeCopy::Ptr prepareFullCopy();
    bool makeFullCopy();
    void mapNodes (const juce::ValueTree& live, const juce::ValueTree& copy);
    void releaseReturnedUpdates();

    // Audio thread, noexcept, allocation-free.
    void applyProperty (PropertyUpdate* update) noexcept;
    void swapIn (const ValueTreeCopy::Ptr& copy) noexcept;

    ValueTreeCopy::Ptr currentCopy;
    juce::ValueTree copyRoot;
    juce::Identifier liveType;
    std::vector<std::pair<juce::ValueTree, juce::ValueTree>> nodeMap;
    JobFifo& jobQueue;
    ValueTreeFixation sourceWatcher;
    bool fullCopyDue = false;
    int fullCopiesSent = 0;
    int propertyUpdatesSent = 0;

    // Updates the audio thread has applied, newest first; pushed there, taken here.
    std::atomic<PropertyUpdate*> returnedUpdates{nullptr};

    JUCE_DECLARE_NON_COPYABLE (CriticalThreadValueTree)
};
} // namespace vesk
