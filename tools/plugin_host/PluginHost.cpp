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
//   sonaplex_plugin_host render VST3 <path to .vst3 bundle> --state-library NAME|FOLDER
//                        --input IN.wav --output OUT.wav [--timeout-ms N]
//
// Render mode restores a state that puts the library on all four voices, as a host restores a
// session, sets the mix fully wet, waits until the voices sound, then processes the input in 256-sample blocks and
// writes the output aligned to the input. Fails on silent or non-finite output.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace juce
{
// JUCE's own loop step on Linux; runDispatchLoopUntil is compiled out without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
int fail (const juce::String& why)
{
    std::cerr << "FAIL: " << why << std::endl;
    return 1;
}

struct ExpectedParameter
{
    int index = 0;
    juce::String name;
    double minimum = 0.0, maximum = 1.0, defaultValue = 0.0, skew = 1.0;

    double normalisedDefault() const
    {
        const auto x = (defaultValue - minimum) / (maximum - minimum);
        return x <= 0.0 ? 0.0 : std::pow (x, skew);
    }
};

struct Options
{
    int expectedParams = -1;
    juce::Array<ExpectedParameter> table;
    juce::Array<juce::File> audioFiles;
};

// JUCE's LV2 hosting only scans ~/.lv2 and the system folders, so the bundle
// under test is copied into the (temporary) home first.
juce::Result installLv2Bundle (const juce::File& bundle)
{
    const auto target = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                            .getChildFile (".lv2")
                            .getChildFile (bundle.getFileName());
    if (target == bundle)
        return juce::Result::ok();

    target.deleteRecursively();
    if (!target.createDirectory() || !bundle.copyDirectoryTo (target))
        return juce::Result::fail ("cannot copy the LV2 bundle to " + target.getFullPathName());

    return juce::Result::ok();
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& identifier, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, identifier);
    if (types.isEmpty())
    {
        error = "no plug-in found in " + identifier;
        return nullptr;
    }

    return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

juce::Result readTable (const juce::File& file, juce::Array<ExpectedParameter>& table)
{
    juce::StringArray lines;
    file.readLines (lines);

    for (const auto& line : lines)
    {
        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        const auto fields = juce::StringArray::fromTokens (line, ",", "");
        if (fields.size() != 6)
            return juce::Result::fail ("bad table row: " + line);

        table.add ({fields[0].getIntValue(), fields[1], fields[2].getDoubleValue(), fields[3].getDoubleValue(), fields[4].getDoubleValue(), fields[5].getDoubleValue()});
    }

    return juce::Result::ok();
}

// Lets the plug-in's own message-thread work (restores, timers) run, for up to timeoutMs.
bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

// The wrappers add parameters of their own: a bypass, and under VST3 one hidden parameter per
// MIDI controller. Everything else must be one of the plug-in's slots.
bool isWrappersOwn (juce::AudioProcessorParameter& parameter)
{
    const auto name = parameter.getName (64);
    return name == "Bypass" || (name.startsWith ("MIDI CC ") && !parameter.isAutomatable());
}

// The plug-in's slots as this host sees them, found by name (LV2 hosts list them in their own order).
juce::Array<juce::AudioProcessorParameter*> findSlots (juce::AudioPluginInstance& plugin, const Options& options)
{
    juce::Array<juce::AudioProcessorParameter*> slots;
    slots.insertMultiple (0, nullptr, options.table.size());

    for (auto* parameter : plugin.getParameters())
        for (int row = 0; row < options.table.size(); ++row)
            if (parameter->getName (256) == options.table.getReference (row).name)
                slots.set (row, parameter);

    return slots;
}

int checkParameters (juce::AudioPluginInstance& plugin, const Options& options, bool checkTexts)
{
    int ownCount = 0;

    for (auto* parameter : plugin.getParameters())
        if (!isWrappersOwn (*parameter))
            ++ownCount;

    if (options.expectedParams >= 0 && ownCount != options.expectedParams)
        return fail ("expected " + juce::String (options.expectedParams) + " parameters, found " + juce::String (ownCount));

    const auto slots = findSlots (plugin, options);

    for (int row = 0; row < options.table.size(); ++row)
    {
        const auto& expected = options.table.getReference (row);
        auto* parameter = slots[row];
        const auto label = "parameter " + juce::String (expected.index) + " (" + expected.name + ")";

        if (parameter == nullptr)
            return fail (label + " is missing");

        if (!parameter->isAutomatable())
            return fail (label + " is not automatable");

        if (std::abs (parameter->getDefaultValue() - expected.normalisedDefault()) > 1e-4)
            return fail (label + " has the default " + juce::String (parameter->getDefaultValue()) + ", not " + juce::String (expected.normalisedDefault()));

        if (std::abs (parameter->getValue() - expected.normalisedDefault()) > 1e-4)
            return fail (label + " does not start at its default");

        // The range shows in the texts of the ends (LV2 describes its controls as 0..1).
        if (checkTexts)
        {
            const auto bottom = parameter->getText (0.0f, 64).getDoubleValue();
            const auto top = parameter->getText (1.0f, 64).getDoubleValue();
            const auto tolerance = 1e-3 * (expected.maximum - expected.minimum);

            if (std::abs (bottom - expected.minimum) > tolerance || std::abs (top - expected.maximum) > tolerance)
                return fail (label + " spans " + juce::String (bottom) + ".." + juce::String (top));
        }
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
    const auto slots = findSlots (plugin, options);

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
    const auto parameters = findSlots (first, options);
    const auto restored = findSlots (second, options);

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

    if (restored.size() != parameters.size() || !waitFor (allMatch, 3000))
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

int runChecks (juce::AudioPluginFormat& format, const juce::String& identifier, const Options& options, bool checkTexts)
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

    if (const auto result = checkParameters (*plugin, options, checkTexts); result != 0)
        return result;

    for (const auto& file : options.audioFiles)
        if (const auto result = processFile (*plugin, file, options); result != 0)
            return result;

    auto second = load (format, identifier, error);
    if (second == nullptr)
        return fail ("could not load a second instance: " + error);

    if (const auto result = roundTripState (*plugin, *second, options); result != 0)
        return result;

    plugin->releaseResources();
    second.reset();
    plugin.reset();
    std::cout << "PASS" << std::endl;
    return 0;
}

// Mirrors the plug-in's library root ($XDG_DATA_HOME or ~/.local/share, then the product path);
// the plug-in only searches below it, so a bare name is resolved there.
juce::File librariesRoot()
{
    const auto* xdg = std::getenv ("XDG_DATA_HOME");
    const juce::String data (xdg != nullptr ? xdg : "");
    const auto base = data.isNotEmpty() && juce::File::isAbsolutePath (data)
                          ? juce::File (data)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return base.getChildFile ("Vantric/Sonaplex/Library/Sonaplex Libraries");
}

juce::File resolveLibrary (const juce::String& nameOrFolder)
{
    if (nameOrFolder.containsChar ('/'))
        return juce::File::getCurrentWorkingDirectory().getChildFile (nameOrFolder);

    return librariesRoot().getChildFile (nameOrFolder);
}

juce::XmlElement* childNamed (juce::XmlElement& parent, const juce::String& tag)
{
    if (auto* child = parent.getChildByName (tag))
        return child;

    return parent.createNewChildElement (tag);
}

// The plug-in's state is JUCE's binary XML of its store; each voice reads its library from
// other/customPresetData/libraryDataTree<voice>, property pLIBRARY_PATH. Bytes after the XML
// (JUCE's VST3 wrapper appends its own private data) are kept as they were.
bool putLibraryIntoChunk (juce::MemoryBlock& chunk, const juce::File& library)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    if (xml == nullptr)
        return false;

    auto* customData = childNamed (*childNamed (*xml, "other"), "customPresetData");

    for (int voice = 0; voice < 4; ++voice)
        childNamed (*customData, "libraryDataTree" + juce::String (voice))->setAttribute ("pLIBRARY_PATH", library.getFullPathName());

    // JUCE's binary XML: a magic number, the text's length, the text and its terminating zero.
    const auto xmlBytes = (size_t) 9 + (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (chunk.getData()) + 4);
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);

    if (chunk.getSize() > xmlBytes)
        edited.append (static_cast<const char*> (chunk.getData()) + xmlBytes, chunk.getSize() - xmlBytes);

    chunk = std::move (edited);
    return true;
}

// JUCE's VST3 hosting wraps the component's state, base64-encoded, in XML of its own.
bool putLibraryIntoState (juce::MemoryBlock& state, const juce::File& library)
{
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    auto* component = wrapper != nullptr && wrapper->hasTagName ("VST3PluginState") ? wrapper->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return putLibraryIntoChunk (state, library);

    juce::MemoryBlock chunk;
    if (!chunk.fromBase64Encoding (component->getAllSubText()) || !putLibraryIntoChunk (chunk, library))
        return false;

    component->deleteAllTextElements();
    component->addTextElement (chunk.toBase64Encoding());
    state.reset();
    juce::AudioProcessor::copyXmlToBinary (*wrapper, state);
    return true;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (256) == name)
            return parameter;

    return nullptr;
}

struct RenderOptions
{
    juce::File library, input, output;
    int timeoutMs = 120000;
};

int render (juce::AudioPluginFormat& format, const juce::String& identifier, const RenderOptions& options)
{
    constexpr int blockSize = 256;

    if (!options.library.isDirectory())
        return fail ("no library folder at " + options.library.getFullPathName());

    if (!options.library.isAChildOf (librariesRoot()))
        std::cerr << "warning: " << options.library.getFullPathName() << " is outside " << librariesRoot().getFullPathName()
                  << "; the plug-in will report it as missing" << std::endl;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.input));
    if (reader == nullptr)
        return fail ("cannot read " + options.input.getFullPathName());

    const auto rate = reader->sampleRate;
    const auto length = (int) reader->lengthInSamples;
    if (length < blockSize)
        return fail ("the input is shorter than one block");

    juce::AudioBuffer<float> input (2, length);
    reader->read (&input, 0, length, 0, true, true);
    reader.reset();

    juce::String error;
    auto plugin = load (format, identifier, error);
    if (plugin == nullptr)
        return fail ("could not load the plug-in: " + error);

    plugin->setRateAndBufferSizeDetails (rate, blockSize);
    plugin->prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    // Fully wet, so only the voices can make a sound. The mix is a host parameter; one block
    // carries it to the plug-in, so the state saved next holds it and the restore keeps it.
    if (auto* mix = parameterNamed (*plugin, "MasterDryWet"))
        mix->setValueNotifyingHost (1.0f);
    block.clear();
    plugin->processBlock (block, midi);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    if (state.getSize() == 0 || !putLibraryIntoState (state, options.library))
        return fail ("the plug-in's state is not the binary XML it should be");

    plugin->setStateInformation (state.getData(), (int) state.getSize());

    // Warm-up: the input runs through until the voices answer with sound. The restore
    // and the loads land on the plug-in's own threads, so messages are pumped meanwhile.
    int warmPosition = 0;
    const auto sounds = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, warmPosition, blockSize);
        warmPosition = (warmPosition + blockSize) % (length - blockSize);

        auto* mix = parameterNamed (*plugin, "MasterDryWet");
        const auto isWet = mix == nullptr || mix->getValue() > 0.9999f;
        plugin->processBlock (block, midi);
        return isWet && block.getMagnitude (0, blockSize) > 1.0e-4f;
    };

    const auto started = juce::Time::getMillisecondCounter();
    if (!waitFor (sounds, options.timeoutMs))
        return fail ("the voices did not sound within " + juce::String (options.timeoutMs) + " ms of the restore");

    // Voices load side by side; a little more time lets the slower ones catch up.
    waitFor ([&]
             { sounds(); return false; },
             1000);
    std::cout << "library loaded after " << (juce::Time::getMillisecondCounter() - started) << " ms" << std::endl;

    // Fresh start for the take: the warm-up's tails must not reach the output.
    plugin->releaseResources();
    plugin->prepareToPlay (rate, blockSize);

    const auto latency = plugin->getLatencySamples();
    juce::AudioBuffer<float> output (2, length);
    output.clear();
    double energy = 0.0;
    float peak = 0.0f;

    // The input, then silence for the latency; the output is shifted back to line up.
    for (int position = 0; position < length + latency; position += blockSize)
    {
        block.clear();
        const auto fromInput = juce::jlimit (0, blockSize, length - position);
        for (int ch = 0; ch < 2; ++ch)
            if (fromInput > 0)
                block.copyFrom (ch, 0, input, ch, position, fromInput);

        plugin->processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = block.getSample (ch, i);
                if (!std::isfinite (sample))
                    return fail ("non-finite output at " + juce::String (position + i));

                const auto target = position + i - latency;
                if (target >= 0 && target < length)
                {
                    output.setSample (ch, target, sample);
                    energy += (double) sample * sample;
                    peak = std::max (peak, std::abs (sample));
                }
            }
    }

    plugin->releaseResources();
    plugin.reset();

    if (energy <= 0.0)
        return fail ("silent output");

    options.output.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (options.output.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0) : nullptr);
    if (writer == nullptr)
        return fail ("cannot write " + options.output.getFullPathName());

    stream.release(); // the writer owns it now
    if (!writer->writeFromAudioSampleBuffer (output, 0, length))
        return fail ("cannot write " + options.output.getFullPathName());
    writer.reset();

    const auto rms = std::sqrt (energy / (2.0 * length));
    std::cout << "rendered " << options.output.getFullPathName() << ": " << length << " samples at " << rate << " Hz, latency "
              << latency << ", peak " << juce::Decibels::gainToDecibels (peak, -200.0f) << " dBFS, RMS "
              << juce::Decibels::gainToDecibels ((float) rms, -200.0f) << " dBFS" << std::endl;
    return 0;
}

int runRender (const juce::StringArray& args)
{
    RenderOptions options;
    juce::StringArray positional;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    for (int i = 0; i < args.size(); ++i)
    {
        const auto hasValue = i + 1 < args.size();

        if (args[i] == "--state-library" && hasValue)
            options.library = resolveLibrary (args[++i]);
        else if (args[i] == "--input" && hasValue)
            options.input = cwd.getChildFile (args[++i]);
        else if (args[i] == "--output" && hasValue)
            options.output = cwd.getChildFile (args[++i]);
        else if (args[i] == "--timeout-ms" && hasValue)
            options.timeoutMs = juce::jmax (1, args[++i].getIntValue());
        else
            positional.add (args[i]);
    }

    if (positional.size() != 2 || positional[0] != "VST3" || options.library == juce::File() || options.input == juce::File() || options.output == juce::File())
        return fail ("usage: sonaplex_plugin_host render VST3 <bundle> --state-library NAME|FOLDER --input IN.wav --output OUT.wav [--timeout-ms N]");

    const auto bundle = cwd.getChildFile (positional[1]);
    if (!bundle.isDirectory())
        return fail ("no bundle at " + bundle.getFullPathName());

    juce::VST3PluginFormat format;
    return render (format, bundle.getFullPathName(), options);
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    if (args[0] == "render")
        return runRender (juce::StringArray (args.begin() + 1, args.size() - 1));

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
            if (const auto read = readTable (juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]), options.table); read.failed())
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

    if (kind == "VST3")
    {
        juce::VST3PluginFormat format;
        return runChecks (format, bundle.getFullPathName(), options, true);
    }

    if (kind == "LV2")
    {
        if (positional.size() < 3)
            return fail ("LV2 needs the plug-in URI");

        if (const auto installed = installLv2Bundle (bundle); installed.failed())
            return fail (installed.getErrorMessage());

        juce::LV2PluginFormat format;
        return runChecks (format, positional[2], options, false);
    }

    return fail ("unknown format " + kind);
}
