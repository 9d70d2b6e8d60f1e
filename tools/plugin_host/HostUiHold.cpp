// UI-hold mode: how long a making on a host thread holds the host's UI thread while an editor
// shows (this thread then runs the plug-in's message loop).
//
//   sonaplex_plugin_host ui-hold VST3|LV2 <bundle> [<plug-in URI>] [--makings N]
//                                [--median-hold-under MS] [--largest-hold-under MS]
//
// A first instance, made by JUCE's hosting, shows its editor in a window (under an X server). For
// each of N makings a host thread makes a component (LV2: an instance) straight through the
// module's entry point and then frees it, while this thread runs its loop one call at a time and
// times each call. A making's hold is the longest wait in one call while it lasts (the time the
// thread slept in the call: a lock's hold, not a paint, nor a loaded machine's queue for the
// CPU); the freeing's likewise (JUCE's
// VST3 wrapper deletes the processor under the message manager's lock); the longest call, paints
// included, is shown too. Two yardsticks, over as many rounds: JUCE's own order of magnitude, a
// host thread that takes this host's own message manager lock and lets it go, as JUCE's wrapper
// does to swap a pointer as it makes a component; and this thread with no host thread at all,
// over a making's median length (the editor's own waits). Each line gives the median and the
// largest over the rounds, in milliseconds.
//
// With --median-hold-under and --largest-hold-under the holds of the makings and of the freeings
// must stay under those bounds (the median over the rounds, and every round), or the mode fails.

#include "HostUiHold.h"
#include "HostModules.h"
#include "HostShownEditor.h"
#include "HostSupport.h"
#include "HostThreadSleep.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace juce
{
// JUCE's one turn of the Linux message loop (juce_linux_Messaging.cpp): every event ready now.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace sonaplex::host
{
namespace
{
    double nowMs()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }

    /** The longest of this thread's loop calls, and the longest time one call spent waiting (the
        time the thread slept in it: a message manager lock's hold, not a paint). */
    struct Longest
    {
        double callMs = 0.0, waitMs = 0.0;
    };

    /** Runs this thread's loop one call at a time until the condition holds. */
    Longest longestCallUntil (const std::function<bool()>& done)
    {
        Longest longest;
        ThreadSleep call;
        while (!done())
        {
            call.restart();
            if (!juce::dispatchNextMessageOnSystemQueue (true))
                std::this_thread::yield();
            longest.callMs = std::max (longest.callMs, call.elapsedMs());
            longest.waitMs = std::max (longest.waitMs, call.sleptMs());
        }
        return longest;
    }

    struct Figures
    {
        std::vector<double> values;

        double median() const
        {
            auto sorted = values;
            std::sort (sorted.begin(), sorted.end());
            return sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
        }

        double largest() const { return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end()); }
    };

    /** The longest calls and waits of each round. */
    struct Holds
    {
        Figures calls, waits;

        void add (Longest longest)
        {
            calls.values.push_back (longest.callMs);
            waits.values.push_back (longest.waitMs);
        }
    };

    void print (const std::string& what, const Figures& figures)
    {
        std::cout << std::fixed << std::setprecision (3) << what << ": median " << figures.median() << " ms, largest " << figures.largest() << " ms over " << figures.values.size() << std::endl;
    }

    void print (const std::string& what, const Holds& holds)
    {
        print ("the UI thread's longest wait in one call " + what, holds.waits);
        print ("the UI thread's longest call " + what, holds.calls);
    }

    /** What a host thread makes and frees in each round, straight through the module's entry. */
    struct Maker
    {
        std::function<void*()> make;
        std::function<void (void*)> free;
    };

    /** The bounds the holds must stay under; 0 for none. */
    struct Bounds
    {
        double medianMs = 0.0, largestMs = 0.0;
    };

    /** Whether the holds' waits keep within the bounds; says which does not. */
    bool keepsWithin (const std::string& what, const Holds& holds, const Bounds& bounds)
    {
        bool kept = true;
        if (bounds.medianMs > 0.0 && holds.waits.median() >= bounds.medianMs)
        {
            std::cout << "FAIL: the median of the UI thread's longest waits " << what << " is " << holds.waits.median() << " ms, not under " << bounds.medianMs << " ms" << std::endl;
            kept = false;
        }
        if (bounds.largestMs > 0.0 && holds.waits.largest() >= bounds.largestMs)
        {
            std::cout << "FAIL: the UI thread's longest wait " << what << " is " << holds.waits.largest() << " ms, not under " << bounds.largestMs << " ms" << std::endl;
            kept = false;
        }
        return kept;
    }

    int runUiHold (juce::AudioPluginFormat& format, const juce::String& identifier, const Maker& maker, int makings, const Bounds& bounds)
    {
        juce::String error;
        auto anchor = load (format, identifier, error);
        if (anchor == nullptr)
            return fail ("could not load the plug-in: " + error);
        auto editor = ShownEditor::show (*anchor, error);
        if (editor == nullptr)
            return fail (error);
        // The editor's first paints and the library's first look are not a making's.
        pumpFor (2000);

        Holds makingHolds, freeingHolds, juceSwaps, idle;
        Figures makingLengths;
        for (int round = 0; round < makings; ++round)
        {
            std::atomic<bool> made{false}, freed{false};
            std::atomic<double> madeAfterMs{0.0};
            void* instance = nullptr;
            const auto started = nowMs();
            std::thread host ([&]
                              {
                instance = maker.make();
                madeAfterMs = nowMs() - started;
                made = true;
                if (instance != nullptr)
                    maker.free (instance);
                freed = true; });
            makingHolds.add (longestCallUntil ([&]
                                               { return made.load(); }));
            freeingHolds.add (longestCallUntil ([&]
                                                { return freed.load(); }));
            host.join();
            if (instance == nullptr)
                return fail ("round " + juce::String (round + 1) + ": the module made nothing");
            makingLengths.values.push_back (madeAfterMs.load());
        }

        for (int round = 0; round < makings; ++round)
        {
            std::atomic<bool> done{false};
            std::thread host ([&]
                              {
                {
                    const juce::MessageManagerLock swap;
                }
                done = true; });
            juceSwaps.add (longestCallUntil ([&]
                                             { return done.load(); }));
            host.join();
        }

        const auto quietMs = makingLengths.median();
        for (int round = 0; round < makings; ++round)
        {
            const auto until = nowMs() + quietMs;
            idle.add (longestCallUntil ([&]
                                        { return nowMs() >= until; }));
        }

        print ("while a host thread makes", makingHolds);
        print ("while a host thread frees", freeingHolds);
        print ("while a host thread takes JUCE's message manager lock and lets it go", juceSwaps);
        print ("with no host thread, over a making's length", idle);
        print ("a making's length on the host thread", makingLengths);

        editor.reset();
        anchor.reset();
        drainMessages();
        const auto kept = keepsWithin ("while a host thread makes", makingHolds, bounds)
                          & keepsWithin ("while a host thread frees", freeingHolds, bounds);
        if (!kept)
            return 1;
        if (bounds.medianMs > 0.0 || bounds.largestMs > 0.0)
            std::cout << "PASS: the holds keep within their bounds" << std::endl;
        return 0;
    }
} // namespace

int runUiHoldMode (const juce::StringArray& args)
{
    int makings = 30;
    Bounds bounds;
    juce::StringArray positional;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--makings" && i + 1 < args.size())
            makings = juce::jmax (1, args[++i].getIntValue());
        else if (args[i] == "--median-hold-under" && i + 1 < args.size())
            bounds.medianMs = args[++i].getDoubleValue();
        else if (args[i] == "--largest-hold-under" && i + 1 < args.size())
            bounds.largestMs = args[++i].getDoubleValue();
        else
            positional.add (args[i]);
    }

    if (!namesPlugin (positional))
        return fail ("usage: sonaplex_plugin_host ui-hold VST3|LV2 <bundle> [<LV2 URI>] [--makings N] [--median-hold-under MS] [--largest-hold-under MS]");

    HostedPlugin hosted;
    if (const auto opened = openNamedPlugin (positional, hosted); opened.failed())
        return fail (opened.getErrorMessage());

    juce::String error;
    const auto bundle = moduleBundleOf (positional);
    if (positional[0] == "VST3")
    {
        const auto module = Vst3Module::open (bundle, error);
        if (module == nullptr)
            return fail (error);
        const Maker maker{[&module]
                          {
                              juce::String ignored;
                              return static_cast<void*> (module->makeComponentToKeep (ignored));
                          },
                          [] (void* made)
                          { static_cast<Steinberg::FUnknown*> (made)->release(); }};
        return runUiHold (*hosted.format, hosted.identifier, maker, makings, bounds);
    }

    const auto module = Lv2Module::open (bundle, positional[2], error);
    if (module == nullptr)
        return fail (error);
    const Maker maker{[&module]
                      { return static_cast<void*> (module->instantiate()); },
                      [&module] (void* made)
                      { module->cleanup (made); }};
    return runUiHold (*hosted.format, hosted.identifier, maker, makings, bounds);
}
} // namespace sonaplex::host
