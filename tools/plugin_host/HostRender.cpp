// Render mode: a session restored with a library on all four voices, as a host restores one,
// fully wet, and the input rendered through it into a WAV file lined up with the input.
//
//   sonaplex_plugin_host render VST3 <bundle> --state-library NAME|FOLDER --input IN.wav
//                        --output OUT.wav [--timeout-ms N] [--offline]
//
// Played: the input runs through until the voices sound, then the take starts from a fresh
// prepare. Offline (--offline): the host renders faster than real time straight after the
// restore, with no wait of its own; the take must have the voices from its first block, and is
// compared with a played take of a second instance. Fails on silent or non-finite output.

#include "HostRender.h"
#include "HostSupport.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace sonaplex::host
{
namespace
{
    constexpr int blockSize = 256;

    struct RenderOptions
    {
        juce::File library, input, output;
        int timeoutMs = 120000;
        bool offline = false;
    };

    // Mirrors the plug-in's library root ($XDG_DATA_HOME or ~/.local/share, then the product
    // path); the plug-in only searches below it, so a bare name is resolved there.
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

    // A new instance at the input's rate, fully wet, restored from a state that names the
    // library on every voice.
    std::unique_ptr<juce::AudioPluginInstance> restoredInstance (juce::AudioPluginFormat& format, const juce::String& identifier, const RenderOptions& options, double rate, juce::String& error)
    {
        auto plugin = load (format, identifier, error);
        if (plugin == nullptr)
        {
            error = "could not load the plug-in: " + error;
            return nullptr;
        }

        plugin->setRateAndBufferSizeDetails (rate, blockSize);
        plugin->prepareToPlay (rate, blockSize);

        // Fully wet, so only the voices can make a sound. The mix is a host parameter; one block
        // carries it to the plug-in, so the state saved next holds it and the restore keeps it.
        if (auto* mix = parameterNamed (*plugin, "MasterDryWet"))
            mix->setValueNotifyingHost (1.0f);

        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (block, midi);

        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        if (state.getSize() == 0 || !putLibraryIntoState (state, options.library))
        {
            error = "the plug-in's state is not the binary XML it should be";
            return nullptr;
        }

        plugin->setStateInformation (state.getData(), (int) state.getSize());
        return plugin;
    }

    // Played: the input runs through until the voices answer with sound, as a listener would
    // hear them come in; the take then starts from a fresh prepare. Empty on failure.
    juce::AudioBuffer<float> playedTake (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, double rate, int timeoutMs, juce::String& error)
    {
        const auto length = input.getNumSamples();
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        int warmPosition = 0;

        // The restore and the loads land on the plug-in's own threads, so messages are pumped meanwhile.
        const auto sounds = [&]
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, input, ch, warmPosition, blockSize);
            warmPosition = (warmPosition + blockSize) % (length - blockSize);

            auto* mix = parameterNamed (plugin, "MasterDryWet");
            const auto isWet = mix == nullptr || mix->getValue() > 0.9999f;
            plugin.processBlock (block, midi);
            return isWet && block.getMagnitude (0, blockSize) > 1.0e-4f;
        };

        const auto started = juce::Time::getMillisecondCounter();
        if (!waitFor (sounds, timeoutMs))
        {
            error = "the voices did not sound within " + juce::String (timeoutMs) + " ms of the restore";
            return {};
        }

        // Voices load side by side: the slower ones catch up in one block rendered offline,
        // which waits for every pending load (however slow the machine), as a bounce would.
        plugin.releaseResources();
        plugin.setNonRealtime (true);
        plugin.prepareToPlay (rate, blockSize);
        sounds();
        std::cout << "library loaded after " << (juce::Time::getMillisecondCounter() - started) << " ms" << std::endl;

        // Fresh start for the take, played again: the warm-up's tails must not reach the output.
        plugin.releaseResources();
        plugin.setNonRealtime (false);
        plugin.prepareToPlay (rate, blockSize);
        return renderAligned (plugin, input, blockSize);
    }

    // Offline: prepared for a faster-than-real-time render and rendered at once, with no
    // message run and no wait in between.
    juce::AudioBuffer<float> offlineTake (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, double rate)
    {
        plugin.releaseResources();
        plugin.setNonRealtime (true);
        plugin.prepareToPlay (rate, blockSize);
        const auto started = juce::Time::getMillisecondCounter();
        auto output = renderAligned (plugin, input, blockSize);
        std::cout << "offline take rendered in " << (juce::Time::getMillisecondCounter() - started) << " ms, waits for the loads included" << std::endl;
        return output;
    }

    juce::String describe (const juce::AudioBuffer<float>& output)
    {
        return "peak " + juce::String (juce::Decibels::gainToDecibels (output.getMagnitude (0, output.getNumSamples()), -200.0f), 4) + " dBFS, RMS "
               + juce::String (rmsDb (output, 0, output.getNumSamples()), 4) + " dBFS";
    }

    int render (juce::AudioPluginFormat& format, const juce::String& identifier, const RenderOptions& options)
    {
        if (!options.library.isDirectory())
            return fail ("no library folder at " + options.library.getFullPathName());

        if (!options.library.isAChildOf (librariesRoot()))
            std::cerr << "warning: " << options.library.getFullPathName() << " is outside " << librariesRoot().getFullPathName()
                      << "; the plug-in will report it as missing" << std::endl;

        double rate = 0.0;
        const auto input = readStereo (options.input, rate);
        const auto length = input.getNumSamples();
        if (length < 2 * blockSize)
            return fail ("cannot read " + options.input.getFullPathName() + ", or it is shorter than two blocks");

        juce::String error;
        auto plugin = restoredInstance (format, identifier, options, rate, error);
        if (plugin == nullptr)
            return fail (error);

        const auto latency = plugin->getLatencySamples();
        const auto output = options.offline ? offlineTake (*plugin, input, rate) : playedTake (*plugin, input, rate, options.timeoutMs, error);
        plugin->releaseResources();
        plugin.reset();

        if (output.getNumSamples() == 0)
            return fail (error);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                if (!std::isfinite (output.getSample (ch, i)))
                    return fail ("non-finite output at " + juce::String (i));

        if (output.getMagnitude (0, length) <= 0.0f)
            return fail ("silent output");

        if (options.offline)
        {
            // The first block that leaves after the latency is wet already, as in playback.
            const auto firstBlockDb = rmsDb (output, 0, blockSize);
            std::cout << "offline take: first block after the latency " << firstBlockDb << " dBFS" << std::endl;
            if (firstBlockDb < -120.0)
                return fail ("the offline take has no voices in its first block");

            // A second instance, restored alike and played once its voices sound.
            auto second = restoredInstance (format, identifier, options, rate, error);
            const auto played = second != nullptr ? playedTake (*second, input, rate, options.timeoutMs, error) : juce::AudioBuffer<float>();
            second.reset();
            if (played.getNumSamples() == 0)
                return fail (error);

            const auto difference = std::abs (rmsDb (output, 0, length) - rmsDb (played, 0, length));
            std::cout << "offline take: " << describe (output) << "; played take: " << describe (played) << std::endl;
            if (difference > 3.0)
                return fail ("the offline take's level differs from the played take's by " + juce::String (difference, 2) + " dB");
        }

        if (const auto written = writeWav (options.output, output, rate); written.failed())
            return fail (written.getErrorMessage());

        std::cout << "rendered " << options.output.getFullPathName() << ": " << length << " samples at " << rate << " Hz, latency "
                  << latency << ", " << describe (output) << std::endl;
        return 0;
    }
} // namespace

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
        else if (args[i] == "--offline")
            options.offline = true;
        else
            positional.add (args[i]);
    }

    if (positional.size() != 2 || positional[0] != "VST3" || options.library == juce::File() || options.input == juce::File() || options.output == juce::File())
        return fail ("usage: sonaplex_plugin_host render VST3 <bundle> --state-library NAME|FOLDER --input IN.wav --output OUT.wav [--timeout-ms N] [--offline]");

    const auto bundle = cwd.getChildFile (positional[1]);
    if (!bundle.isDirectory())
        return fail ("no bundle at " + bundle.getFullPathName());

    juce::VST3PluginFormat format;
    return render (format, bundle.getFullPathName(), options);
}
} // namespace sonaplex::host
