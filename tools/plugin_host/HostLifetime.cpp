// Lifetime mode: instances built and deleted on host threads while the plug-in's message thread is
// kept from its messages, as hosts do that build and delete on threads of their own.
//
//   sonaplex_plugin_host lifetime VST3|LV2 <bundle> [<plug-in URI>] [--rounds N] [--starve]
//
// A first instance shows its editor in a window (under an X server): the host then drives the
// plug-in's message loop from this thread (VST3's run loop, LV2's idle calls), which becomes the
// plug-in's message thread, so that what this thread does is what the plug-in's message thread
// does. Each round runs two phases, each with two host threads that build an instance at once,
// restore a state into it, play a block and delete it:
//   - held: this thread sleeps, then runs without a look at its messages, each for longer than a
//     second, then handles its messages until both threads are done;
//   - polling (LV2): this thread waits for the two threads as JUCE's own waitForThreadToExit does,
//     sleeping 2 ms at a time and running no message. Not under VST3: JUCE's VST3 wrapper itself
//     takes the message manager's lock as it makes its component and as it deletes it, which
//     waits for this thread's messages, before any code of the plug-in's runs.
// --starve: the two threads, and every thread of the plug-in's, are starved of CPU while they
// build and delete (CpuStarvation), as on a busy machine. A thread that hangs fails the run once
// a bound of minutes has passed; a crash ends the process.
//
// JUCE's hosting makes every instance on its own message thread, and its LV2 hosting shares
// lilv's world, which is not for two threads at once: the host threads make VST3 instances
// through the format's own maker, called on them, and LV2 instances straight through the module's
// descriptor (HostModules.h), restoring the state through the state interface; they play no block
// (their ports stay unconnected). The anchor is made by JUCE's hosting on this thread.

#include "HostLifetime.h"
#include "CpuStarvation.h"
#include "HostModules.h"
#include "HostShownEditor.h"
#include "HostSupport.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace sonaplex::host
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    // How long a phase may take on a starved, loaded machine before its threads count as hung.
    constexpr double hangBoundMs = 10.0 * 60.0 * 1000.0;
    // What the plug-in's message thread is kept from its messages, in each way.
    constexpr double heldMs = 1300.0;

    struct LifetimeOptions
    {
        int rounds = 2;
        bool starve = false;
    };

    double nowMs()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }

    // JUCE's hosting makes a plug-in on its message thread (createInstanceFromDescription posts
    // there from any other thread); the format's own maker, which that posts to, is reached
    // through a class of JUCE's base, as a host of its own thread would call it.
    struct DirectCreation : juce::AudioPluginFormat
    {
        static std::unique_ptr<juce::AudioPluginInstance> create (juce::AudioPluginFormat& format, const juce::PluginDescription& description, juce::String& error)
        {
            std::unique_ptr<juce::AudioPluginInstance> made;
            const auto maker = &DirectCreation::createPluginInstance;
            (format.*maker) (description, rate, blockSize, [&] (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& message)
                             {
                                 made = std::move (instance);
                                 error = message; });
            return made;
        }
    };

    // What the host threads make their instances of: a VST3 format and its description, or the
    // LV2 module; and the state they restore.
    struct Source
    {
        juce::AudioPluginFormat* format = nullptr;
        juce::PluginDescription description;
        juce::MemoryBlock vst3State;
        std::unique_ptr<Lv2Module> lv2;
        std::string lv2State;
    };

    // One instance a host thread made: either kind.
    struct Made
    {
        std::unique_ptr<juce::AudioPluginInstance> vst3;
        LV2_Handle lv2 = nullptr;
    };

    // One host thread's part: builds an instance, restores the state, plays a block (VST3) and
    // deletes it.
    class HostThread
    {
    public:
        explicit HostThread (const Source& sourceToMake)
            : source (sourceToMake)
            , thread ([this]
                      { run(); })
        {
        }

        ~HostThread()
        {
            if (thread.joinable())
                thread.join();
        }

        bool isDone() const noexcept { return done.load(); }
        const juce::String& getError() const noexcept { return error; }

    private:
        void run()
        {
            if (source.lv2 != nullptr)
            {
                kept.lv2 = source.lv2->instantiate();
                if (kept.lv2 == nullptr)
                    error = "the LV2 module made no instance";
                else
                    source.lv2->restore (kept.lv2, source.lv2State);
            }
            else
            {
                kept.vst3 = DirectCreation::create (*source.format, source.description, error);
                if (kept.vst3 != nullptr)
                {
                    auto& plugin = *kept.vst3;
                    plugin.setRateAndBufferSizeDetails (rate, blockSize);
                    plugin.prepareToPlay (rate, blockSize);
                    plugin.setStateInformation (source.vst3State.getData(), (int) source.vst3State.getSize());
                    juce::AudioBuffer<float> block (2, blockSize);
                    block.clear();
                    juce::MidiBuffer midi;
                    plugin.processBlock (block, midi);
                }
                else if (error.isEmpty())
                {
                    error = "the VST3 module made no instance";
                }
            }
            kept.vst3.reset();
            if (kept.lv2 != nullptr)
                source.lv2->cleanup (std::exchange (kept.lv2, nullptr));
            done = true;
        }

        const Source& source;
        juce::String error;
        Made kept;
        std::atomic<bool> done{false};
        std::thread thread;
    };

    void holdAsleep (double forMs)
    {
        // Asleep, as a message thread blocked in a join or in another host thread's blocking call.
        std::this_thread::sleep_for (std::chrono::duration<double, std::milli> (forMs));
    }

    void holdRunning (double forMs)
    {
        // Running, as a message thread busy with work of its own, and no look at its messages.
        const auto until = nowMs() + forMs;
        while (nowMs() < until)
        {
        }
    }

    // Starts two host threads, each making and deleting an instance.
    struct Pair
    {
        explicit Pair (const Source& source)
            : threads{std::make_unique<HostThread> (source), std::make_unique<HostThread> (source)}
        {
        }

        bool isDone() const { return threads[0]->isDone() && threads[1]->isDone(); }
        juce::String getError() const { return threads[0]->getError().isNotEmpty() ? threads[0]->getError() : threads[1]->getError(); }

        std::unique_ptr<HostThread> threads[2];
    };

    int runLifetime (juce::AudioPluginFormat& format, const juce::String& identifier, const juce::File& lv2Bundle, const LifetimeOptions& options)
    {
        juce::String error;
        auto anchor = load (format, identifier, error, rate);
        if (anchor == nullptr)
            return fail ("could not load the plug-in: " + error);

        Source source;
        const auto isVst3 = lv2Bundle == juce::File();
        if (isVst3)
        {
            juce::OwnedArray<juce::PluginDescription> types;
            format.findAllTypesForFile (types, identifier);
            if (types.isEmpty())
                return fail ("no plug-in found in " + identifier);
            source.format = &format;
            source.description = *types[0];
            anchor->getStateInformation (source.vst3State);
        }
        else
        {
            source.lv2 = Lv2Module::open (lv2Bundle, identifier, error);
            if (source.lv2 == nullptr)
                return fail (error);
            const auto first = source.lv2->instantiate();
            if (first == nullptr)
                return fail ("the LV2 module made no instance");
            source.lv2State = source.lv2->save (first);
            source.lv2->cleanup (first);
        }
        if (source.vst3State.getSize() == 0 && source.lv2State.empty())
            return fail ("the plug-in saved no state");

        auto editor = ShownEditor::show (*anchor, error);
        if (editor == nullptr)
            return fail (error);

        std::optional<CpuStarvation> starvation;
        if (options.starve)
        {
            starvation.emplace();
            starvation->spareThreadsRunningNow();
        }

        for (int round = 0; round < options.rounds; ++round)
        {
            // Held: asleep, then running, each past a second, while the two threads build and delete.
            {
                if (starvation)
                    starvation->begin();
                const auto started = nowMs();
                Pair pair (source);
                holdAsleep (heldMs);
                holdRunning (heldMs);
                const auto finished = waitFor ([&]
                                               { return pair.isDone(); },
                                               (int) hangBoundMs);
                if (starvation)
                    starvation->end();
                if (!finished)
                    return fail ("round " + juce::String (round + 1) + ", held: a host thread hung");
                if (pair.getError().isNotEmpty())
                    return fail ("could not make an instance: " + pair.getError());
                std::cout << "round " << round + 1 << ", held: 2 instances built and deleted on host threads in " << juce::roundToInt (nowMs() - started) << " ms"
                          << (options.starve ? " (starved)" : "") << std::endl;
            }

            // Polling: this thread waits for the two threads, sleeping 2 ms at a time.
            if (!isVst3)
            {
                if (starvation)
                    starvation->begin();
                const auto started = nowMs();
                Pair pair (source);
                while (!pair.isDone() && nowMs() - started < hangBoundMs)
                    juce::Thread::sleep (2);
                const auto finished = pair.isDone();
                // Hung threads are let go, so that the process can end.
                if (!finished)
                    waitFor ([&]
                             { return pair.isDone(); },
                             (int) hangBoundMs);
                if (starvation)
                    starvation->end();
                if (!finished)
                    return fail ("round " + juce::String (round + 1) + ", polling: a host thread hung waiting for the message thread");
                if (pair.getError().isNotEmpty())
                    return fail ("could not make an instance: " + pair.getError());

                std::cout << "round " << round + 1 << ", polling: 2 instances built and deleted on host threads in " << juce::roundToInt (nowMs() - started) << " ms"
                          << (options.starve ? " (starved)" : "") << std::endl;
            }
        }

        // As a host closes: the editor first.
        editor.reset();
        anchor.reset();
        drainMessages();
        std::cout << "PASS" << std::endl;
        return 0;
    }
} // namespace

int runLifetimeMode (const juce::StringArray& args)
{
    LifetimeOptions options;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--rounds" && i + 1 < args.size())
            options.rounds = juce::jmax (1, args[++i].getIntValue());
        else if (args[i] == "--starve")
            options.starve = true;
        else
            positional.add (args[i]);
    }

    if (!namesPlugin (positional))
        return fail ("usage: sonaplex_plugin_host lifetime VST3|LV2 <bundle> [<LV2 URI>] [--rounds N] [--starve]");

    HostedPlugin hosted;
    if (const auto opened = openNamedPlugin (positional, hosted); opened.failed())
        return fail (opened.getErrorMessage());

    // The host threads load an LV2 module themselves, from where JUCE loaded it.
    const auto lv2Bundle = positional[0] == "LV2" ? moduleBundleOf (positional) : juce::File();
    return runLifetime (*hosted.format, hosted.identifier, lv2Bundle, options);
}
} // namespace sonaplex::host
