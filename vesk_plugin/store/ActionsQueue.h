#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace vesk
{
/** Calls recorded while the process-wide deferral switch is off, replayed in order when it is
    switched on again. Message thread only: the switch is read and turned there alone, so an
    instance a host builds on its own thread meanwhile is neither held back nor replayed. */
class ActionsQueue
{
public:
    /** The process-wide switch: while off, deferrable callback lists queue their calls. */
    class SharedFlag
    {
    public:
        /** The one switch of the process, built on first use. */
        static SharedFlag& getInstance();

        /** True while callbacks run at once. */
        bool isEnabled() const noexcept { return disableDepth == 0; }

        /** Switches off; nested switches need as many enables. */
        void disable() noexcept;

        /** Switches back on; when the last disable is undone every queue replays, on this
            thread, newest queue first, before this returns. */
        void enable();

        /** Message thread: replays every queue now (newest first). */
        void dispatch();

        /** Registers a queue (called by ActionsQueue). */
        void addQueue (ActionsQueue* queue);

        /** Unregisters a queue (called by ActionsQueue). */
        void removeQueue (ActionsQueue* queue);

    private:
        SharedFlag() = default;

        // Queues are made on a host's thread too (an instance built there) while the message
        // thread replays or removes others: the list is theirs to share. Recursive, as a replayed
        // call may make or destroy queues on the replaying thread.
        std::recursive_mutex queuesLock;
        std::vector<ActionsQueue*> queues;
        int disableDepth = 0;

        JUCE_DECLARE_NON_COPYABLE (SharedFlag)
    };

    /** One recorded call. */
    class QueueItemType
    {
    public:
        virtual ~QueueItemType() = default;

        /** Makes the recorded call. */
        virtual void run() = 0;
    };

    /** A recorded call held as a callable with copies of its arguments. */
    template <typename Call>
    class QueueItem final : public QueueItemType
    {
    public:
        explicit QueueItem (Call c)
            : call (std::move (c))
        {
        }

        void run() override { call(); }

    private:
        Call call;
    };

    /** Whether the calling thread is JUCE's message thread (false while there is none): the only
        thread whose calls are deferred. */
    static bool isOnMessageThread() noexcept;

    /** Binds to the shared flag. */
    ActionsQueue();

    /** Unbinds; queued calls are dropped unrun. */
    ~ActionsQueue();

    /** Appends a call at the back. */
    void addItem (std::unique_ptr<QueueItemType> item);

    /** Runs queued calls oldest first, including calls queued meanwhile. Each call is taken off
        the queue before it runs, and the loop stops when a call destroyed this queue. */
    void runQueuedItems();

    /** The number of calls waiting. */
    int getNumQueuedItems() const noexcept { return (int) items.size(); }

private:
    SharedFlag& flag;
    std::deque<std::unique_ptr<QueueItemType>> items;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (ActionsQueue)
};

/** Holds back every deferrable callback list from construction to destruction, then replays.
    Off the message thread it holds back nothing: calls there are never deferred. */
class ScopedDeferral
{
public:
    /** Switches the shared flag off, on the message thread. */
    ScopedDeferral();

    /** Switches it on again and replays what was held back. */
    ~ScopedDeferral();

private:
    const bool isDeferring;

    JUCE_DECLARE_NON_COPYABLE (ScopedDeferral)
};
} // namespace vesk
