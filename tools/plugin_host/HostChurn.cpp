// Churn mode: instances made and deleted as a busy session makes and deletes them, while their
// libraries load.
//
//   sonaplex_plugin_host churn VST3|LV2 <bundle> [<LV2 URI>] --state-library NAME|FOLDER
//                        [--rounds N] [--instances N] [--starve] [--await-disk]
//
// Each round makes the instances one after another, each restored from a state that names the
// library on every voice and caught at another moment of its load: restored and never prepared,
// prepared and deleted within its first block, played a moment, or restored before the prepare
// with the host's message loop run between the two. All of a round's instances then go at once,
// in one order or the other. --starve: every deletion, and the plug-in's unloading at the end of
// the process, run while the process is starved of CPU (CpuStarvation): a thread of the plug-in
// may then wait seconds to run, and must be waited for, never killed (JUCE's kill of a thread
// aborts the host). The host's own threads, made before the plug-in is loaded, are spared. Exits 0 when every instance went; the caller checks that no thread was killed.
// Each round's line counts the process's threads, and the plug-in's library loaders among them.
// --await-disk: for a caller that stalls the libraries folder once the state is made: the host
// says "churn: ready" and reads a line before the rounds, and once they are done says
// "churn: awaiting the disk" and reads another (the folder answers again), then waits, within a
// bound of minutes, until no loader thread is left, saying "churn: loaders ended".

#include "HostChurn.h"
#include "CpuStarvation.h"
#include "HostLibraryState.h"
#include "HostSupport.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonaplex::host
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    // The plug-in's loader threads, as it names them.
    constexpr const char* loaderThreadName = "Library Loader";
    // How long the loaders may take to end once the disk answers, on a loaded machine.
    constexpr int loadersEndBoundMs = 3 * 60 * 1000;

    // Reads the caller's next line: its word that the disk stalls, or answers again.
    bool awaitCallersWord (const char* saying)
    {
        std::cout << "churn: " << saying << std::endl;
        std::string line;
        return static_cast<bool> (std::getline (std::cin, line));
    }

    struct ChurnOptions
    {
        juce::File library;
        int rounds = 3;
        int instances = 4;
        bool starve = false;
        bool awaitDisk = false;
    };

    // Kept to the end of the process once the churn is done: the plug-in's module is unloaded
    // after main returns, starved too.
    std::optional<CpuStarvation>& starvation()
    {
        static std::optional<CpuStarvation> starved;
        return starved;
    }

    void play (juce::AudioPluginInstance& plugin, int blocks)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        for (int i = 0; i < blocks; ++i)
        {
            block.clear();
            block.setSample (0, 0, 0.5f);
            plugin.processBlock (block, midi);
            drainMessages();
        }
    }

    // A state naming the library on every voice, saved from an instance as a host saves one.
    bool makeState (juce::AudioPluginFormat& format, const juce::String& identifier, const juce::File& library, juce::MemoryBlock& state, juce::String& error)
    {
        auto source = load (format, identifier, error, rate);
        if (source == nullptr)
            return false;
        source->setRateAndBufferSizeDetails (rate, blockSize);
        source->prepareToPlay (rate, blockSize);
        play (*source, 1);
        source->getStateInformation (state);
        source->releaseResources();
        source.reset();
        if (state.getSize() == 0 || !putLibraryIntoState (state, library, true))
        {
            error = "the plug-in's state is not the binary XML it should be";
            return false;
        }
        return true;
    }

    // One instance caught at the moment of its load the number picks.
    std::unique_ptr<juce::AudioPluginInstance> instanceAt (int moment, juce::AudioPluginFormat& format, const juce::String& identifier, const juce::MemoryBlock& state, juce::String& error)
    {
        auto plugin = load (format, identifier, error, rate);
        if (plugin == nullptr)
            return nullptr;

        const auto restore = [&]
        { plugin->setStateInformation (state.getData(), (int) state.getSize()); };
        const auto prepare = [&]
        {
            plugin->setRateAndBufferSizeDetails (rate, blockSize);
            plugin->prepareToPlay (rate, blockSize);
        };

        switch (moment % 4)
        {
            case 0: // restored, never prepared
                restore();
                break;
            case 1: // deleted within its first block
                prepare();
                restore();
                play (*plugin, 1);
                break;
            case 2: // played a moment
                prepare();
                restore();
                pumpFor (50);
                play (*plugin, 20);
                break;
            default: // as DAWs open a session
                restore();
                pumpFor (300);
                prepare();
                play (*plugin, 5);
                break;
        }
        return plugin;
    }

    // The host's own JUCE timer thread, made before any plug-in is loaded, so that the starvation
    // spares it with the host's other threads: the host's JUCE stops it at shutdown, after main,
    // with a deadline of 4 s that ends in a kill, and only the plug-in's threads are on trial.
    void startHostsTimerThread()
    {
        struct Tick : juce::Timer
        {
            void timerCallback() override {}
        } tick;
        tick.startTimer (1000);
        waitFor ([]
                 { return hasThreadNamed ("JUCE Timer"); },
                 60000);
        tick.stopTimer();
    }

    int churn (juce::AudioPluginFormat& format, const juce::String& identifier, const ChurnOptions& options)
    {
        if (options.starve)
        {
            startHostsTimerThread();
            starvation().emplace();
            starvation()->spareThreadsRunningNow();
        }

        juce::String error;
        juce::MemoryBlock state;
        if (!makeState (format, identifier, options.library, state, error))
            return fail ("could not make the state: " + error);
        if (options.awaitDisk && !awaitCallersWord ("ready"))
            return fail ("no word came to go on");

        int deleted = 0;
        for (int round = 0; round < options.rounds; ++round)
        {
            std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
            for (int i = 0; i < options.instances; ++i)
            {
                auto plugin = instanceAt (round * options.instances + i, format, identifier, state, error);
                if (plugin == nullptr)
                    return fail ("could not load the plug-in: " + error);
                instances.push_back (std::move (plugin));
            }

            if (starvation())
                starvation()->begin();
            const auto started = juce::Time::getMillisecondCounterHiRes();
            if (round % 2 == 1)
                std::reverse (instances.begin(), instances.end());
            for (auto& plugin : instances)
            {
                plugin.reset();
                ++deleted;
            }
            const auto tookMs = juce::Time::getMillisecondCounterHiRes() - started;
            if (starvation())
                starvation()->end();
            std::cout << "round " << round + 1 << ": " << options.instances << " instances deleted in " << juce::roundToInt (tookMs) << " ms"
                      << (options.starve ? " (starved)" : "");
            drainMessages();
            std::cout << "; threads " << countThreadsNamed (nullptr) << ", loaders " << countThreadsNamed (loaderThreadName) << std::endl;
        }

        std::cout << "churn: " << deleted << " instances deleted" << std::endl;
        if (options.awaitDisk)
        {
            if (!awaitCallersWord ("awaiting the disk"))
                return fail ("no word came that the disk answers");
            if (!waitFor ([]
                          { return countThreadsNamed (loaderThreadName) == 0; },
                          loadersEndBoundMs))
                return fail (juce::String (countThreadsNamed (loaderThreadName)) + " loader threads did not end once the disk answered");
            std::cout << "churn: loaders ended; threads " << countThreadsNamed (nullptr) << std::endl;
        }
        // The plug-in's module goes after main returns, starved as well.
        if (starvation())
            starvation()->begin();
        return 0;
    }
} // namespace

int runChurn (const juce::StringArray& args)
{
    ChurnOptions options;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto hasValue = i + 1 < args.size();

        if (args[i] == "--state-library" && hasValue)
            options.library = resolveLibrary (args[++i]);
        else if (args[i] == "--rounds" && hasValue)
            options.rounds = juce::jmax (1, args[++i].getIntValue());
        else if (args[i] == "--instances" && hasValue)
            options.instances = juce::jmax (1, args[++i].getIntValue());
        else if (args[i] == "--starve")
            options.starve = true;
        else if (args[i] == "--await-disk")
            options.awaitDisk = true;
        else
            positional.add (args[i]);
    }

    const auto kind = positional[0];
    const auto wanted = kind == "LV2" ? 3 : 2;
    if ((kind != "VST3" && kind != "LV2") || positional.size() != wanted || options.library == juce::File())
        return fail ("usage: sonaplex_plugin_host churn VST3|LV2 <bundle> [<LV2 URI>] --state-library NAME|FOLDER [--rounds N] [--instances N] [--starve] [--await-disk]");

    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    if (!bundle.isDirectory())
        return fail ("no bundle at " + bundle.getFullPathName());
    if (!options.awaitDisk && !options.library.isDirectory())
        std::cout << "note: no library at " << options.library.getFullPathName() << "; the plug-in will report it as missing" << std::endl;

    HostedPlugin hosted;
    if (const auto opened = openFormat (kind, bundle, positional[2], hosted); opened.failed())
        return fail (opened.getErrorMessage());

    return churn (*hosted.format, hosted.identifier, options);
}
} // namespace sonaplex::host
