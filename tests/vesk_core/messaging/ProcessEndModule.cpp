// A module with its own copy of the framework, as a plug-in has, that watches the process's end as
// each instance of a plug-in does, for the tests that unload it or end the process while it works:
// a static of its own first built after its first watch (as a later instance's or editor's is)
// must outlive the start of the end.
#include <vesk_core/messaging/ProcessEnd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace
{
void say (const char* text)
{
    std::fputs (text, stderr);
    std::fflush (stderr);
}

// The exit status of a process whose work met the late static destroyed.
constexpr int usedAfterItsEnd = 4;

struct LateStatic
{
    std::atomic<bool> isAlive{true};

    ~LateStatic()
    {
        isAlive = false;
        say ("the late static destroyed\n");
    }
};

LateStatic& lateStatic()
{
    static LateStatic late;
    return late;
}

struct EndTeller final : vesk::ProcessEnd::Stopper
{
    void stopAtEnd() override { say ("the end began\n"); }
};

// The one place that watches, as the one constructor of a plug-in's instances is.
void watchAsAnInstanceIsMade()
{
    vesk::ProcessEnd::watch();
}
} // namespace

/** Watches the end of the process as an instance of a plug-in is made, count times; returns
    whether the end has not begun. */
extern "C" __attribute__ ((visibility ("default"))) bool watchTheEnd (int count)
{
    static EndTeller teller;
    for (int i = 0; i < count; ++i)
        watchAsAnInstanceIsMade();
    return !vesk::ProcessEnd::hasBegun();
}

/** Builds the module's late static, which says when it is destroyed, for the first time. */
extern "C" __attribute__ ((visibility ("default"))) void buildTheLateStatic()
{
    lateStatic();
}

/** Starts a thread of the module's that uses the late static, one entry after another, until the
    end says no; one that finds it destroyed ends the process with status 4 at once. */
extern "C" __attribute__ ((visibility ("default"))) void startWorkOnTheLateStatic()
{
    std::thread ([]
                 {
                     for (;;)
                     {
                         const vesk::ProcessEnd::Entry entry;
                         if (!entry)
                             break;
                         if (!lateStatic().isAlive.load())
                         {
                             say ("the work used the late static after it was destroyed\n");
                             ::_exit (usedAfterItsEnd);
                         }
                         std::this_thread::yield();
                     }
                     // Stays until the process ends, as a plug-in's thread does.
                     vesk::ProcessEnd::park(); })
        .detach();
}
