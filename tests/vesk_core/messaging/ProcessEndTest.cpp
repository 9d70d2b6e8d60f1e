// A process that ends with exit() while the plug-in's work runs: the end lets the work under way
// finish before any static goes, starts no more of it, and stops what registered to be stopped.
// Each case ends a process of its own (a death test), since the end cannot be undone; one loads
// and unloads a module that watched, then ends.
#include <SpawnedProcess.h>

#include <vesk_core/messaging/ProcessEnd.h>

#include <WaitLimit.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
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
// Watches from one place as each instance a host makes does, many times: the handlers the C
// library keeps for the end grow its heap by a few dozen bytes each.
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
} // namespace

TEST (ProcessEnd, WatchingFromOnePlaceAgainAndAgainAddsNoExitHandler)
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

TEST (ProcessEnd, AModuleUnloadedOnceItWatchedLeavesNoExitHandlerBehind)
{
    vesk_test::SpawnedProcess probe ({LOG_PROBE_PATH, "watch-unload", LOG_MODULE_PATH});
    ASSERT_TRUE (probe.isStarted());
    EXPECT_EQ (probe.readLine (sonaplex::test::waitLimitMs), juce::String ("unloaded"));
    const auto status = probe.waitForEnd (sonaplex::test::waitLimitMs);
    ASSERT_TRUE (status.has_value());
    EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 0) << "wait status " << *status;
}
