// A process that ends with exit() while the plug-in's work runs: the end lets the work under way
// finish before any static goes, starts no more of it, and stops what registered to be stopped.
// Each case ends a process of its own (a death test), since the end cannot be undone. Some load a
// module that watches as a plug-in does (ProcessEndModule.cpp): a static it first builds after its
// first watch outlives the start of the end, whether the process ends or the module is unloaded.
#include <vesk_core/messaging/ProcessEnd.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
// Says when it is destroyed: a static the end destroys, built before the end is watched.
struct Noted
{
    const char* text;
    ~Noted() { std::fputs (text, stderr); }
};

void say (const char* text)
{
    std::fputs (text, stderr);
    std::fflush (stderr);
}

// The body of each case, in the process that ends.
[[noreturn]] void endWithWorkUnderWay (bool onMainThread)
{
    static Noted staticOfTheProcess{"statics destroyed\n"};
    static std::atomic<bool> inside{false};

    // The work: an entry that runs on until the end waits for it (an end that does not wait
    // goes on to the statics meanwhile, and the bound lets the case end on that). The thread is
    // left running on the heap, as a plug-in's (a joinable thread in a static would end the
    // process at its destruction).
    new std::thread ([]
                     {
                                   {
                                       const vesk::ProcessEnd::Entry entry;
                                       if (!entry)
                                           return;
                                       inside = true;
                                       const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes (1);
                                       while (!vesk::ProcessEnd::isWaitingForEntries() && std::chrono::steady_clock::now() < bound)
                                           std::this_thread::yield();
                                       say ("work under way finished\n");
                                       // Asked while the end still waits for this work, so that
                                       // the answer is said before the process goes.
                                       const vesk::ProcessEnd::Entry later;
                                       say (later ? "work started after the end\n" : "no work started after the end\n");
                                   }
                                   // Stays until the process ends, as a plug-in's thread does.
                                   vesk::ProcessEnd::park(); });
    while (!inside.load())
        std::this_thread::yield();

    struct Stopped : vesk::ProcessEnd::Stopper
    {
        void stopAtEnd() override { say (vesk::ProcessEnd::hasBegun() ? "stopped late\n" : "stopped first\n"); }
    };
    static auto* stopped = new Stopped();
    (void) stopped;

    if (onMainThread)
    {
        vesk::ProcessEnd::watch();
        std::exit (3);
    }

    // Ended from a thread that is not the main one: the handler atexit runs the end.
    std::thread ([]
                 {
                     vesk::ProcessEnd::watch();
                     std::exit (3); })
        .join();
    std::abort();
}
// exit() called by a thread holding a lock that the work under way waits for (a host whose thread
// holds the X display's lock as it exits, a timer's work waiting for the display): the end waits a
// bounded time and the process ends, the work still waiting. The work's own wait is long but
// bounded too, so that an end that waits for it for good is seen as the lines it then says.
[[noreturn]] void endWhileTheWorkWaitsForALockTheEndingThreadHolds()
{
    static Noted staticOfTheProcess{"statics destroyed\n"};
    static std::timed_mutex held;
    static std::atomic<bool> inside{false};
    held.lock();

    // Detached: it outlives the process's end, and no object of it is left for the leak check.
    std::thread ([]
                     {
                         {
                             const vesk::ProcessEnd::Entry entry;
                             if (!entry)
                                 return;
                             inside = true;
                             if (held.try_lock_for (std::chrono::seconds (20)))
                                 held.unlock();
                             say ("the end waited for the work\n");
                         }
                         vesk::ProcessEnd::park(); })
        .detach();
    while (!inside.load())
        std::this_thread::yield();

    vesk::ProcessEnd::watch();
    std::exit (3);
}

// A stopper destroyed on one thread while another ends the process (a host's exit() while the
// message thread deletes an editor): the end never stops one whose destruction has begun, whose
// members are going or gone.
[[noreturn]] void endWhileAStopperIsDestroyed()
{
    static std::atomic<bool> destroying{false};

    struct Member
    {
        std::atomic<bool> isAlive{true};
        ~Member() { isAlive = false; }
    };

    struct Destroyed : vesk::ProcessEnd::Stopper
    {
        Member member;

        ~Destroyed() override
        {
            leaveTheEnd();
            member.isAlive = false;
            destroying = true;
            // Held here, half destroyed, until the end has gone past the stoppers.
            const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds (20);
            while (!vesk::ProcessEnd::hasBegun() && std::chrono::steady_clock::now() < bound)
                std::this_thread::yield();
        }

        void stopAtEnd() override { say (member.isAlive ? "stopped a live one\n" : "stopped one being destroyed\n"); }
    };

    struct Alive : vesk::ProcessEnd::Stopper
    {
        void stopAtEnd() override { say ("stopped the other one\n"); }
    };

    static auto* alive = new Alive();
    (void) alive;
    auto* destroyed = new Destroyed();
    std::thread ([destroyed]
                 { delete destroyed; })
        .detach();
    while (!destroying.load())
        std::this_thread::yield();

    vesk::ProcessEnd::watch();
    std::exit (3);
}

// Watches as each instance a host makes does, many times: a handler left behind by each call would
// grow the C library's list of them, on its heap, by a few dozen bytes each.
[[noreturn]] void watchAsManyInstancesDo()
{
    vesk::ProcessEnd::watch();
    const auto before = ::mallinfo2().uordblks;
    for (int i = 0; i < 20000; ++i)
        vesk::ProcessEnd::watch();
    const auto grown = ::mallinfo2().uordblks - before;
    std::fprintf (stderr, "the heap grew by %zu bytes\n", grown);
    std::exit (3);
}

// The probe module's entries, once it is loaded.
struct ProbeModule
{
    void* handle = nullptr;
    bool (*watchTheEnd) (int) = nullptr;
    void (*buildTheLateStatic)() = nullptr;
    void (*startWorkOnTheLateStatic)() = nullptr;

    // Ends the process with status 2 when the module cannot be loaded.
    static ProbeModule load()
    {
        ProbeModule module;
        module.handle = ::dlopen (PROCESS_END_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (module.handle != nullptr)
        {
            module.watchTheEnd = reinterpret_cast<bool (*) (int)> (::dlsym (module.handle, "watchTheEnd"));
            module.buildTheLateStatic = reinterpret_cast<void (*)()> (::dlsym (module.handle, "buildTheLateStatic"));
            module.startWorkOnTheLateStatic = reinterpret_cast<void (*)()> (::dlsym (module.handle, "startWorkOnTheLateStatic"));
        }
        if (module.watchTheEnd == nullptr || module.buildTheLateStatic == nullptr || module.startWorkOnTheLateStatic == nullptr)
        {
            say ("the probe module could not be loaded\n");
            std::_Exit (2);
        }
        return module;
    }

    // As a host makes an instance, builds what the instance builds first, and makes a later one.
    void makeInstancesBuildingALateStatic() const
    {
        if (!watchTheEnd (1))
            std::_Exit (2);
        buildTheLateStatic();
        if (!watchTheEnd (1))
            std::_Exit (2);
    }
};

// Where the module's instances are made and where exit() is called: on the main thread (whose
// thread-local the end leaves begins it before anything) or another.
enum class Side
{
    mainThread,
    otherThread
};

void runOn (Side side, void (*body)())
{
    if (side == Side::mainThread)
        body();
    else
        std::thread (body).join();
}

[[noreturn]] void endWhileWorkingOnALateStatic (Side instancesMadeOn, Side exitCalledOn)
{
    static ProbeModule module;
    module = ProbeModule::load();
    runOn (instancesMadeOn, []
           { module.makeInstancesBuildingALateStatic(); });
    module.startWorkOnTheLateStatic();
    runOn (exitCalledOn, []
           { std::exit (3); });
    std::abort();
}

// Watches from a thread that is not the main one (whose watch would keep the module loaded while
// it lives), builds the late static, unloads the module and says whether it went; then exit(),
// which must run nothing of the module's.
[[noreturn]] void unloadOnceItWatched()
{
    static ProbeModule module;
    module = ProbeModule::load();
    std::thread ([]
                 {
                     if (!module.watchTheEnd (1000))
                         std::_Exit (2);
                     module.buildTheLateStatic();
                     if (!module.watchTheEnd (1))
                         std::_Exit (2); })
        .join();
    if (::dlclose (module.handle) != 0)
        std::_Exit (2);
    if (auto* still = ::dlopen (PROCESS_END_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD))
    {
        ::dlclose (still);
        say ("the module stayed loaded\n");
        std::_Exit (2);
    }
    say ("unloaded\n");
    std::exit (0);
}
} // namespace

TEST (ProcessEnd, WatchingAgainAndAgainAddsNoExitHandler)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // Under 10 kB, where a handler a call would be some 600 kB.
    EXPECT_EXIT (watchAsManyInstancesDo(), ::testing::ExitedWithCode (3), "the heap grew by [0-9]{1,4} bytes\n");
}

TEST (ProcessEnd, AnEndFromTheMainThreadStopsFirstWaitsForTheWorkUnderWayAndStartsNoneBeforeStaticsGo)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (endWithWorkUnderWay (true), ::testing::ExitedWithCode (3), "stopped first\n(.|\n)*work under way finished\n(.|\n)*no work started after the end\n(.|\n)*statics destroyed\n");
}

TEST (ProcessEnd, AnEndFromAnotherThreadDoesTheSame)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (endWithWorkUnderWay (false), ::testing::ExitedWithCode (3), "stopped first\n(.|\n)*work under way finished\n(.|\n)*no work started after the end\n(.|\n)*statics destroyed\n");
}

TEST (ProcessEnd, AStopperBeingDestroyedOnAnotherThreadIsNotStoppedAndTheOthersAre)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (endWhileAStopperIsDestroyed(), ::testing::ExitedWithCode (3), "^stopped the other one\n$");
}

TEST (ProcessEnd, AnEndWhoseWorkWaitsForALockTheEndingThreadHoldsWaitsABoundedTime)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (endWhileTheWorkWaitsForALockTheEndingThreadHolds(), ::testing::ExitedWithCode (3), "^statics destroyed\n$");
}

// Each case: a module's instances made on one side, exit() called on one: the end begins before
// the static the first instance built, used by the module's thread to the end, is destroyed.
TEST (ProcessEnd, AStaticFirstBuiltAfterTheFirstWatchOutlivesTheStartOfTheEnd)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const struct
    {
        const char* name;
        Side instancesMadeOn;
        Side exitCalledOn;
    } cases[] = {
        {"instances made on the main thread, exit() on another", Side::mainThread, Side::otherThread},
        {"instances made on another thread, exit() on the main one", Side::otherThread, Side::mainThread},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EXIT (endWhileWorkingOnALateStatic (c.instancesMadeOn, c.exitCalledOn), ::testing::ExitedWithCode (3), "the end began\n(.|\n)*the late static destroyed\n");
    }
}

TEST (ProcessEnd, AModuleUnloadedOnceItWatchedBeginsTheEndBeforeItsStaticsGoAndLeavesNoExitHandlerBehind)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (unloadOnceItWatched(), ::testing::ExitedWithCode (0), "the end began\n(.|\n)*the late static destroyed\n(.|\n)*unloaded\n");
}
