// Loads one plug-in binary the way a host does and checks what a DAW would see of it: the
// parameters with their names, ranges and defaults, audio from WAV files at several rates in
// blocks of changing sizes, automation, and a saved state restored into a second instance.
// Exits non-zero with a reason on the first failure.
//
//   sonaplex_plugin_host VST3 <path to .vst3 bundle> [options]
//   sonaplex_plugin_host LV2 <path to .lv2 bundle> <plug-in URI> [options]
//
// Options:
//   --params N        the number of parameters expected
//   --table FILE      "index,name,minimum,maximum,default,skew" rows the parameters must match
//   --audio FILE ...  stereo WAV files to process, each at its own sample rate
//
//   sonaplex_plugin_host render VST3|LV2 <bundle> [<plug-in URI>] --state-library NAME|FOLDER
//                        --input IN.wav --output OUT.wav [--timeout-ms N] [--offline]
//                        [--restore-before-prepare [--pump-ms N]] [--expect-error TEXT ...]
//
// Render mode: see HostRender.cpp.
//
//   sonaplex_plugin_host editor VST3|LV2 <bundle> [<plug-in URI>] [--size WxH] [--show-ms N] [--hold]
//
// Editor mode: see HostEditor.cpp.
//
//   sonaplex_plugin_host find VST3|LV2 <bundle> [<plug-in URI>] --state-library NAME|FOLDER
//                        --input IN.wav [--voices N] [--instances N]
//
// Find mode: see HostFind.cpp.
//
//   sonaplex_plugin_host put-back VST3|LV2 <bundle> [<plug-in URI>] --state-library NAME|FOLDER
//                        --input IN.wav [--voices N] [--instances N]
//
// Put-back mode: see HostFind.cpp.
//
//   sonaplex_plugin_host news VST3|LV2 <bundle> [<plug-in URI>] --state-library NAME|FOLDER
//                        --input IN.wav [--timeout-ms N]
//
// News mode: see HostNews.cpp.
//
//   sonaplex_plugin_host stopped VST3|LV2 <bundle> [<plug-in URI>] [--timeout-ms N]
//
// Stopped mode: see HostStopped.cpp.
//
//   sonaplex_plugin_host session save|restore VST3|LV2 <bundle> [<plug-in URI>] --table FILE
//                        --state FILE --values FILE
//   sonaplex_plugin_host session between-blocks VST3|LV2 <bundle> [<plug-in URI>] --table FILE [--pump-ms N]
//
// Session mode: see HostSession.cpp.
//
//   sonaplex_plugin_host delete-after-play VST3|LV2 <bundle> [<plug-in URI>] --state-library NAME|FOLDER
//                        --input IN.wav [--seconds S] [--rounds N]
//
// Deletion mode: see HostDeletion.cpp.
//
//   sonaplex_plugin_host session-close VST3|LV2 <bundle> [<plug-in URI>] [--instances N]
//
// Session-close mode: see HostSessionClose.cpp.
//
//   sonaplex_plugin_host ardour-session <session folder> --state-library NAME|FOLDER
//
// Ardour session mode: see HostArdourSession.cpp.
//
//   sonaplex_plugin_host churn VST3|LV2 <bundle> [<LV2 URI>] --state-library NAME|FOLDER
//                        [--rounds N] [--instances N] [--starve]
//
// Churn mode: see HostChurn.cpp.
//
//   sonaplex_plugin_host exit VST3|LV2 <bundle> [<LV2 URI>] [--instances N] [--play] [--editor]
//                        [--state-library NAME|FOLDER] [--input IN.wav]
//
// Exit mode: see HostExit.cpp.
//
//   sonaplex_plugin_host lifetime VST3|LV2 <bundle> [<LV2 URI>] [--rounds N] [--starve]
//
// Lifetime mode: see HostLifetime.cpp.
//
//   sonaplex_plugin_host build-race VST3|LV2 <bundle> [<LV2 URI>] [--rounds N]
//
// Build-race mode: see HostBuildRace.cpp.
//
//   sonaplex_plugin_host thread-pairs VST3|LV2 <bundle> [<LV2 URI>] [--acts N] [--paced] [--pair K+K] [--bound S]
//
// Thread-pairs mode: see HostThreadPairs.cpp.
//
//   sonaplex_plugin_host ui-hold VST3|LV2 <bundle> [<LV2 URI>] [--makings N] [--median-hold-under MS] [--largest-hold-under MS]
//
// UI-hold mode (the UI thread's holds while a host thread makes instances, with their bounds):
// see HostUiHold.cpp.
//
//   sonaplex_plugin_host quiet VST3|LV2 <bundle> [<LV2 URI>] [--wait-before-editor] [--sleep-limit-ms N]
//
// Quiet mode: see HostQuiet.cpp.
//
//   sonaplex_plugin_host walk VST3|LV2 <bundle> [<LV2 URI>]
//
// Walk mode: see HostWalk.cpp.
//
//   sonaplex_plugin_host crash VST3|LV2 <bundle> [<LV2 URI>] --fault segv|abort|none
//                        [--handler none|chain|oneshot|ignore|exit] [--no-plugin] [--wait-before-record]
//
// Crash mode: see HostCrash.cpp.

#include "HostArdourSession.h"
#include "HostBuildRace.h"
#include "HostChurn.h"
#include "HostCrash.h"
#include "HostCycles.h"
#include "HostDeletion.h"
#include "HostEditor.h"
#include "HostExit.h"
#include "HostFind.h"
#include "HostLifetime.h"
#include "HostNews.h"
#include "HostQuiet.h"
#include "HostRender.h"
#include "HostSession.h"
#include "HostSessionClose.h"
#include "HostStopped.h"
#include "HostSupport.h"
#include "HostThreadPairs.h"
#include "HostUiHold.h"
#include "HostWalk.h"

#include <cmath>
#include <iostream>

namespace
{
using sonaplex::host::fail;
using sonaplex::host::findSlots;
using sonaplex::host::HostedPlugin;
using sonaplex::host::load;
using sonaplex::host::openFormat;
using sonaplex::host::ParameterRow;
using sonaplex::host::readParameterTable;
using sonaplex::host::waitFor;

struct Options
{
    int expectedParams = -1;
    juce::Array<ParameterRow> table;
    juce::Array<juce::File> audioFiles;
};

// The wrappers add parameters of their own: a bypass, and under VST3 one hidden parameter per
// MIDI controller. Everything else must be one of the plug-in's slots.
bool isWrappersOwn (juce::AudioProcessorParameter& parameter)
{
    const auto name = parameter.getName (64);
    return name == "Bypass" || (name.startsWith ("MIDI CC ") && !parameter.isAutomatable());
}

// Both formats show each slot in its real range. The VST3 hands the plug-in's own normalised
// values to the host; an LV2 host normalises the declared range linearly (linearHostValues).
int checkParameters (juce::AudioPluginInstance& plugin, const Options& options, bool linearHostValues)
{
    int ownCount = 0;

    for (auto* parameter : plugin.getParameters())
        if (!isWrappersOwn (*parameter))
            ++ownCount;

    if (options.expectedParams >= 0 && ownCount != options.expectedParams)
        return fail ("expected " + juce::String (options.expectedParams) + " parameters, found " + juce::String (ownCount));

    const auto slots = findSlots (plugin, options.table);

    for (int row = 0; row < options.table.size(); ++row)
    {
        const auto& expected = options.table.getReference (row);
        auto* parameter = slots[row];
        const auto label = "parameter " + juce::String (expected.index) + " (" + expected.name + ")";

        if (parameter == nullptr)
            return fail (label + " is missing");

        if (!parameter->isAutomatable())
            return fail (label + " is not automatable");

        const auto normalisedDefault = linearHostValues ? expected.toLinearNormalised (expected.defaultValue) : expected.toSkewedNormalised (expected.defaultValue);
        if (std::abs (parameter->getDefaultValue() - normalisedDefault) > 1e-4)
            return fail (label + " has the default " + juce::String (parameter->getDefaultValue()) + ", not " + juce::String (normalisedDefault));

        if (std::abs (parameter->getValue() - normalisedDefault) > 1e-4)
            return fail (label + " does not start at its default");

        // The range and the default show in real units.
        const auto bottom = parameter->getText (0.0f, 64).getDoubleValue();
        const auto top = parameter->getText (1.0f, 64).getDoubleValue();
        const auto shownDefault = parameter->getText (parameter->getDefaultValue(), 64).getDoubleValue();
        const auto tolerance = 1e-3 * (expected.maximum - expected.minimum);

        if (std::abs (bottom - expected.minimum) > tolerance || std::abs (top - expected.maximum) > tolerance)
            return fail (label + " spans " + juce::String (bottom) + ".." + juce::String (top));

        if (std::abs (shownDefault - expected.defaultValue) > tolerance)
            return fail (label + " shows the default " + juce::String (shownDefault));
    }

    std::cout << "parameters: " << ownCount << " of the plug-in's own, " << options.table.size() << " checked against the table" << std::endl;
    return 0;
}

float automationValue (int index)
{
    return (float) ((index * 37) % 50) / 49.0f;
}

int processFile (juce::AudioPluginInstance& plugin, const juce::File& file, const Options& options)
{
    const auto slots = findSlots (plugin, options.table);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return fail ("cannot read " + file.getFullPathName());

    const auto rate = reader->sampleRate;
    const auto length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> input (2, length);
    reader->read (&input, 0, length, 0, true, true);

    constexpr int maximumBlock = 1024;
    const int blockSizes[] = {1024, 1, 64, 511, 17, 256, 1000, 3};

    plugin.releaseResources();
    plugin.setRateAndBufferSizeDetails (rate, maximumBlock);
    plugin.prepareToPlay (rate, maximumBlock);

    juce::AudioBuffer<float> block (2, maximumBlock);
    juce::MidiBuffer midi;
    double energy = 0.0;
    int position = 0, blockNumber = 0;

    while (position < length)
    {
        const auto numSamples = juce::jmin (blockSizes[blockNumber++ % 8], length - position);
        block.setSize (2, numSamples, false, false, true);

        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, position, numSamples);

        // Automation while the audio runs: one parameter per block.
        const auto index = blockNumber % slots.size();
        if (auto* parameter = slots[index])
            parameter->setValueNotifyingHost (automationValue (index));

        plugin.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
            {
                const auto sample = block.getSample (ch, i);
                if (!std::isfinite (sample))
                    return fail ("non-finite output at " + juce::String (position + i) + " of " + file.getFileName());
                energy += sample * sample;
            }

        position += numSamples;
    }

    if (energy <= 0.0)
        return fail ("silent output for " + file.getFileName());

    std::cout << "processed " << file.getFileName() << " at " << rate << " Hz in " << blockNumber << " blocks" << std::endl;
    return 0;
}

int roundTripState (juce::AudioPluginInstance& first, juce::AudioPluginInstance& second, const Options& options)
{
    const auto parameters = findSlots (first, options.table);
    const auto restored = findSlots (second, options.table);

    for (int n = 0; n < parameters.size(); ++n)
        parameters[n]->setValueNotifyingHost (automationValue (n));

    // One block carries the values to the audio side, as in a running host.
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    juce::MidiBuffer midi;
    first.processBlock (block, midi);

    juce::MemoryBlock state;
    first.getStateInformation (state);
    if (state.getSize() == 0)
        return fail ("empty state");

    second.setRateAndBufferSizeDetails (48000.0, 256);
    second.prepareToPlay (48000.0, 256);
    second.setStateInformation (state.getData(), (int) state.getSize());

    // LV2 hosts learn parameter values from the plug-in's output during processing, so the
    // second instance runs while the restore lands.
    const auto allMatch = [&]
    {
        block.clear();
        second.processBlock (block, midi);

        for (int n = 0; n < restored.size(); ++n)
            if (std::abs (restored[n]->getValue() - automationValue (n)) > 1e-4f)
                return false;
        return true;
    };

    // Restores land on the plug-in's message thread: a loaded machine may take long to run it.
    if (restored.size() != parameters.size() || !waitFor (allMatch, 60000))
    {
        for (int n = 0; n < restored.size(); ++n)
            if (std::abs (restored[n]->getValue() - automationValue (n)) > 1e-4f)
                return fail ("parameter " + juce::String (n) + " restored as " + juce::String (restored[n]->getValue()) + ", saved " + juce::String (automationValue (n)));

        return fail ("the restored instance does not show the table's parameters");
    }

    // The second instance saves what it was given.
    juce::MemoryBlock again;
    second.getStateInformation (again);
    if (again.getSize() == 0)
        return fail ("the restored instance saves nothing");

    // Garbage must leave the instance as it was.
    const char garbage[] = "definitely not a state chunk";
    second.setStateInformation (garbage, (int) sizeof (garbage));
    second.setStateInformation (state.getData(), (int) state.getSize() / 2);

    waitFor ([]
             { return false; },
             200);
    if (!allMatch())
        return fail ("a bad chunk changed the parameters");

    std::cout << "state: " << state.getSize() << " bytes, all " << restored.size() << " values restored" << std::endl;
    return 0;
}

// Every program the host lists has a name. Under LV2 the one program is the bundle's preset,
// which the host lists and applies: "Default", which brings every value back to its default. (JUCE's
// VST3 host lists a plug-in's programs only when it has more than one.)
int programsAreNamedTruly (juce::AudioPluginInstance& plugin, const Options& options, bool isLv2)
{
    for (int n = 0; n < plugin.getNumPrograms(); ++n)
        if (plugin.getProgramName (n).trim().isEmpty())
            return fail ("program " + juce::String (n) + " has no name");

    if (!isLv2)
    {
        std::cout << "programs: " << plugin.getNumPrograms() << " listed, each named" << std::endl;
        return 0;
    }

    if (plugin.getNumPrograms() != 1 || plugin.getProgramName (0) != "Default")
        return fail ("expected the one preset \"Default\", found " + juce::String (plugin.getNumPrograms()) + " programs, the first \"" + plugin.getProgramName (0) + "\"");

    const auto slots = findSlots (plugin, options.table);
    for (int n = 0; n < slots.size(); ++n)
        slots[n]->setValueNotifyingHost (automationValue (n));

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    const auto allAt = [&] (auto expected)
    {
        block.clear();
        plugin.processBlock (block, midi);

        for (int n = 0; n < slots.size(); ++n)
            if (std::abs (slots[n]->getValue() - expected (n)) > 1e-4f)
                return false;
        return true;
    };
    const auto defaults = [&] (int n)
    { return slots[n]->getDefaultValue(); };

    if (!waitFor ([&]
                  { return allAt ([] (int n)
                                  { return automationValue (n); }); },
                  60000))
        return fail ("the values set before applying the program did not hold");

    plugin.setCurrentProgram (0);

    // The restore lands on the plug-in's message thread, and an LV2 host reads values back from
    // the running plug-in's output.
    if (!waitFor ([&]
                  { return allAt (defaults); },
                  60000))
    {
        for (int n = 0; n < slots.size(); ++n)
            if (std::abs (slots[n]->getValue() - defaults (n)) > 1e-4f)
                return fail ("after \"Default\", parameter " + juce::String (n) + " reads " + juce::String (slots[n]->getValue()) + ", its default is " + juce::String (defaults (n)));
        return fail ("after \"Default\" the values are not the defaults");
    }

    std::cout << "programs: \"Default\" brings every value back to its default" << std::endl;
    return 0;
}

// Saved from one instance, restored into a new one, prepared and rendered: both renders of the
// first audio file are the same, sample for sample.
int restoredInstanceRendersAlike (juce::AudioPluginFormat& format, const juce::String& identifier, const Options& options)
{
    constexpr int blockSize = 256;
    double rate = 0.0;
    const auto input = options.audioFiles.isEmpty() ? juce::AudioBuffer<float>() : sonaplex::host::readStereo (options.audioFiles.getFirst(), rate);
    if (input.getNumSamples() == 0)
        return fail ("no audio to render");

    juce::String error;
    auto first = load (format, identifier, error);
    auto second = load (format, identifier, error);
    if (first == nullptr || second == nullptr)
        return fail ("could not load two instances: " + error);

    first->setRateAndBufferSizeDetails (rate, blockSize);
    first->prepareToPlay (rate, blockSize);
    const auto slots = findSlots (*first, options.table);

    for (int n = 0; n < slots.size(); ++n)
        if (slots[n] != nullptr)
            slots[n]->setValueNotifyingHost (automationValue (n));

    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    juce::MidiBuffer midi;
    first->processBlock (block, midi);

    juce::MemoryBlock state;
    first->getStateInformation (state);

    second->setRateAndBufferSizeDetails (rate, blockSize);
    second->setStateInformation (state.getData(), (int) state.getSize());
    second->prepareToPlay (rate, blockSize);

    // The first instance starts its take from a fresh prepare as well.
    first->releaseResources();
    first->prepareToPlay (rate, blockSize);
    const auto original = sonaplex::host::renderAligned (*first, input, blockSize);
    const auto restored = sonaplex::host::renderAligned (*second, input, blockSize);

    if (original.getMagnitude (0, original.getNumSamples()) <= 0.0f)
        return fail ("the saved instance renders silence");

    if (const auto at = sonaplex::host::firstDifference (original, restored); at >= 0)
        return fail ("the restored instance's render differs from the saved one's from sample " + juce::String (at) + " ("
                     + juce::String (sonaplex::host::rmsDb (restored, 0, restored.getNumSamples()), 2) + " against "
                     + juce::String (sonaplex::host::rmsDb (original, 0, original.getNumSamples()), 2) + " dBFS)");

    std::cout << "restored render: " << original.getNumSamples() << " samples, the same as the saved instance's" << std::endl;
    return 0;
}

// A host that sets values straight after restoring a session keeps them: the mix set dry only
// at full volume reads back so, and the render is the input itself, one latency late.
int valuesSetRightAfterARestoreAreKept (juce::AudioPluginFormat& format, const juce::String& identifier, const Options& options)
{
    constexpr int blockSize = 256;
    double rate = 0.0;
    const auto input = options.audioFiles.isEmpty() ? juce::AudioBuffer<float>() : sonaplex::host::readStereo (options.audioFiles.getFirst(), rate);
    if (input.getNumSamples() == 0)
        return fail ("no audio to render");

    juce::String error;
    auto fresh = load (format, identifier, error);
    auto plugin = load (format, identifier, error);
    if (fresh == nullptr || plugin == nullptr)
        return fail ("could not load two instances: " + error);

    // A session saved at the defaults: half wet at half volume.
    juce::MemoryBlock state;
    fresh->getStateInformation (state);
    fresh.reset();

    auto* mix = sonaplex::host::parameterNamed (*plugin, "MasterDryWet");
    auto* volume = sonaplex::host::parameterNamed (*plugin, "MasterVolume");
    if (mix == nullptr || volume == nullptr)
        return fail ("MasterDryWet or MasterVolume is missing");

    // Restored into a running instance, as a host loading a session does, and set at once.
    plugin->setRateAndBufferSizeDetails (rate, blockSize);
    plugin->prepareToPlay (rate, blockSize);
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    mix->setValueNotifyingHost (0.0f);
    volume->setValueNotifyingHost (1.0f);

    // Blocks run and messages are handled for a while, so that anything landing late lands.
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    waitFor ([&]
             {
                 block.clear();
                 plugin->processBlock (block, midi);
                 return false; },
             300);

    if (std::abs (mix->getValue()) > 1.0e-4f || std::abs (volume->getValue() - 1.0f) > 1.0e-4f)
        return fail ("values set after the restore read back as " + juce::String (mix->getValue()) + " and " + juce::String (volume->getValue()));

    // The take follows on the running instance (silence so far), so every smoothing has settled.
    const auto output = sonaplex::host::renderAligned (*plugin, input, blockSize);

    if (const auto at = sonaplex::host::firstDifference (output, input); at >= 0)
        return fail ("the render is not the input from sample " + juce::String (at) + ": " + juce::String (sonaplex::host::rmsDb (output, 0, output.getNumSamples()), 2)
                     + " dBFS against " + juce::String (sonaplex::host::rmsDb (input, 0, input.getNumSamples()), 2));

    std::cout << "values set after a restore: kept, and the render is the input" << std::endl;
    return 0;
}

int runChecks (juce::AudioPluginFormat& format, const juce::String& identifier, const Options& options, bool linearHostValues)
{
    juce::String error;
    auto plugin = load (format, identifier, error);
    if (plugin == nullptr)
        return fail ("could not load the plug-in: " + error);

    std::cout << "name: " << plugin->getName() << "\n"
              << "inputs: " << plugin->getTotalNumInputChannels() << " outputs: " << plugin->getTotalNumOutputChannels() << std::endl;

    if (plugin->getName() != "Sonaplex Pro")
        return fail ("unexpected plug-in name " + plugin->getName());

    if (plugin->getTotalNumInputChannels() != 2 || plugin->getTotalNumOutputChannels() != 2)
        return fail ("expected a stereo input and a stereo output");

    if (const auto result = checkParameters (*plugin, options, linearHostValues); result != 0)
        return result;

    for (const auto& file : options.audioFiles)
        if (const auto result = processFile (*plugin, file, options); result != 0)
            return result;

    if (const auto result = programsAreNamedTruly (*plugin, options, format.getName() == "LV2"); result != 0)
        return result;

    auto second = load (format, identifier, error);
    if (second == nullptr)
        return fail ("could not load a second instance: " + error);

    if (const auto result = roundTripState (*plugin, *second, options); result != 0)
        return result;

    if (const auto result = restoredInstanceRendersAlike (format, identifier, options); result != 0)
        return result;

    if (const auto result = valuesSetRightAfterARestoreAreKept (format, identifier, options); result != 0)
        return result;

    plugin->releaseResources();
    second.reset();
    plugin.reset();
    std::cout << "PASS" << std::endl;
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    if (args[0] == "render")
        return sonaplex::host::runRender (juce::StringArray (args.begin() + 1, args.size() - 1));

    if (args[0] == "editor")
        return sonaplex::host::runEditor (juce::StringArray (args.begin() + 1, args.size() - 1));

    if (args[0] == "find")
        return sonaplex::host::runFind (juce::StringArray (args.begin() + 1, args.size() - 1));
    if (args[0] == "stopped")
        return sonaplex::host::runStopped (juce::StringArray (args.begin() + 1, args.size() - 1));
    if (args[0] == "put-back")
        return sonaplex::host::runPutBack (juce::StringArray (args.begin() + 1, args.size() - 1));

    if (args[0] == "news")
        return sonaplex::host::runNews (juce::StringArray (args.begin() + 1, args.size() - 1));

    if (args[0] == "session")
        return sonaplex::host::runSession (juce::StringArray (args.begin() + 1, args.size() - 1));

    if (args[0] == "delete-after-play")
        return sonaplex::host::runDeleteAfterPlay (juce::StringArray (args.begin() + 1, args.size() - 1));

    if (args[0] == "session-close")
        return sonaplex::host::runSessionClose (juce::StringArray (args.begin() + 1, args.size() - 1));

    if (args[0] == "ardour-session")
        return sonaplex::host::runArdourSession (juce::StringArray (args.begin() + 1, args.size() - 1));

    if (args[0] == "churn")
        return sonaplex::host::runChurn (juce::StringArray (args.begin() + 1, args.size() - 1));

    if (args[0] == "cycles")
        return sonaplex::host::runCycles (juce::StringArray (args.begin() + 1, args.size() - 1));

    if (args[0] == "exit")
        return sonaplex::host::runExit (juce::StringArray (args.begin() + 1, args.size() - 1));

    if (args[0] == "lifetime")
        return sonaplex::host::runLifetimeMode (juce::StringArray (args.begin() + 1, args.size() - 1));

    if (args[0] == "build-race")
        return sonaplex::host::runBuildRaceMode (juce::StringArray (args.begin() + 1, args.size() - 1));

    if (args[0] == "thread-pairs")
        return sonaplex::host::runThreadPairsMode (juce::StringArray (args.begin() + 1, args.size() - 1));

    if (args[0] == "ui-hold")
        return sonaplex::host::runUiHoldMode (juce::StringArray (args.begin() + 1, args.size() - 1));

    if (args[0] == "quiet")
        return sonaplex::host::runQuiet (juce::StringArray (args.begin() + 1, args.size() - 1));

    if (args[0] == "walk")
        return sonaplex::host::runWalk (juce::StringArray (args.begin() + 1, args.size() - 1));
    if (args[0] == "end-walk")
        return sonaplex::host::runEndWalk (juce::StringArray (args.begin() + 1, args.size() - 1));

    if (args[0] == "crash")
        return sonaplex::host::runCrash (juce::StringArray (args.begin() + 1, args.size() - 1));

    Options options;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--params" && i + 1 < args.size())
        {
            options.expectedParams = args[++i].getIntValue();
        }
        else if (args[i] == "--table" && i + 1 < args.size())
        {
            if (const auto read = readParameterTable (juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]), options.table); read.failed())
                return fail (read.getErrorMessage());
        }
        else if (args[i] == "--audio")
        {
            while (i + 1 < args.size() && !args[i + 1].startsWith ("--"))
                options.audioFiles.add (juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]));
        }
        else
        {
            positional.add (args[i]);
        }
    }

    if (positional.size() < 2)
        return fail ("usage: sonaplex_plugin_host VST3|LV2 <bundle> [<LV2 URI>] [--params N] [--table FILE] [--audio FILE...]");

    const auto kind = positional[0];
    // getChildFile resolves the "../.." that build paths carry.
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    if (!bundle.isDirectory())
        return fail ("no bundle at " + bundle.getFullPathName());

    if (kind == "LV2" && positional.size() < 3)
        return fail ("LV2 needs the plug-in URI");

    HostedPlugin hosted;
    if (const auto opened = openFormat (kind, bundle, positional[2], hosted); opened.failed())
        return fail (opened.getErrorMessage());

    return runChecks (*hosted.format, hosted.identifier, options, kind == "LV2");
}
