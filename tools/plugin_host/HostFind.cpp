// Find mode: instances of the plug-in restored, as a host opens a session, with a library on their
// first voices whose sounds have moved away, played in real time, fully wet: the voices are silent
// and the log names the missing sounds in one line. The first instance's editor is then opened at
// the screen's origin for a user (the test's script, under Xvfb) to click Find in its
// missing-sounds window and choose the folder the sounds moved to. Once the library's new place is
// stored, every voice that names the library, in every instance, must sound on its own (the
// others muted) within the bound, with no further line about the library and no error line.
//
//   sonaplex_plugin_host find VST3|LV2 <bundle> [<LV2 URI>] --state-library NAME|FOLDER
//                        --input IN.wav [--voices N] [--instances N] [--timeout-ms N]
//
// Put-back mode: the same, with the library's whole folder away (the script moved it before the
// host began): one error line says the library is gone, and the voices are silent. The user puts
// the folder back and opens the library list in the first instance's editor; every voice that
// names the library, in every instance, must then sound on its own within the bound, with no
// further line about the library and no other error line; the host plays on until the script
// makes "<ready>.done" (SONAPLEX_READY_FILE below).
//
//   sonaplex_plugin_host put-back VST3|LV2 <bundle> [<LV2 URI>] --state-library NAME|FOLDER
//                        --input IN.wav [--voices N] [--instances N] [--timeout-ms N]
//
// Once the editor is on screen and the line is logged, the file SONAPLEX_READY_FILE names (when
// set) is created. Exits 0 when every voice sounded.

#include "HostFind.h"
#include "HostLibraryState.h"
#include "HostSupport.h"

#include <cstdlib>
#include <iostream>

namespace sonaplex::host
{
namespace
{
    constexpr int blockSize = 256;
    constexpr int numVoices = 4;
    // -60 dBFS: a voice playing the amen loop's grains is far above it; a failed one is silence.
    constexpr float soundingPeak = 1.0e-3f;
    const juce::String missingText ("could not be loaded because audio files of it are missing or damaged");
    const juce::String goneText ("has been deleted");

    /** What the voices lack, and how the user mends it. */
    enum class Mend
    {
        find,   // the sounds moved: Find stores their new place
        putBack // the library's folder is away: it is put back and listed
    };

    struct FindOptions
    {
        juce::String kind, bundle, uri;
        juce::File library, input;
        int voices = numVoices, instances = 2, timeoutMs = 120000;
    };

    juce::Result parse (const juce::StringArray& args, FindOptions& options, const juce::String& mode)
    {
        juce::StringArray positional;
        for (int i = 0; i < args.size(); ++i)
        {
            const auto hasValue = i + 1 < args.size();
            if (args[i] == "--state-library" && hasValue)
                options.library = resolveLibrary (args[++i]);
            else if (args[i] == "--input" && hasValue)
                options.input = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
            else if (args[i] == "--voices" && hasValue)
                options.voices = args[++i].getIntValue();
            else if (args[i] == "--instances" && hasValue)
                options.instances = args[++i].getIntValue();
            else if (args[i] == "--timeout-ms" && hasValue)
                options.timeoutMs = args[++i].getIntValue();
            else
                positional.add (args[i]);
        }
        if (positional.size() < 2 || (positional[0] == "LV2" && positional.size() < 3) || options.library == juce::File() || options.input == juce::File()
            || options.voices < 1 || options.voices > numVoices || options.instances < 1)
            return juce::Result::fail ("usage: sonaplex_plugin_host " + mode + " VST3|LV2 <bundle> [<LV2 URI>] --state-library NAME|FOLDER --input IN.wav [--voices 1-4] [--instances N] [--timeout-ms N]");
        options.kind = positional[0];
        options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]).getFullPathName();
        options.uri = positional[2];
        return juce::Result::ok();
    }

    // The lines added to the log since it held before that hold text, whatever their kind.
    int linesHolding (const juce::String& before, const juce::String& text)
    {
        const auto now = errorLogText();
        const auto added = now.startsWith (before) ? now.substring (before.length()) : now;
        juce::StringArray lines;
        lines.addLines (added);
        int count = 0;
        for (const auto& line : lines)
            count += line.contains (text) ? 1 : 0;
        return count;
    }

    /** The instances, played together in real time with the input looped, the message loop
        running between blocks as a host's does. */
    class Players
    {
    public:
        Players (const juce::AudioBuffer<float>& inputToLoop, double sampleRate)
            : input (inputToLoop)
            , rate (sampleRate)
        {
        }

        std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;

        /** Plays for milliseconds; each instance's peak over that time. */
        std::vector<float> playFor (int milliseconds)
        {
            std::vector<float> peaks (plugins.size(), 0.0f);
            const auto blocks = std::max (1, (int) (milliseconds * rate / 1000.0 / blockSize));
            for (int b = 0; b < blocks; ++b)
            {
                for (size_t i = 0; i < plugins.size(); ++i)
                {
                    for (int channel = 0; channel < 2; ++channel)
                        for (int s = 0; s < blockSize; ++s)
                            block.setSample (channel, s, input.getSample (channel, (position + s) % input.getNumSamples()));
                    midi.clear();
                    plugins[i]->processBlock (block, midi);
                    peaks[i] = std::max (peaks[i], block.getMagnitude (0, blockSize));
                }
                position = (position + blockSize) % input.getNumSamples();
                played += blockSize;
                // Real time: the loaders and the message loop get the time a host would give them.
                const auto dueMs = startMs + 1000.0 * (double) played / rate;
                const auto waitMs = (int) (dueMs - juce::Time::getMillisecondCounterHiRes());
                pumpFor (std::max (1, waitMs));
            }
            return peaks;
        }

    private:
        const juce::AudioBuffer<float>& input;
        const double rate;
        juce::AudioBuffer<float> block{2, blockSize};
        juce::MidiBuffer midi;
        int position = 0;
        juce::int64 played = 0;
        const double startMs = juce::Time::getMillisecondCounterHiRes();
    };

    // Plays until the condition holds after a span, within the bound; the condition's last answer.
    bool playUntil (Players& players, int timeoutMs, const std::function<bool (const std::vector<float>& peaks)>& condition, int spanMs = 250)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        for (;;)
        {
            const auto peaks = players.playFor (spanMs);
            if (condition (peaks))
                return true;
            if (juce::Time::getMillisecondCounterHiRes() >= deadline)
                return false;
        }
    }

    void soloVoice (juce::AudioPluginInstance& plugin, int solo)
    {
        for (int v = 0; v < numVoices; ++v)
            if (auto* mute = parameterNamed (plugin, "mute_voice_" + juce::String (v)))
                mute->setValueNotifyingHost (v == solo || solo < 0 ? 0.0f : 1.0f);
    }

    // The lines holding text added since the log held before, that are errors.
    int errorLinesHolding (const juce::String& before, const juce::String& text)
    {
        int count = 0;
        for (const auto& line : errorLinesSince (before))
            count += line.contains (text) ? 1 : 0;
        return count;
    }

    int runMend (const juce::StringArray& args, Mend mend)
    {
        const auto mode = mend == Mend::find ? juce::String ("find") : juce::String ("put-back");
        FindOptions options;
        if (const auto parsed = parse (args, options, mode); parsed.failed())
            return fail (parsed.getErrorMessage());
        // The one line the plug-in writes of what the voices lack.
        const auto& lineText = mend == Mend::find ? missingText : goneText;
        const auto what = mend == Mend::find ? juce::String ("the missing sounds") : juce::String ("the library gone");

        HostedPlugin hosted;
        juce::AudioBuffer<float> input;
        double rate = 0.0;
        if (const auto opened = openFormatAndInput (options.kind, juce::File (options.bundle), options.uri, options.input, hosted, input, rate); opened.failed())
            return fail (opened.getErrorMessage());

        const auto logBefore = errorLogText();
        const auto samplesPathFile = options.library.getChildFile ("NewSamplesPath.txt");
        const auto samplesPathBefore = samplesPathFile.existsAsFile() ? samplesPathFile.loadFileAsString() : juce::String();

        // Prepared, then restored with the library on the first voices, fully wet.
        Players players (input, rate);
        for (int i = 0; i < options.instances; ++i)
        {
            juce::String error;
            auto plugin = load (*hosted.format, hosted.identifier, error, rate);
            if (plugin == nullptr)
                return fail ("could not load the plug-in: " + error);
            plugin->setRateAndBufferSizeDetails (rate, blockSize);
            plugin->prepareToPlay (rate, blockSize);
            if (auto* mix = parameterNamed (*plugin, "MasterDryWet"))
                mix->setValueNotifyingHost (1.0f);
            juce::AudioBuffer<float> silence (2, blockSize);
            silence.clear();
            juce::MidiBuffer midi;
            plugin->processBlock (silence, midi);
            juce::MemoryBlock state;
            plugin->getStateInformation (state);
            // A session the plug-in saved names its library on each voice, with its sounds' states
            // (the library put back has two, both playing): its name boxes name the library gone.
            const auto saved = mend == Mend::putBack ? putLibraryIntoState (state, options.library, true, options.voices, "1,1", "0-1,0-1")
                                                     : putLibraryIntoState (state, options.library, true, options.voices);
            if (state.getSize() == 0 || !saved)
                return fail ("the plug-in's state is not the binary XML it should be");
            plugin->setStateInformation (state.getData(), (int) state.getSize());
            players.plugins.push_back (std::move (plugin));
        }

        // What the voices lack is told in one line, and the voices stay silent.
        if (!playUntil (players, options.timeoutMs, [&] (const std::vector<float>&)
                        { return linesHolding (logBefore, lineText) > 0; }))
            return fail ("no line told " + what + " of " + options.library.getFileName());
        const auto silentPeaks = players.playFor (1000);
        for (size_t i = 0; i < silentPeaks.size(); ++i)
            if (silentPeaks[i] >= soundingPeak)
                return fail ("instance " + juce::String ((int) i + 1) + " sounded (peak " + juce::String (silentPeaks[i]) + ") without its library");
        if (const auto lines = linesHolding (logBefore, lineText); lines != 1)
            return fail (juce::String (lines) + " lines told " + what + ", not one");
        std::cout << what << ": one line, " << options.instances << " instances silent" << std::endl;

        // The first instance's editor, where the missing-sounds window shows.
        auto& first = *players.plugins.front();
        std::unique_ptr<juce::AudioProcessorEditor> editor (first.createEditorIfNeeded());
        if (editor == nullptr)
            return fail ("the plug-in made no editor");
        if (const auto sized = sizeEmbeddingWindows (*editor); sized > 0)
            std::cout << "windows embedding the editor sized like it: " << sized << std::endl;
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        if (!playUntil (players, options.timeoutMs, [&] (const std::vector<float>&)
                        { return editor->isShowing() && editor->getPeer() != nullptr; }))
            return fail ("the editor's window did not come up");
        players.playFor (500);
        if (const auto* readyFile = std::getenv ("SONAPLEX_READY_FILE"); readyFile != nullptr && *readyFile != 0)
            juce::File (readyFile).create();
        std::cout << "editor on screen: waiting for " << (mend == Mend::find ? "Find" : "the library to be put back") << std::endl;

        // Find stores the sounds' new place; or the library's folder is back.
        if (!playUntil (players, options.timeoutMs, [&] (const std::vector<float>&)
                        { return mend == Mend::find ? samplesPathFile.existsAsFile() && samplesPathFile.loadFileAsString() != samplesPathBefore
                                                    : options.library.isDirectory(); }))
            return fail (mend == Mend::find ? "the sounds' new place was never stored" : "the library was never put back");
        if (mend == Mend::find)
            std::cout << "stored: " << samplesPathFile.loadFileAsString().trim() << std::endl;
        else
            std::cout << "put back: " << options.library.getFullPathName() << std::endl;

        // Every voice that names the library, in every instance, sounds on its own.
        int result = 0;
        for (size_t i = 0; i < players.plugins.size(); ++i)
        {
            for (int v = 0; v < options.voices; ++v)
            {
                soloVoice (*players.plugins[i], v);
                const auto started = juce::Time::getMillisecondCounterHiRes();
                const auto sounded = playUntil (players, options.timeoutMs, [i] (const std::vector<float>& peaks)
                                                { return peaks[i] >= soundingPeak; });
                const auto label = "instance " + juce::String ((int) i + 1) + ", voice " + juce::String (v + 1);
                if (sounded)
                    std::cout << label << ": sounds (after " << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - started) << " ms)" << std::endl;
                else
                    result = fail (label + ": silent " + juce::String (options.timeoutMs / 1000) + " s after " + (mend == Mend::find ? "Find" : "the library was put back"));
            }
            soloVoice (*players.plugins[i], -1);
        }

        // The user looks on at the editor until they are done with it.
        const auto* readyVariable = std::getenv ("SONAPLEX_READY_FILE");
        const auto doneFile = readyVariable != nullptr && *readyVariable != 0 ? juce::File (juce::String::fromUTF8 (readyVariable) + ".done") : juce::File();
        if (mend == Mend::putBack && doneFile != juce::File()
            && !playUntil (players, 10 * options.timeoutMs, [&] (const std::vector<float>&)
                           { return doneFile.existsAsFile(); }))
            result = fail ("the user never said they were done");

        // The log agrees with the voices: nothing more about the library, and no error but the line
        // that told what the voices lacked.
        if (const auto lines = linesHolding (logBefore, lineText); lines != 1)
            result = fail (juce::String (lines) + " lines told " + what + " by the end, not one");
        if (const auto errors = errorLinesSince (logBefore); errors.size() != errorLinesHolding (logBefore, lineText))
            result = fail ("error lines: " + errors.joinIntoString ("\n"));

        // As a host closes: the editor first, every message handled while it still exists.
        editor->setVisible (false);
        pumpFor (50);
        drainMessages();
        editor.reset();
        pumpFor (100);
        for (auto& plugin : players.plugins)
            plugin->releaseResources();
        players.plugins.clear();
        if (result == 0)
            std::cout << "PASS" << std::endl;
        return result;
    }
} // namespace

int runFind (const juce::StringArray& args)
{
    return runMend (args, Mend::find);
}

int runPutBack (const juce::StringArray& args)
{
    return runMend (args, Mend::putBack);
}
} // namespace sonaplex::host
