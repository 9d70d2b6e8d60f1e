#include "ProcessEnd.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

// The C++ runtime's registration of a handler for the end of the process or of the module whose
// handle is given, whichever comes first.
extern "C" int __cxa_atexit (void (*function) (void*), void* argument, void* module);
extern "C" void* __dso_handle __attribute__ ((__visibility__ ("hidden")));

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
        std::vector<ProcessEnd::Stopper*> stoppers;
        std::mutex watchLock;
        std::vector<void*> watchingPlaces; // the callers of watch() whose handler is registered
    };

    // Built once on the heap and never destroyed: the end itself destroys the statics, and the
    // plug-in's threads ask this state until the process is gone.
    EndState& endState()
    {
        static auto* const state = new EndState();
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

    void beginAtExit (void*)
    {
        ProcessEnd::begin();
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
} // namespace

void ProcessEnd::watch()
{
    auto& state = endState();

    // Registered once for each place in the module's code that watches, not for each call: an
    // instance made again builds no statics that the first one did not, and the list of exit
    // handlers never grows with the instances a host makes. The handler belongs to this module
    // (its handle), so the loader runs it as the module unloads and never after.
    if (void* const place = __builtin_extract_return_addr (__builtin_return_address (0)); place != nullptr)
    {
        const std::lock_guard<std::mutex> guard (state.watchLock);
        if (std::find (state.watchingPlaces.begin(), state.watchingPlaces.end(), place) == state.watchingPlaces.end())
        {
            state.watchingPlaces.push_back (place);
            __cxa_atexit (&beginAtExit, nullptr, &__dso_handle);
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
        for (auto* stopper : state.stoppers)
            stopper->stopAtEnd();
    }
    // An entry counts itself before it looks at the flag, and the end sets the flag before it
    // counts: one of the two always sees the other.
    state.hasBegun.store (true, std::memory_order_seq_cst);
    const auto own = entriesOfThisThread;
    std::unique_lock<std::mutex> guard (state.lock);
    state.waitsForEntries.store (true);
    state.entryLeft.wait (guard, [&state, own]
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
    state.stoppers.push_back (this);
}

ProcessEnd::Stopper::~Stopper()
{
    auto& state = endState();
    const std::lock_guard<std::mutex> guard (state.stoppersLock);
    state.stoppers.erase (std::remove (state.stoppers.begin(), state.stoppers.end(), this), state.stoppers.end());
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
