// Session mode: a host's saved session, written by one build of the plug-in and restored by
// another. Save sets every slot of the table to a value of its own (none at its default), lets
// the values reach the plug-in, and writes the host's state (for LV2 the session text a
// lilv-based host keeps, control port values included) with the real values it holds. Restore
// loads a fresh instance, restores that state as a host opening the session does, and checks that
// every slot shows the same real value.
//
//   sonaplex_plugin_host session save|restore VST3 <bundle> --table FILE --state FILE --values FILE
//   sonaplex_plugin_host session save|restore LV2 <bundle> <plug-in URI> --table FILE --state FILE --values FILE
//
// The values file holds "index,value" rows in the plug-in's real units.
//
//   sonaplex_plugin_host session between-blocks VST3|LV2 <bundle> [<plug-in URI>] --table FILE [--pump-ms N]
//
// Between blocks: a session saved from one instance (every slot at a value of its own) is restored
// into a second, running one between its first and second block, the transport stopped and the
// host's message loop run for --pump-ms (300 by default) after the first block, as a DAW opening a
// session into a running track does. Blocks and messages then run on; after the last slot shows
// its saved value they run for as long again, and every slot must still show it, in the host's
// parameters and in the state the plug-in saves.

#include "HostSession.h"
#include "HostLibraryState.h"
#include "HostSupport.h"

#include <cmath>
#include <iostream>
#include <map>

namespace sonaplex::host
{
namespace
{
    constexpr int blockSize = 256;
    constexpr double sampleRate = 48000.0;
    // Restored values land through the plug-in's message thread and, under LV2, its output
    // events: a generous bound for a slow machine.
    constexpr int restoreTimeoutMs = 60000;

    struct SessionOptions
    {
        juce::Array<ParameterRow> table;
        juce::File state, values;
        int pumpMs = 300; // between blocks: the message loop after the first block
    };

    // A value of each slot's own, away from its default and from the ends of its range.
    double sessionValue (const ParameterRow& row)
    {
        const auto share = 0.07 + 0.86 * (double) ((row.index * 37 + 11) % 50) / 49.0;
        const auto value = row.minimum + share * (row.maximum - row.minimum);
        const auto tolerance = 0.01 * (row.maximum - row.minimum);
        return std::abs (value - row.defaultValue) > tolerance ? value : row.minimum + (1.0 - share) * (row.maximum - row.minimum);
    }

    // Whether the host shows the slots' real ranges: the VST3 does, LV2 does once the description
    // declares them (before, it showed 0..1).
    bool showsRealRanges (const juce::Array<juce::AudioProcessorParameter*>& slots, const juce::Array<ParameterRow>& table)
    {
        for (int row = 0; row < table.size(); ++row)
        {
            const auto& expected = table.getReference (row);
            if (expected.minimum == 0.0 && expected.maximum == 1.0)
                continue;
            const auto tolerance = 1.0e-3 * (expected.maximum - expected.minimum);
            if (std::abs (slots[row]->getText (0.0f, 64).getDoubleValue() - expected.minimum) > tolerance
                || std::abs (slots[row]->getText (1.0f, 64).getDoubleValue() - expected.maximum) > tolerance)
                return false;
        }
        return true;
    }

    // The host's normalised value for a real one: a host that shows the real range converts the
    // text its own way (the VST3 as the plug-in does, LV2 linearly over the declared range); one
    // that shows 0..1 hands the plug-in its own normalised value.
    float hostValueFor (const juce::AudioProcessorParameter& parameter, const ParameterRow& row, double real, bool realRanges)
    {
        return realRanges ? parameter.getValueForText (juce::String (real, 6)) : (float) row.toSkewedNormalised (real);
    }

    bool closeEnough (const ParameterRow& row, double shown, double expected)
    {
        return std::abs (shown - expected) <= 1.0e-4 * (row.maximum - row.minimum);
    }

    void runBlock (juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (block, midi);
    }

    // Every slot of the table set to its session value and carried to the plug-in; the real
    // values set, by slot index. Fails (the message) when a slot is missing.
    juce::String setSessionValues (juce::AudioPluginInstance& plugin, const SessionOptions& options, std::map<int, double>& values)
    {
        plugin.prepareToPlay (sampleRate, blockSize);
        const auto slots = findSlots (plugin, options.table);

        for (int row = 0; row < options.table.size(); ++row)
            if (slots[row] == nullptr)
                return "parameter " + juce::String (options.table.getReference (row).index) + " (" + options.table.getReference (row).name + ") is missing";

        const auto realRanges = showsRealRanges (slots, options.table);
        for (int row = 0; row < options.table.size(); ++row)
        {
            const auto& expected = options.table.getReference (row);
            values[expected.index] = sessionValue (expected);
            slots[row]->setValueNotifyingHost (hostValueFor (*slots[row], expected, values[expected.index], realRanges));
        }

        // One block carries the values to the audio side, and the store takes them on its timer.
        runBlock (plugin);
        pumpFor (500);
        runBlock (plugin);
        return {};
    }

    int save (juce::AudioPluginInstance& plugin, const SessionOptions& options)
    {
        std::map<int, double> values;
        if (const auto missing = setSessionValues (plugin, options, values); missing.isNotEmpty())
            return fail (missing);

        juce::String rows = "# index,value: the real values the session holds\n";
        for (const auto& row : options.table)
            rows << row.index << "," << juce::String (values[row.index], 6) << "\n";

        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        if (state.getSize() == 0)
            return fail ("empty state");

        if (!options.state.replaceWithData (state.getData(), state.getSize()) || !options.values.replaceWithText (rows))
            return fail ("cannot write " + options.state.getFullPathName() + " or " + options.values.getFullPathName());

        std::cout << "session saved: " << state.getSize() << " bytes, " << options.table.size() << " values" << std::endl;
        return 0;
    }

    // The slots whose value is not the expected one, in the host's parameters or (state given) in
    // the plug-in's saved state: one line each; empty when all are.
    juce::String wrongValues (const juce::Array<juce::AudioProcessorParameter*>& slots, const SessionOptions& options, std::map<int, double>& values, const juce::MemoryBlock* state)
    {
        const auto inState = state != nullptr ? parameterValuesInState (*state) : std::map<int, double>();
        juce::String wrong;

        for (int row = 0; row < options.table.size(); ++row)
        {
            const auto& expected = options.table.getReference (row);
            const auto shown = shownValue (*slots[row]);
            if (!closeEnough (expected, shown, values[expected.index]))
                wrong << "\n  " << expected.index << " (" << expected.name << "): the host shows " << shown << ", saved " << values[expected.index];

            const auto held = inState.find (expected.index);
            if (state != nullptr && (held == inState.end() || !closeEnough (expected, held->second, values[expected.index])))
                wrong << "\n  " << expected.index << " (" << expected.name << "): the plug-in's state holds "
                      << (held == inState.end() ? juce::String ("nothing") : juce::String (held->second)) << ", saved " << values[expected.index];
        }

        return wrong;
    }

    int restoreBetweenBlocks (juce::AudioPluginFormat& format, const juce::String& identifier, const SessionOptions& options)
    {
        juce::String error;
        auto source = load (format, identifier, error);
        auto plugin = load (format, identifier, error);
        if (source == nullptr || plugin == nullptr)
            return fail ("could not load two instances: " + error);

        std::map<int, double> values;
        if (const auto missing = setSessionValues (*source, options, values); missing.isNotEmpty())
            return fail (missing);

        juce::MemoryBlock state;
        source->getStateInformation (state);
        source->releaseResources();
        source.reset();
        if (parameterValuesInState (state).size() < (size_t) options.table.size())
            return fail ("the saved state does not hold the table's values");

        // The first block, then the host's message loop, then the restore: no play position
        // reaches the plug-in, so its transport stands.
        const auto slots = findSlots (*plugin, options.table);
        plugin->prepareToPlay (sampleRate, blockSize);
        runBlock (*plugin);
        pumpFor (options.pumpMs);
        plugin->setStateInformation (state.getData(), (int) state.getSize());

        // An LV2 host learns the values from the plug-in's output, so blocks run while it does.
        const auto allShown = [&]
        {
            runBlock (*plugin);
            return wrongValues (slots, options, values, nullptr).isEmpty();
        };
        const auto started = juce::Time::getMillisecondCounter();
        const auto shown = waitFor (allShown, restoreTimeoutMs);

        // As long again: a value that came back late would show by then.
        const auto tookMs = (int) (juce::Time::getMillisecondCounter() - started);
        waitFor ([&]
                 {
                     runBlock (*plugin);
                     return false; },
                 juce::jmax (500, tookMs));

        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        plugin->releaseResources();
        const auto wrong = wrongValues (slots, options, values, &saved);
        if (!wrong.isEmpty())
            return fail (juce::String (shown ? "the restored values did not hold:" : "the restored values never showed:") + wrong);

        std::cout << "restored between the first and second block: all " << options.table.size()
                  << " values kept, in the host's parameters and the plug-in's state (shown after " << tookMs << " ms)" << std::endl;
        return 0;
    }

    int restore (juce::AudioPluginInstance& plugin, const SessionOptions& options)
    {
        juce::StringArray lines;
        options.values.readLines (lines);
        std::map<int, double> values;
        for (const auto& line : lines)
            if (line.isNotEmpty() && !line.startsWithChar ('#'))
                values[line.upToFirstOccurrenceOf (",", false, false).getIntValue()] = line.fromFirstOccurrenceOf (",", false, false).getDoubleValue();

        juce::MemoryBlock state;
        if (!options.state.loadFileAsData (state) || state.getSize() == 0)
            return fail ("cannot read " + options.state.getFullPathName());

        const auto slots = findSlots (plugin, options.table);
        for (int row = 0; row < options.table.size(); ++row)
        {
            const auto& expected = options.table.getReference (row);
            if (slots[row] == nullptr)
                return fail ("parameter " + juce::String (expected.index) + " (" + expected.name + ") is missing");
            if (values.count (expected.index) == 0)
                return fail ("the values file has no value for parameter " + juce::String (expected.index));
        }

        plugin.prepareToPlay (sampleRate, blockSize);
        plugin.setStateInformation (state.getData(), (int) state.getSize());

        // Blocks keep running while the restore lands, as in a host that opened a session.
        const auto allShown = [&]
        {
            runBlock (plugin);
            for (int row = 0; row < options.table.size(); ++row)
            {
                const auto& expected = options.table.getReference (row);
                if (!closeEnough (expected, shownValue (*slots[row]), values[expected.index]))
                    return false;
            }
            return true;
        };

        if (!waitFor (allShown, restoreTimeoutMs))
        {
            juce::String wrong;
            for (int row = 0; row < options.table.size(); ++row)
            {
                const auto& expected = options.table.getReference (row);
                const auto shown = shownValue (*slots[row]);
                if (!closeEnough (expected, shown, values[expected.index]))
                    wrong << "\n  " << expected.index << " (" << expected.name << "): shows " << shown << ", saved " << values[expected.index];
            }
            return fail ("the restored session differs:" + wrong);
        }

        std::cout << "session restored: all " << options.table.size() << " values as saved" << std::endl;
        return 0;
    }
} // namespace

int runSession (const juce::StringArray& args)
{
    SessionOptions options;
    juce::StringArray positional;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--table" && i + 1 < args.size())
        {
            if (const auto read = readParameterTable (cwd.getChildFile (args[++i]), options.table); read.failed())
                return fail (read.getErrorMessage());
        }
        else if (args[i] == "--state" && i + 1 < args.size())
        {
            options.state = cwd.getChildFile (args[++i]);
        }
        else if (args[i] == "--values" && i + 1 < args.size())
        {
            options.values = cwd.getChildFile (args[++i]);
        }
        else if (args[i] == "--pump-ms" && i + 1 < args.size())
        {
            options.pumpMs = juce::jmax (0, args[++i].getIntValue());
        }
        else
        {
            positional.add (args[i]);
        }
    }

    const auto mode = positional[0];
    const auto kind = positional[1];
    const auto betweenBlocks = mode == "between-blocks";
    if ((mode != "save" && mode != "restore" && !betweenBlocks) || options.table.isEmpty()
        || (!betweenBlocks && (options.state == juce::File() || options.values == juce::File()))
        || (kind != "VST3" && kind != "LV2") || positional.size() < (kind == "LV2" ? 4 : 3))
        return fail ("usage: sonaplex_plugin_host session save|restore VST3|LV2 <bundle> [<LV2 URI>] --table FILE --state FILE --values FILE\n"
                     "       sonaplex_plugin_host session between-blocks VST3|LV2 <bundle> [<LV2 URI>] --table FILE [--pump-ms N]");

    const auto bundle = cwd.getChildFile (positional[2]);
    if (!bundle.isDirectory())
        return fail ("no bundle at " + bundle.getFullPathName());

    HostedPlugin hosted;
    if (const auto opened = openFormat (kind, bundle, positional[3], hosted); opened.failed())
        return fail (opened.getErrorMessage());

    if (betweenBlocks)
        return restoreBetweenBlocks (*hosted.format, hosted.identifier, options);

    juce::String error;
    auto plugin = load (*hosted.format, hosted.identifier, error);
    if (plugin == nullptr)
        return fail ("could not load the plug-in: " + error);

    const auto result = mode == "save" ? save (*plugin, options) : restore (*plugin, options);
    plugin->releaseResources();
    plugin.reset();
    return result;
}
} // namespace sonaplex::host
