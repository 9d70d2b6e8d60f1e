#pragma once

#include <atomic>
#include <memory>

namespace vesk
{
/** Whether the message thread may run one plug-in instance's work (its timers' callbacks, its
    asynchronous updates). A host builds and deletes instances on threads of its own while the
    plug-in's message thread runs: an instance is built closed on whatever thread builds it, opened
    on the message thread once it stands whole, and closed by the host's thread that deletes it.
    What the message thread runs of an instance looks at the gate first and does nothing unless it
    is open. Nothing ever waits on a gate: a callback already past the look runs to its end, which
    is why what the message thread runs of an instance is destroyed on the message thread.

    While a thread builds an instance (a BuildScope lives on it), every MessageTimer made on that
    thread takes the instance's gate, so that the timers deep inside its parts need not be told.

    Thread-safety: open on the message thread; close and isOpen on any thread. */
class InstanceGate : public std::enable_shared_from_this<InstanceGate>
{
public:
    /** Closed, not yet opened. */
    InstanceGate() = default;

    /** Message thread: lets the message thread run the instance's work from now on; nothing once
        the gate has been closed. */
    void open() noexcept;

    /** Any thread: the message thread starts none of the instance's work from now on, for good. */
    void close() noexcept;

    /** Whether the gate has been opened and not closed. */
    bool isOpen() const noexcept { return state.load (std::memory_order_acquire) == isOpened; }

    /** Whether the gate has been closed. */
    bool isClosed() const noexcept { return state.load (std::memory_order_acquire) == isShut; }

    /** The gate of the instance the calling thread is building (the innermost BuildScope on
        it); null when it builds none. */
    static std::shared_ptr<InstanceGate> ofInstanceBeingBuilt();

    /** Marks the calling thread as the builder of a gate's instance, from its construction to its
        destruction or end(). Scopes on one thread nest; each ends on the thread that began it. */
    class BuildScope
    {
    public:
        /** Begins building gate's instance on this thread. */
        explicit BuildScope (std::shared_ptr<InstanceGate> gate);

        /** Ends the scope unless end() has. */
        ~BuildScope();

        /** Ends the scope now: the thread builds the instance it built before, if any. */
        void end() noexcept;

    private:
        std::shared_ptr<InstanceGate> gate;
        InstanceGate* outer = nullptr;
        bool isActive = true;

        BuildScope (const BuildScope&) = delete;
        BuildScope& operator= (const BuildScope&) = delete;
    };

private:
    static constexpr int isBuilding = 0, isOpened = 1, isShut = 2;
    std::atomic<int> state{isBuilding};

    InstanceGate (const InstanceGate&) = delete;
    InstanceGate& operator= (const InstanceGate&) = delete;
};
} // namespace vesk
