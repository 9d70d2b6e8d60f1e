#include "ProcessEnd.h"

#include <platform/DiskLook.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include <sys/syscall.h>
#include <unistd.h>

// The C++ runtime's handlers for the end of the process: __cxa_atexit registers one under a handle
// (a module's, for its statics), and __cxa_finalize runs and takes out those registered under a
// handle, and no other.
extern "C" int __cxa_atexit (void (*function) (void*), void* argument, void* handle);
extern "C" void __cxa_finalize (void* handle);

namespace vesk
{
namespace
{
    struct EndState
    {
        std::atomic<bool> hasBegun{false};
        std::atomic<int> entries{0};
        std::atomic<bool> waitsForEntries{false};
        std::mutex lock;
        std::condition_variable entryLeft;
        std::condition_variable parked; // never signalled
        std::mutex stoppersLock;
        ProcessEnd::Stopper* firstStopper = nullptr;
        ProcessEnd::Stopper* lastStopper = nullptr;
        std::mutex watchLock;
        bool isWatched = false;
    };

    // Built once in the module's own storage and never destroyed: the end itself destroys the
    // statics, and the plug-in's threads ask this state until the process is gone. Nothing of it is
    // on the heap, where it would be left behind, unreachable, by a module that is unloaded.
    EndState& endState()
    {
        alignas (EndState) static unsigned char storage[sizeof (EndState)];
        static auto* const state = new (storage) EndState();
        return *state;
    }

    // The entries the calling thread is inside: an end begun from within one cannot wait for it.
    thread_local int entriesOfThisThread = 0;

    void leave (EndState& state)
    {
        state.entries.fetch_sub (1, std::memory_order_seq_cst);

        if (state.hasBegun.load (std::memory_order_seq_cst))
        {
            const std::lock_guard<std::mutex> guard (state.lock);
            state.entryLeft.notify_all();
        }
    }

    // The handle the end's handler is registered under: this module's own, and no static's.
    char handlerHandle;

    // Whether the calling thread is taking the handler out, which runs it: then it must not begin
    // the end. An exit() on another thread meanwhile runs it as ever.
    thread_local bool isTakingTheHandlerOut = false;

    void beginAtExit (void*)
    {
        if (!isTakingTheHandlerOut)
            ProcessEnd::begin();
    }

    // Under the state's watchLock. Taken out first, the handler leaves its place in the C library's
    // list free at its top, where the next one registered goes when no other came between them.
    void takeTheHandlerOut (EndState& state)
    {
        if (!state.isWatched)
            return;
        isTakingTheHandlerOut = true;
        __cxa_finalize (&handlerHandle);
        isTakingTheHandlerOut = false;
        state.isWatched = false;
    }

    // exit() runs the calling thread's thread-local destructors before any handler atexit
    // registered, and the main thread's end is the process's: one on the main thread begins the
    // end before anything else goes, whatever the libraries loaded since registered (a graphics
    // driver registers as it compiles its first shaders, on whichever thread).
    struct MainThreadsEnd
    {
        ~MainThreadsEnd() { ProcessEnd::begin(); }
    };

    bool isMainThread()
    {
        return ::getpid() == static_cast<pid_t> (::syscall (SYS_gettid));
    }

    // The loader runs a module's destructor functions as it unloads the module, before the C++
    // runtime destroys any of the module's statics; at the end of the process it runs them after
    // every exit handler, when the end has long begun.
    __attribute__ ((destructor)) void endAsTheModuleUnloads()
    {
        auto& state = endState();
        {
            const std::lock_guard<std::mutex> guard (state.watchLock);
            if (!state.isWatched)
                return;
        }
        ProcessEnd::begin();
        const std::lock_guard<std::mutex> guard (state.watchLock);
        takeTheHandlerOut (state);
    }
} // namespace

void ProcessEnd::watch()
{
    auto& state = endState();

    // A static first built since the last call (by the instance just made, the editor just
    // opened) is destroyed before every handler registered before it: the handler is registered
    // anew, the newest, the earlier one taken out.
    {
        const std::lock_guard<std::mutex> guard (state.watchLock);
        if (!state.hasBegun.load())
        {
            takeTheHandlerOut (state);
            state.isWatched = __cxa_atexit (&beginAtExit, nullptr, &handlerHandle) == 0;
        }
    }

    if (isMainThread())
    {
        thread_local MainThreadsEnd mainThreadsEnd;
        juce::ignoreUnused (mainThreadsEnd);
    }
}

bool ProcessEnd::hasBegun() noexcept
{
    return endState().hasBegun.load (std::memory_order_acquire);
}

bool ProcessEnd::isWaitingForEntries() noexcept
{
    return endState().waitsForEntries.load();
}

void ProcessEnd::begin()
{
    auto& state = endState();

    if (state.hasBegun.load())
        return;

    {
        const std::lock_guard<std::mutex> guard (state.stoppersLock);
        for (auto* stopper = state.firstStopper; stopper != nullptr; stopper = stopper->next)
            stopper->stopAtEnd();
    }
    // The disk looks in flight read statics too; one stuck on the disk is left.
    sonaplex::platform::DiskLook::waitAtTheProcessEnd();
    // An entry counts itself before it looks at the flag, and the end sets the flag before it
    // counts: one of the two always sees the other.
    state.hasBegun.store (true, std::memory_order_seq_cst);
    const auto own = entriesOfThisThread;
    std::unique_lock<std::mutex> guard (state.lock);
    state.waitsForEntries.store (true);
    // Bounded: the thread that ends the process may hold what the work under way waits for (a
    // host's exit() from a thread holding the X display's lock, which a timer's work waits on),
    // and such work then never goes on into what the end destroys.
    state.entryLeft.wait_for (guard, std::chrono::milliseconds (entriesWaitMs), [&state, own]
                              { return state.entries.load (std::memory_order_seq_cst) <= own; });
}

void ProcessEnd::park()
{
    jassert (hasBegun());
    auto& state = endState();
    std::unique_lock<std::mutex> guard (state.lock);

    for (;;)
        state.parked.wait (guard);
}

namespace
{
    // Counts a piece of work in unless the end has begun.
    bool enter (EndState& state)
    {
        state.entries.fetch_add (1, std::memory_order_seq_cst);

        if (!state.hasBegun.load (std::memory_order_seq_cst))
            return true;

        leave (state);
        return false;
    }
} // namespace

ProcessEnd::Entry::Entry() noexcept
{
    isAllowed = enter (endState());

    if (isAllowed)
        ++entriesOfThisThread;
}

ProcessEnd::Entry::~Entry()
{
    if (!isAllowed)
        return;

    --entriesOfThisThread;
    leave (endState());
}
} // namespace vesk

namespace vesk
{
ProcessEnd::Stopper::Stopper()
{
    auto& state = endState();
    const std::lock_guard<std::mutex> guard (state.stoppersLock);
    previous = state.lastStopper;
    (previous != nullptr ? previous->next : state.firstStopper) = this;
    state.lastStopper = this;
}

ProcessEnd::Stopper::~Stopper()
{
    leaveTheEnd();
}

void ProcessEnd::Stopper::leaveTheEnd() noexcept
{
    auto& state = endState();
    // The end calls stopAtEnd under this lock: taking it waits for a call under way.
    const std::lock_guard<std::mutex> guard (state.stoppersLock);
    if (!isListed)
        return;
    isListed = false;
    (previous != nullptr ? previous->next : state.firstStopper) = next;
    (next != nullptr ? next->previous : state.lastStopper) = previous;
    previous = next = nullptr;
}

ProcessEnd::Hold::~Hold()
{
    release();
}

bool ProcessEnd::Hold::take() noexcept
{
    if (isHeld.load())
        return true;

    isHeld = enter (endState());
    return isHeld.load();
}

void ProcessEnd::Hold::release() noexcept
{
    if (isHeld.exchange (false))
        leave (endState());
}
} // namespace vesk
