// Thread-pairs mode: host threads make and free what a host makes, two kinds at a time on two
// threads and then every kind at once, with no editor shown (the plug-in's own message thread
// runs), as hosts do that scan, load and close plug-ins on workers of their own.
//
//   sonaplex_plugin_host thread-pairs VST3|LV2 <bundle> [<plug-in URI>] [--acts N] [--paced]
//                                     [--pair K+K]
//
// VST3 kinds: a component made and freed, a controller made and freed, the factory asked for and
// released, the factory given a host context; each act asks for the factory and releases it.
// LV2 kinds: an instance made and freed, the descriptors asked for, a user interface made, given
// an idle call and freed on an instance the thread keeps, in a window of this host's (under an X
// server; fewer of these, as each takes a hundred times as long).
// For every pair of kinds, a kind with itself too, two threads act N times each at once; then
// every kind at once, a thread each, beside two more threads that make (components, instances).
// --pair: that pair alone (of component, controller, factory, context; instance, descriptors, ui).
// --paced: each thread rests between its acts for a time drawn anew each time (up to 4 ms), so
// that the threads meet at every point of each other's acts; otherwise they act back to back.
// The module is reached straight through its entry points (HostModules.h). A watchdog bounds each
// step: past it the run prints "HANG:" with the step and every thread's stack and ends the
// process with exit code 3.

#include "HostThreadPairs.h"
#include "HostModules.h"
#include "HostSupport.h"
#include "HostWatchdog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace sonaplex::host
{
namespace
{
    // How long one step may take on a loaded machine before the watchdog calls it hung.
    constexpr auto stepBound = std::chrono::minutes (4);
    constexpr int longestRestMicroseconds = 4000;

    /** One kind of act, and what a thread of that kind does first and last: each is given the
        thread's own slot (the instance an LV2 user interface is made on) and returns its failure,
        or nothing. */
    struct Kind
    {
        using Step = std::function<juce::String (void*& kept)>;

        std::string id, name;
        Step act;
        // A user interface takes a hundred times as long to make as the rest: fewer of it.
        int actsPerFour = 4;
        Step begin = [] (void*&)
        { return juce::String(); };
        Step end = [] (void*&)
        { return juce::String(); };
    };

    /** A host thread's whole part: begin, N acts, end. */
    juce::String actRepeatedly (const Kind& kind, int acts, bool paced, unsigned seed)
    {
        void* kept = nullptr;
        if (const auto failed = kind.begin (kept); failed.isNotEmpty())
            return failed;
        std::mt19937 rests (seed);
        std::uniform_int_distribution<int> rest (0, longestRestMicroseconds);
        juce::String failure;
        const auto ownActs = juce::jmax (1, acts * kind.actsPerFour / 4);
        for (int i = 0; i < ownActs && failure.isEmpty(); ++i)
        {
            failure = kind.act (kept);
            // Only spreads the acts over the other threads'; no result depends on it.
            if (paced)
                std::this_thread::sleep_for (std::chrono::microseconds (rest (rests)));
        }
        const auto ended = kind.end (kept);
        return failure.isNotEmpty() ? failure : ended;
    }

    /** Runs each kind on a thread of its own, all at once, and waits for them all. */
    juce::String actTogether (const std::vector<const Kind*>& kinds, int acts, bool paced)
    {
        std::vector<juce::String> failures (kinds.size());
        std::vector<std::thread> threads;
        std::atomic<bool> go{false};
        for (size_t i = 0; i < kinds.size(); ++i)
            threads.emplace_back ([&, i]
                                  {
                while (!go.load())
                    std::this_thread::yield();
                failures[i] = actRepeatedly (*kinds[i], acts, paced, (unsigned) (i + 1)); });
        go = true;
        for (auto& thread : threads)
            thread.join();
        for (size_t i = 0; i < kinds.size(); ++i)
            if (failures[i].isNotEmpty())
                return juce::String (kinds[i]->name) + ": " + failures[i];
        return {};
    }

    std::vector<Kind> vst3Kinds (const Vst3Module& module)
    {
        return {{"component", "a component made and freed", [&module] (void*&)
                 { return module.makeComponent(); }},
                {"controller", "a controller made and freed", [&module] (void*&)
                 { return module.makeController(); }},
                {"factory", "the factory asked for and released", [&module] (void*&)
                 { return module.askForTheFactory(); }},
                {"context", "the factory given a host context", [&module] (void*&)
                 { return module.giveAHostContext(); }}};
    }

    std::vector<Kind> lv2Kinds (const Lv2Module& module, void* parentWindow)
    {
        std::vector<Kind> kinds{{"instance", "an instance made and freed", [&module] (void*&)
                                 { return module.makeAndFreeInstance(); }},
                                {"descriptors", "the descriptors asked for", [&module] (void*&)
                                 { return module.askForDescriptors(); }}};
        if (parentWindow != nullptr)
            kinds.push_back ({"ui", "a user interface made, idled and freed", [&module, parentWindow] (void*& instance)
                              { return module.makeAndFreeUi (instance, parentWindow); },
                              1,
                              [&module] (void*& instance)
                              {
                                  instance = module.instantiate();
                                  return instance != nullptr ? juce::String() : juce::String ("the module made no instance");
                              },
                              [&module] (void*& instance)
                              {
                                  module.cleanup (std::exchange (instance, nullptr));
                                  return juce::String();
                              }});
        return kinds;
    }

    int runThreadPairs (const std::vector<Kind>& kinds, const juce::String& onlyPair, int acts, bool paced)
    {
        const auto pace = std::string (paced ? "paced" : "unpaced");
        Watchdog watchdog (std::chrono::duration_cast<std::chrono::milliseconds> (stepBound));
        int steps = 0;
        for (size_t a = 0; a < kinds.size(); ++a)
        {
            for (size_t b = a; b < kinds.size(); ++b)
            {
                if (onlyPair.isNotEmpty() && onlyPair != juce::String (kinds[a].id + "+" + kinds[b].id) && onlyPair != juce::String (kinds[b].id + "+" + kinds[a].id))
                    continue;
                const auto what = kinds[a].name + " beside " + kinds[b].name + ", " + pace;
                watchdog.step (what);
                const auto started = juce::Time::getMillisecondCounterHiRes();
                if (const auto failed = actTogether ({&kinds[a], &kinds[b]}, acts, paced); failed.isNotEmpty())
                    return fail (juce::String (what) + ": " + failed);
                std::cout << what << ": " << acts << " acts on each of 2 threads in "
                          << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - started) << " ms, no hang" << std::endl;
                ++steps;
            }
        }

        if (onlyPair.isNotEmpty())
        {
            if (steps == 0)
                return fail ("no pair of kinds " + onlyPair);
            std::cout << "PASS" << std::endl;
            return 0;
        }

        // Every kind at once, and two more threads making what the first kind makes.
        std::vector<const Kind*> all;
        for (const auto& kind : kinds)
            all.push_back (&kind);
        all.push_back (&kinds.front());
        all.push_back (&kinds.front());
        const auto what = "every kind at once beside two more threads of " + kinds.front().name + ", " + pace;
        watchdog.step (what);
        if (const auto failed = actTogether (all, acts, paced); failed.isNotEmpty())
            return fail (juce::String (what) + ": " + failed);
        std::cout << what << ": " << acts << " acts on each of " << all.size() << " threads, no hang" << std::endl;
        ++steps;

        std::cout << steps << " steps of host threads making and freeing at once, no hang" << std::endl;
        std::cout << "PASS" << std::endl;
        return 0;
    }
} // namespace

int runThreadPairsMode (const juce::StringArray& args)
{
    int acts = 30;
    bool paced = false;
    juce::String onlyPair;
    juce::StringArray positional;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--acts" && i + 1 < args.size())
            acts = juce::jmax (1, args[++i].getIntValue());
        else if (args[i] == "--paced")
            paced = true;
        else if (args[i] == "--pair" && i + 1 < args.size())
            onlyPair = args[++i];
        else
            positional.add (args[i]);
    }

    if (!namesPlugin (positional))
        return fail ("usage: sonaplex_plugin_host thread-pairs VST3|LV2 <bundle> [<LV2 URI>] [--acts N] [--paced] [--pair K+K]");

    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    juce::String error;
    if (positional[0] == "VST3")
    {
        const auto module = Vst3Module::open (bundle, error);
        if (module == nullptr)
            return fail (error);
        return runThreadPairs (vst3Kinds (*module), onlyPair, acts, paced);
    }

    const auto module = Lv2Module::open (bundle, positional[2], error);
    if (module == nullptr)
        return fail (error);

    // The window user interfaces are made in: this host's own, on this thread.
    std::unique_ptr<juce::Component> parent;
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
    {
        parent = std::make_unique<juce::Component>();
        parent->setSize (400, 300);
        parent->addToDesktop (0);
        parent->setVisible (true);
        if (!waitFor ([&]
                      { return parent->isShowing() && parent->getPeer() != nullptr; },
                      60000))
            return fail ("the host's window did not come up");
    }
    const auto result = runThreadPairs (lv2Kinds (*module, parent != nullptr ? parent->getPeer()->getNativeHandle() : nullptr), onlyPair, acts, paced);
    parent.reset();
    return result;
}
} // namespace sonaplex::host
