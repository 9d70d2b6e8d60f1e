// Build-race mode: the host's UI thread makes and frees instances and asks for the module's entry
// while a host thread of its own builds, as a host does that scans or loads on a worker while the
// user opens plug-ins.
//
//   sonaplex_plugin_host build-race VST3|LV2 <bundle> [<plug-in URI>] [--rounds N]
//
// A first instance, made by JUCE's hosting, shows its editor in a window (under an X server): this
// thread then drives the plug-in's message loop, and so is the plug-in's message thread. Each step
// starts a host thread that builds an instance and frees it, and this thread does one act of its
// own, in one order:
//   - the host thread first (this thread acts 0, 3 or 30 ms after the host thread went in),
//   - this thread first (the host thread goes in 0, 3 or 30 ms after this thread did),
//   - both at once;
// VST3 acts: a component made and freed, a controller made and freed, the factory asked for, given
// a host context and released; the host thread makes a component through a factory of its own.
// LV2 acts: an instance made and freed, a user interface made on an instance of this thread's,
// given an idle call and freed, the descriptors asked for; the host thread makes an instance. The module is reached
// straight through its entry point (JUCE's hosting makes every instance on its message thread).
// Then this thread handles its messages until the host thread is done.
// A watchdog thread bounds each step: past it the run prints "HANG:" with the step and every
// thread's stack (gdb, where it is found) and ends the process with exit code 3.

#include "HostBuildRace.h"
#include "HostModules.h"
#include "HostShownEditor.h"
#include "HostSupport.h"
#include "HostWatchdog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sonaplex::host
{
namespace
{
    constexpr double rate = 48000.0;
    // How long one step may take on a loaded machine before the watchdog calls it hung.
    constexpr int stepBoundMs = 180 * 1000;
    constexpr int lagsMs[] = {0, 3, 30};

    //==============================================================================
    enum class Order
    {
        hostThreadFirst,
        uiThreadFirst,
        together
    };

    std::string describe (Order order, int lagMs)
    {
        switch (order)
        {
            case Order::hostThreadFirst:
                return "the host thread first, this thread " + std::to_string (lagMs) + " ms later";
            case Order::uiThreadFirst:
                return "this thread first, the host thread " + std::to_string (lagMs) + " ms later";
            case Order::together:
                break;
        }
        return "both at once";
    }

    void lag (int ms)
    {
        // Only spreads the steps over the other side's making; no result depends on it.
        if (ms > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (ms));
    }

    /** Runs hostWork on a new thread and uiWork on this one in the order given, then handles this
        thread's messages until the host thread is done. Each work returns its failure, or nothing. */
    juce::String raceStep (Order order, int lagMs, const std::function<juce::String()>& hostWork, const std::function<juce::String()>& uiWork)
    {
        std::atomic<bool> hostGoingIn{false}, uiGoingIn{false}, go{false}, hostDone{false};
        juce::String hostError;

        std::thread hostThread ([&]
                                {
            if (order == Order::uiThreadFirst)
            {
                while (!uiGoingIn.load())
                    std::this_thread::yield();
                lag (lagMs);
            }
            else if (order == Order::together)
            {
                while (!go.load())
                    std::this_thread::yield();
            }
            hostGoingIn = true;
            hostError = hostWork();
            hostDone = true; });

        if (order == Order::hostThreadFirst)
        {
            while (!hostGoingIn.load())
                std::this_thread::yield();
            lag (lagMs);
        }
        else if (order == Order::together)
        {
            go = true;
        }
        uiGoingIn = true;
        const auto uiError = uiWork();

        // The host thread's freeing may wait for this thread's messages (JUCE's VST3 wrapper takes
        // the message manager's lock to delete its component).
        waitFor ([&]
                 { return hostDone.load(); },
                 stepBoundMs * 2);
        hostThread.join();

        if (uiError.isNotEmpty())
            return "this thread: " + uiError;
        if (hostError.isNotEmpty())
            return "the host thread: " + hostError;
        return {};
    }

    //==============================================================================
    struct Act
    {
        const char* name;
        std::function<juce::String()> run;
    };

    int runBuildRace (juce::AudioPluginFormat& format, const juce::String& identifier, const juce::File& bundle, const juce::String& lv2Uri, int rounds)
    {
        juce::String error;
        auto anchor = load (format, identifier, error, rate);
        if (anchor == nullptr)
            return fail ("could not load the plug-in: " + error);

        auto editor = ShownEditor::show (*anchor, error);
        if (editor == nullptr)
            return fail (error);

        std::unique_ptr<Vst3Module> vst3;
        std::unique_ptr<Lv2Module> lv2;
        LV2_Handle uiInstance = nullptr;
        std::function<juce::String()> hostWork;
        std::vector<Act> acts;
        if (lv2Uri.isNotEmpty())
        {
            lv2 = Lv2Module::open (bundle, lv2Uri, error);
            if (lv2 == nullptr)
                return fail (error);
            uiInstance = lv2->instantiate();
            if (uiInstance == nullptr)
                return fail ("the LV2 module made no instance");
            auto* const parent = editor->get().getPeer()->getNativeHandle();
            auto& module = *lv2;
            hostWork = [&module]
            { return module.makeAndFreeInstance(); };
            acts = {{"an instance made and freed", [&module]
                     { return module.makeAndFreeInstance(); }},
                    {"a user interface made, idled and freed", [&module, uiInstance, parent]
                     { return module.makeAndFreeUi (uiInstance, parent); }},
                    {"the descriptors asked for", [&module]
                     { return module.askForDescriptors(); }}};
        }
        else
        {
            vst3 = Vst3Module::open (bundle, error);
            if (vst3 == nullptr)
                return fail (error);
            const auto& module = *vst3;
            hostWork = [&module]
            { return module.makeComponent(); };
            acts = {{"a component made and freed", [&module]
                     { return module.makeComponent(); }},
                    {"a controller made and freed", [&module]
                     { return module.makeController(); }},
                    {"the factory asked for, given a host context and released", [&module]
                     { return module.giveAHostContext(); }}};
        }

        struct Step
        {
            Order order;
            int lagMs;
        };
        std::vector<Step> orders;
        for (const auto lagMs : lagsMs)
            orders.push_back ({Order::hostThreadFirst, lagMs});
        for (const auto lagMs : lagsMs)
            orders.push_back ({Order::uiThreadFirst, lagMs});
        orders.push_back ({Order::together, 0});

        int steps = 0;
        {
            Watchdog watchdog{std::chrono::milliseconds (stepBoundMs)};
            for (int round = 0; round < rounds; ++round)
            {
                for (const auto& act : acts)
                {
                    for (const auto& step : orders)
                    {
                        const auto what = "round " + std::to_string (round + 1) + ", " + act.name + " on the UI thread, " + describe (step.order, step.lagMs);
                        watchdog.step (what);
                        if (const auto failed = raceStep (step.order, step.lagMs, hostWork, act.run); failed.isNotEmpty())
                            return fail (juce::String (what) + ": " + failed);
                        ++steps;
                    }
                }
                std::cout << "round " << round + 1 << ": " << acts.size() * orders.size() << " steps, no hang" << std::endl;
            }
        }

        if (uiInstance != nullptr)
            lv2->cleanup (uiInstance);
        editor.reset();
        anchor.reset();
        drainMessages();
        std::cout << steps << " steps of the UI thread and a host thread building at once, no hang" << std::endl;
        std::cout << "PASS" << std::endl;
        return 0;
    }
} // namespace

int runBuildRaceMode (const juce::StringArray& args)
{
    int rounds = 2;
    juce::StringArray positional;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--rounds" && i + 1 < args.size())
            rounds = juce::jmax (1, args[++i].getIntValue());
        else
            positional.add (args[i]);
    }

    if (!namesPlugin (positional))
        return fail ("usage: sonaplex_plugin_host build-race VST3|LV2 <bundle> [<LV2 URI>] [--rounds N]");

    HostedPlugin hosted;
    if (const auto opened = openNamedPlugin (positional, hosted); opened.failed())
        return fail (opened.getErrorMessage());

    const auto isLv2 = positional[0] == "LV2";
    return runBuildRace (*hosted.format, hosted.identifier, moduleBundleOf (positional), isLv2 ? positional[2] : juce::String(), rounds);
}
} // namespace sonaplex::host
