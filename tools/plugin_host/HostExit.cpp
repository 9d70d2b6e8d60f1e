// Exit mode: a host that ends its process with the plug-in's instances still loaded, as hosts
// do that quit without unloading their plug-ins, or that end on an X error (Xlib's default
// handler calls exit). The instances are made, optionally restored with a library on every
// voice and played, optionally one shows its editor; once the plug-in's timers tick (its timer
// thread runs) and the editor is on screen, the host writes its line and ends the process with
// exit(), so that the statics of the process and of the plug-in's module are destroyed while the
// instances, their threads and their timers live on. (A return from main would not do: the host's
// JUCE would unload the VST3 module then, with its instances alive.)
//
//   sonaplex_plugin_host exit VST3|LV2 <bundle> [<plug-in URI>] [--instances N] [--play]
//                        [--state-library NAME|FOLDER] [--input IN.wav] [--editor]
//
// The process's status is the test: 0 when it ended cleanly, a signal when the plug-in's threads
// or timers ran into what the end destroyed.

#include "HostExit.h"
#include "CpuStarvation.h"
#include "HostLibraryState.h"
#include "HostSupport.h"

#include <cstdlib>
#include <iostream>
#include <vector>

namespace sonaplex::host
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int waitLimitMs = 60000;
    // The thread that gives the plug-in's timers their ticks.
    constexpr const char* timerThreadName = "Vesk Timer";

    struct ExitOptions
    {
        int instances = 2;
        bool play = false;
        bool editor = false;
        juce::File library, input;
    };

    void playBlocks (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int blocks)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto length = input.getNumSamples();

        for (int i = 0; i < blocks; ++i)
        {
            block.clear();
            if (length >= blockSize)
            {
                const auto start = (i * blockSize) % (length - blockSize + 1);
                for (int c = 0; c < 2; ++c)
                    block.copyFrom (c, 0, input, juce::jmin (c, input.getNumChannels() - 1), start, blockSize);
            }
            else
            {
                block.setSample (0, 0, 0.5f);
            }
            plugin.processBlock (block, midi);
            midi.clear();
        }
    }

    int runToExit (juce::AudioPluginFormat& format, const juce::String& identifier, const ExitOptions& options)
    {
        juce::String error;
        juce::MemoryBlock state;

        if (options.library != juce::File())
        {
            auto source = load (format, identifier, error, rate);
            if (source == nullptr)
                return fail ("could not load the plug-in: " + error);
            source->getStateInformation (state);
            source.reset();
            if (!putLibraryIntoState (state, options.library, true))
                return fail ("the plug-in's state is not the binary XML it should be");
        }

        juce::AudioBuffer<float> input;
        if (options.input != juce::File())
        {
            double inputRate = 0.0;
            input = readStereo (options.input, inputRate);
        }

        // Leaked on purpose: a host that ends this way never deletes them.
        auto* instances = new std::vector<std::unique_ptr<juce::AudioPluginInstance>>();

        for (int i = 0; i < options.instances; ++i)
        {
            auto plugin = load (format, identifier, error, rate);
            if (plugin == nullptr)
                return fail ("could not load the plug-in: " + error);

            plugin->setRateAndBufferSizeDetails (rate, blockSize);
            plugin->prepareToPlay (rate, blockSize);

            if (state.getSize() > 0)
                plugin->setStateInformation (state.getData(), (int) state.getSize());

            playBlocks (*plugin, input, options.play ? (int) (rate / blockSize) : 1);
            instances->push_back (std::move (plugin));
        }

        if (!waitFor ([]
                      { return hasThreadNamed (timerThreadName); },
                      waitLimitMs))
            return fail ("the plug-in's timers do not tick");

        if (options.editor)
        {
            auto& plugin = *instances->front();
            // Leaked with the instances: the window is up when the process ends.
            auto* editor = plugin.createEditorIfNeeded();
            if (editor == nullptr)
                return fail ("the plug-in made no editor");
            editor->setTopLeftPosition (0, 0);
            editor->addToDesktop (0);
            editor->setVisible (true);
            if (!waitFor ([editor]
                          { return editor->isShowing() && editor->getPeer() != nullptr; },
                          waitLimitMs))
                return fail ("the editor's window did not come up");
        }

        std::cout << "exit: " << options.instances << " instances loaded" << (options.play ? ", played" : "")
                  << (options.editor ? ", one showing its editor" : "") << "; the process ends with exit()" << std::endl;
        std::exit (0);
    }
} // namespace

int runExit (const juce::StringArray& args)
{
    ExitOptions options;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto hasValue = i + 1 < args.size();

        if (args[i] == "--instances" && hasValue)
            options.instances = juce::jmax (1, args[++i].getIntValue());
        else if (args[i] == "--play")
            options.play = true;
        else if (args[i] == "--editor")
            options.editor = true;
        else if (args[i] == "--state-library" && hasValue)
            options.library = resolveLibrary (args[++i]);
        else if (args[i] == "--input" && hasValue)
            options.input = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else
            positional.add (args[i]);
    }

    if (!namesPlugin (positional))
        return fail ("usage: sonaplex_plugin_host exit VST3|LV2 <bundle> [<LV2 URI>] [--instances N] [--play] "
                     "[--state-library NAME|FOLDER] [--input IN.wav] [--editor]");

    // Kept to the end of the process, as the instances are.
    auto* hosted = new HostedPlugin();
    if (const auto opened = openNamedPlugin (positional, *hosted); opened.failed())
        return fail (opened.getErrorMessage());

    return runToExit (*hosted->format, hosted->identifier, options);
}
} // namespace sonaplex::host
