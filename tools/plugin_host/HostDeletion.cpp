// Deletion mode: a host that deletes an instance straight after playing it. Each round makes an
// instance, restores a state that names the library on all four voices, fully wet (before the
// prepare in even rounds, after it in odd ones: DAWs do either), plays --seconds of the input (4
// by default, looped) as fast as its blocks go, and deletes the instance at once, running no
// message in between: the library may still be loading, and what the plug-in tells the host may
// be on its way. A crash ends the process; each round that ends is printed.
//
//   sonaplex_plugin_host delete-after-play VST3|LV2 <bundle> [<plug-in URI>] --state-library NAME|FOLDER
//                        --input IN.wav [--seconds S] [--rounds N]

#include "HostDeletion.h"
#include "HostLibraryState.h"
#include "HostSupport.h"

#include <iostream>

namespace sonaplex::host
{
namespace
{
    constexpr int blockSize = 256;

    struct DeletionOptions
    {
        juce::File library, input;
        double seconds = 4.0;
        int rounds = 1;
    };

    int deleteAfterPlay (juce::AudioPluginFormat& format, const juce::String& identifier, const DeletionOptions& options)
    {
        if (!options.library.isDirectory())
            return fail ("no library folder at " + options.library.getFullPathName());

        double rate = 0.0;
        const auto input = readStereo (options.input, rate);
        const auto length = input.getNumSamples();
        if (length < blockSize)
            return fail ("cannot read " + options.input.getFullPathName() + ", or it is shorter than a block");

        // The state a new instance saves, naming the library on every voice, fully wet.
        juce::String error;
        juce::MemoryBlock state;
        {
            auto source = load (format, identifier, error, rate);
            if (source == nullptr)
                return fail ("could not load the plug-in: " + error);
            source->getStateInformation (state);
        }
        if (!putLibraryIntoState (state, options.library, true))
            return fail ("the plug-in's state is not the binary XML it should be");

        const auto samplesToPlay = juce::jmax (blockSize, (int) (options.seconds * rate));
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int round = 0; round < options.rounds; ++round)
        {
            auto plugin = load (format, identifier, error, rate);
            if (plugin == nullptr)
                return fail ("round " + juce::String (round + 1) + ": could not load the plug-in: " + error);

            const auto restoreFirst = round % 2 == 0;
            if (restoreFirst)
                plugin->setStateInformation (state.getData(), (int) state.getSize());
            plugin->setRateAndBufferSizeDetails (rate, blockSize);
            plugin->prepareToPlay (rate, blockSize);
            if (!restoreFirst)
                plugin->setStateInformation (state.getData(), (int) state.getSize());

            for (int played = 0, position = 0; played < samplesToPlay; played += blockSize)
            {
                const auto fromInput = juce::jmin (blockSize, length - position);
                block.clear();
                for (int ch = 0; ch < 2; ++ch)
                    block.copyFrom (ch, 0, input, ch, position, fromInput);
                position = position + blockSize < length ? position + blockSize : 0;
                plugin->processBlock (block, midi);
            }

            plugin->releaseResources();
            plugin.reset();
            std::cout << "round " << (round + 1) << ": restored " << (restoreFirst ? "before" : "after") << " the prepare, played "
                      << samplesToPlay << " samples, deleted" << std::endl;
        }

        std::cout << "deleted " << options.rounds << " instance(s) straight after play" << std::endl;
        return 0;
    }
} // namespace

int runDeleteAfterPlay (const juce::StringArray& args)
{
    DeletionOptions options;
    juce::StringArray positional;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    for (int i = 0; i < args.size(); ++i)
    {
        const auto hasValue = i + 1 < args.size();

        if (args[i] == "--state-library" && hasValue)
            options.library = resolveLibrary (args[++i]);
        else if (args[i] == "--input" && hasValue)
            options.input = cwd.getChildFile (args[++i]);
        else if (args[i] == "--seconds" && hasValue)
            options.seconds = juce::jlimit (0.0, 600.0, args[++i].getDoubleValue());
        else if (args[i] == "--rounds" && hasValue)
            options.rounds = juce::jmax (1, args[++i].getIntValue());
        else
            positional.add (args[i]);
    }

    const auto kind = positional[0];
    if ((kind != "VST3" && kind != "LV2") || positional.size() != (kind == "LV2" ? 3 : 2) || options.library == juce::File() || options.input == juce::File())
        return fail ("usage: sonaplex_plugin_host delete-after-play VST3|LV2 <bundle> [<plug-in URI>] --state-library NAME|FOLDER "
                     "--input IN.wav [--seconds S] [--rounds N]");

    const auto bundle = cwd.getChildFile (positional[1]);
    if (!bundle.isDirectory())
        return fail ("no bundle at " + bundle.getFullPathName());

    HostedPlugin hosted;
    if (const auto opened = openFormat (kind, bundle, positional[2], hosted); opened.failed())
        return fail (opened.getErrorMessage());

    return deleteAfterPlay (*hosted.format, hosted.identifier, options);
}
} // namespace sonaplex::host
