// Walk mode: a whole session as a host goes through it, each of the host's calls into the plug-in
// timed, for a test that stalls a folder of the user's under it (a network home gone quiet). The
// host scans the plug-in first, as hosts do before a session, then makes an instance, restores a state into it, prepares and plays it, opens its editor at the
// screen's origin and runs its messages while the test's script clicks the editor through the X
// server; then it closes the editor, deletes the instance, makes another, restores bytes that are
// no state into it (an error record for the log), deletes it and unloads the plug-in, and returns
// from main when told.
//
//   sonaplex_plugin_host walk VST3|LV2 <bundle> [<plug-in URI>]
//
// The script steers it with lines on stdin: "go" (the format is open and the folder stalled: make
// the instance and open its editor), "close" (close the editor and delete the instance, make and
// delete another, unload the plug-in), "end" (return from main). The host says "walk: <step>
// <milliseconds> slept <milliseconds> on the disk <milliseconds>" after each call (its length, how
// long of it the host's thread slept, and how long of that the disk held it: the thread waited in
// the file system, on a mutex whose holder waits there, or on a lock or condition while a thread
// waits there and none of the process's runs; ThreadWaits) and "walk: editor shown", "walk:
// unloaded" at those points, each call's waits on a "walk-waits:" line. A call, or a gap of the
// message loop between two ticks of a timer of the host's while it waits for the script, held by
// the disk longer than sleepLimitMs fails the walk: the plug-in held a host thread or the message
// thread on the stalled folder past the bound it claims. Sleep on anything else is told, not
// bounded: the X server, Xlib's lock and the editor's GL thread, which a loaded machine starves
// for seconds. A call or a gap longer than callLimitMs by the clock fails it too.

#include "HostWalk.h"
#include "HostCalls.h"
#include "HostSupport.h"
#include "HostThreadSleep.h"
#include "HostThreadWaits.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace sonaplex::host
{
namespace
{
    // A hang, not a speed: a call or the message loop held on the stalled folder stays held until
    // the script lets the folder answer, minutes later, while a loaded machine takes seconds over
    // a call that waits on nothing (an instance made in 3.4 s while nothing was held on the
    // folder, an editor opened in 24 s). The script's own minute of waiting for each step.
    constexpr int callLimitMs = 60 * 1000;
    // The plug-in's claim: a host's call waits for a folder that does not answer half a second at
    // most (the opening's look for the default preset, openingWaitMs), then goes on without it.
    // Measured over stalled folders at a load of 90-100 on 8 cores: the making held 0.4-0.9 s
    // (that wait), deleting the last instance 0.4-0.6 s (the log writer's and the settings' end),
    // the editor's opening slept up to 4.9 s but on Xlib's lock and the GL thread, not the disk.
    // The bound leaves the claim four times over for a loaded machine, and fails a wait held on
    // the folder for seconds, long before the minute of a hang.
    constexpr int sleepLimitMs = 2000;
    // How long the script may take between its lines (clicks on a loaded machine).
    constexpr int commandLimitMs = 10 * 60 * 1000;

    // The lines of stdin, read on a thread of their own so that the message loop never waits for them.
    class Commands
    {
    public:
        Commands()
            : reader ([this]
                      { read(); })
        {
            reader.detach(); // blocked in a read of stdin until the script ends it, with the process
        }

        bool take (const std::string& expected)
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (latest != expected)
                return false;
            latest.clear();
            return true;
        }

    private:
        void read()
        {
            for (std::string line; std::getline (std::cin, line);)
            {
                const std::lock_guard<std::mutex> guard (lock);
                latest = line;
            }
        }

        std::mutex lock;
        std::string latest;
        std::thread reader;
    };

    // Ticks while the message loop runs; the longest gap between two ticks, by the clock and in
    // the message thread's sleep, is what the plug-in held the message thread for.
    class LoopWatch : private juce::Timer
    {
    public:
        LoopWatch() { startTimer (20); }
        ~LoopWatch() override { stopTimer(); }

        void restart()
        {
            gap.restart();
            longestGapMs = 0.0;
            longestSleepMs = 0.0;
            longestDiskMs = 0.0;
            longestSleepWaits.clear();
            waits.restart();
        }

        double getLongestGapMs() const { return longestGapMs; }
        double getLongestSleepMs() const { return longestSleepMs; }
        double getLongestDiskMs() const { return longestDiskMs; }
        const std::string& getLongestSleepWaits() const { return longestSleepWaits; }

    private:
        void timerCallback() override
        {
            longestGapMs = juce::jmax (longestGapMs, gap.elapsedMs());
            longestDiskMs = juce::jmax (longestDiskMs, waits.heldByDiskMs());
            if (gap.sleptMs() > longestSleepMs)
            {
                longestSleepMs = gap.sleptMs();
                longestSleepWaits = waits.describe();
            }
            gap.restart();
            waits.restart();
        }

        ThreadSleep gap;
        ThreadWaits waits{ThreadWaits::currentThreadId()};
        std::string longestSleepWaits;
        double longestGapMs = 0.0;
        double longestSleepMs = 0.0;
        double longestDiskMs = 0.0;
    };

    bool timed (const char* step, const std::function<void()>& call)
    {
        const ThreadWaits waits (ThreadWaits::currentThreadId());
        const ThreadSleep sleep;
        call();
        const auto ms = juce::roundToInt (sleep.elapsedMs());
        const auto sleptMs = juce::roundToInt (sleep.sleptMs());
        const auto diskMs = juce::roundToInt (waits.heldByDiskMs());
        std::cout << "walk: " << step << " " << ms << " slept " << sleptMs << " on the disk " << diskMs << std::endl;
        std::cout << "walk-waits: " << step << ": " << waits.describe() << std::endl;
        if (ms > callLimitMs)
        {
            std::cout << "FAIL: the host's call \"" << step << "\" took " << ms << " ms" << std::endl;
            return false;
        }
        if (diskMs > sleepLimitMs)
        {
            std::cout << "FAIL: the host's thread was held by the disk " << diskMs << " ms in the call \"" << step << "\", over the bound of " << sleepLimitMs << " ms" << std::endl;
            return false;
        }
        return true;
    }

    // Runs the messages until the script's line comes; false when the loop was held.
    bool awaitCommand (Commands& commands, LoopWatch& watch, const std::string& expected)
    {
        watch.restart();
        const auto arrived = waitFor ([&]
                                      { return commands.take (expected); },
                                      commandLimitMs);
        if (!arrived)
            std::cout << "FAIL: no \"" << expected << "\" from the script" << std::endl;
        std::cout << "walk: the message loop's longest gap before " << expected << " " << juce::roundToInt (watch.getLongestGapMs())
                  << " slept " << juce::roundToInt (watch.getLongestSleepMs()) << " on the disk " << juce::roundToInt (watch.getLongestDiskMs()) << std::endl;
        std::cout << "walk-waits: the message loop's longest sleep before " << expected << ": " << watch.getLongestSleepWaits() << std::endl;
        // The loop's sleep is told; only its hold by the disk is bounded: it waits on the X
        // server and on the editor's GL thread too, which a loaded machine starves (2.5 and 4.0 s
        // slept before "close" at a load of 100, in Xlib's lock and the X server's replies).
        if (watch.getLongestGapMs() > callLimitMs || watch.getLongestDiskMs() > sleepLimitMs)
        {
            std::cout << "FAIL: the message loop was held " << juce::roundToInt (watch.getLongestGapMs()) << " ms, asleep "
                      << juce::roundToInt (watch.getLongestSleepMs()) << " ms of it, before \"" << expected << "\"" << std::endl;
            return false;
        }
        return arrived;
    }

    // What each walk begins with: the plug-in its words name, its format open (null when it could
    // not be, which is told, the mode's usage when the words name none) and its first type; the
    // script's lines, and the watch on the message loop.
    struct Walk
    {
        Walk (const juce::StringArray& args, const juce::String& mode)
        {
            const auto opened = namesPlugin (args) ? openFirstType (args, *hosted, description)
                                                   : juce::Result::fail ("usage: sonaplex_plugin_host " + mode + " VST3|LV2 <bundle> [<LV2 URI>]");
            if (opened.failed())
            {
                fail (opened.getErrorMessage());
                hosted.reset();
            }
        }

        // Makes another instance into plugin and hands it bytes that are no state of its: it
        // refuses them with an error record, which the plug-in's log writer takes to the logs
        // folder. Each call timed; false when one failed.
        bool makeAnotherGivenNoState (std::unique_ptr<juce::AudioPluginInstance>& plugin)
        {
            if (!makeInstance (timed, *hosted, description, plugin, "make another"))
                return false;
            juce::MemoryBlock unreadable;
            plugin->getStateInformation (unreadable);
            return makeUnreadable (unreadable)
                   && timed ("restore unreadable state", [&]
                             { plugin->setStateInformation (unreadable.getData(), (int) unreadable.getSize()); });
        }

        // Unloads the plug-in, timed, then returns main's status once the script says "end".
        int unloadThenEnd()
        {
            if (!timed ("unload", [this]
                        { hosted.reset(); }))
                return 1;
            std::cout << "walk: unloaded" << std::endl;

            if (!awaitCommand (commands, watch, "end"))
                return 1;
            std::cout << "PASS" << std::endl;
            return 0;
        }

        std::unique_ptr<HostedPlugin> hosted = std::make_unique<HostedPlugin>();
        juce::PluginDescription description;
        Commands commands;
        LoopWatch watch;
    };
} // namespace

int runWalk (const juce::StringArray& args)
{
    Walk walk (args, "walk");
    if (walk.hosted == nullptr)
        return 1;
    std::cout << "walk: format open" << std::endl;
    if (!awaitCommand (walk.commands, walk.watch, "go"))
        return 1;

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    if (!makeInstance (timed, *walk.hosted, walk.description, plugin, "make"))
        return 1;

    juce::MemoryBlock state;
    auto ok = timed ("get state", [&]
                     { plugin->getStateInformation (state); })
              && restorePrepareAndPlay (timed, *plugin, state, 20);
    if (!ok)
        return 1;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (!openEditor (timed, *plugin, editor))
        return 1;
    if (!waitFor ([&]
                  { return editor->isShowing() && editor->getPeer() != nullptr; },
                  callLimitMs))
        return fail ("the editor's window did not come up");
    drainMessages();
    std::cout << "walk: editor shown" << std::endl;

    if (!awaitCommand (walk.commands, walk.watch, "close"))
        return 1;

    // As a host closes them: every message handled while the editor still exists.
    ok = closeEditor (timed, editor)
         && timed ("release", [&]
                   { plugin->releaseResources(); })
         && timed ("delete", [&]
                   { plugin.reset(); });
    if (!ok)
        return 1;
    pumpFor (100);

    if (!walk.makeAnotherGivenNoState (plugin)
        || !timed ("delete another", [&]
                   { plugin.reset(); }))
        return 1;
    pumpFor (100);
    return walk.unloadThenEnd();
}

// The end over stalled folders: an instance made while the disk answers, then, once the script has
// stalled the folders ("go"), another made (its settings look and its opening's look for the
// default preset go to the stalled folders) and handed bytes that are no state (an error record
// for the log), so that each of the module's disk threads has just begun a call that does not
// answer; the first instance deleted, then the last (JUCE's shutdown, every end's wait of the
// module in this one call), then the plug-in unloaded, each call timed; "end" returns from main.
int runEndWalk (const juce::StringArray& args)
{
    Walk walk (args, "end-walk");
    if (walk.hosted == nullptr)
        return 1;
    std::unique_ptr<juce::AudioPluginInstance> first, last;
    if (!makeInstance (timed, *walk.hosted, walk.description, first, "make"))
        return 1;
    pumpFor (500);
    std::cout << "walk: made" << std::endl;
    if (!awaitCommand (walk.commands, walk.watch, "go"))
        return 1;

    if (!walk.makeAnotherGivenNoState (last)
        || !timed ("delete", [&]
                   { first.reset(); })
        || !timed ("delete the last", [&]
                   { last.reset(); }))
        return 1;
    return walk.unloadThenEnd();
}
} // namespace sonaplex::host
