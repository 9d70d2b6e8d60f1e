// Render mode: a session restored with a library on all four voices, as a host restores one,
// fully wet, and the input rendered through it into a WAV file lined up with the input.
//
//   sonaplex_plugin_host render VST3|LV2 <bundle> [<LV2 URI>] --state-library NAME|FOLDER|--no-library|--state FILE
//                        --input IN.wav --output OUT.wav [--timeout-ms N]
//                        [--offline [--turn-offline-between-blocks FIRST]] [--expect-level-of OTHER.wav]
//                        [--restore-before-prepare [--pump-ms N]] [--expect-error TEXT ... [--expect-state-kept]] [--expect-notice TEXT ...]
//                        [--swap-with OTHER [--swap-every-ms N] [--swap-away-ms N] [--swaps N]]
//                        [--sound-states PLAY_STATES POSITIONS] [--save-state FILE] [--forget-state-property NAME]
//
// Played: the input runs through until the voices sound, then, once the warm-up's tails have died
// away in silence, the take follows on the same running instance (JUCE's LV2 hosting makes a new
// instance of the plug-in at every prepare, which would load its libraries anew). Offline
// (--offline): the host renders faster than real time straight after the restore, with no wait of
// its own; the take must have the voices from its first block, and is compared with a played take
// of a second instance. --turn-offline-between-blocks: the offline take is not prepared for:
// prepared for blocks of up to 1024 samples and played a moment, the host turns offline between
// two blocks, as Ardour's export does, with a first offline block of FIRST samples, then blocks of
// 1024. --no-library: the state a new instance saves, its default mix, no library named.
// --expect-level-of: the output's RMS must be within 3 dB of the other render's (the same session
// in the other format, say), so that a render that is all but silent fails. Fails on silent or
// non-finite output, and on any new error line in the plug-in's error log (when the log exists).
//
// --restore-before-prepare: the session is restored into an instance that was never prepared,
// the message loop runs for --pump-ms (a host opening its device), and only then is it
// prepared, as DAWs open a session. --expect-error: the session must not load; it must give
// exactly one new error line holding every TEXT, and stay silent from its first block, not a
// sample above zero (no output file is written). --expect-notice: the same, the one new line a
// notice of any kind (missing sounds are told as information, with Find), and no error line.
//
// --state: the session restored is the host state in FILE (one a --save-state run wrote, say),
// as it is. --sound-states: the state made for --state-library gives the library's sounds these
// play states and start and end positions on every voice. --save-state: once the take is
// rendered (and the plug-in has kept each voice's library's identity beside its path), or the
// expected error met, the instance's state is written to FILE, as a host saves its session.
// --expect-state-kept: after the expected error, the state the instance saves names the same
// library with the same states of its sounds, on every voice, as the state restored.
// --forget-state-property: the state in FILE is restored without that property of the voices'
// library nodes, as a version that had no such property saved it.
//
// --swap-with: from just before the restore until the take has been rendered, the library's
// folder is swapped with OTHER (another build of it) by two renames --swap-away-ms apart (10), the
// library away between them, every --swap-every-ms (300), as a library rebuilt in its place again
// and again. The voices must sound all the same, and the log get no line. --swaps: N swaps only,
// while the session opens, after which the library holds still: once they have been made, each
// voice on its own must sound within the bound, as must the take of all four after it.

#include "HostRender.h"
#include "HostLibraryState.h"
#include "HostLibrarySwapper.h"
#include "HostSupport.h"
#include "HostWatchdog.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace sonaplex::host
{
namespace
{
    constexpr int blockSize = 256;
    // The host's largest block when it turns offline between two blocks.
    constexpr int largestBlock = 1024;
    // How far apart two renders of one session may be in level.
    constexpr double levelToleranceDb = 3.0;
    // Where the voices come in: the first block this far below the played take's level, and the
    // stretch at the start whose level the offline take must share with the played one.
    constexpr double onsetBelowDb = 20.0;
    constexpr double earlySeconds = 0.25;

    struct RenderOptions
    {
        juce::File library, input, output, levelReference;
        bool noLibrary = false; // the default state: its mix, and no library named
        int timeoutMs = 120000;
        bool offline = false;
        int offlineFirstBlock = 0;         // turned offline between two blocks, this long the first
        bool restoreBeforePrepare = false; // as DAWs open a session: the state, then the rate
        int pumpMs = 0;                    // the host's message loop between the two
        juce::StringArray expectedError;   // the one error line the session must give, instead of sound
        bool expectNotice = false;         // that line a notice (of any kind), with no error line
        juce::File swapWith;               // another build the library is swapped with meanwhile
        int swapEveryMs = 300, swapAwayMs = 10;
        int swaps = 0;                      // how many swaps are made (0: until the take has been rendered)
        juce::File stateFile;               // the host state to restore, as it is
        juce::String playStates, positions; // the states of the library's sounds in the state made
        juce::File saveStateTo;             // where the instance's state is written once rendered
        bool expectStateKept = false;       // the state saved after the error is the one restored
        juce::String forgottenProperty;     // taken off the voices' library nodes of stateFile's state
    };

    // The host state of the session: the one in stateFile, or one from an instance that ran.
    bool sessionState (juce::AudioPluginInstance& saved, const RenderOptions& options, juce::MemoryBlock& state)
    {
        if (options.stateFile != juce::File())
            return options.stateFile.loadFileAsData (state) && state.getSize() > 0
                   && (options.forgottenProperty.isEmpty() || forgetLibraryProperty (state, options.forgottenProperty));

        // The state comes from an instance that ran: fully wet, so only the voices can make a
        // sound. The mix is a host parameter; one block carries it to the plug-in, so the state
        // saved next holds it and the restore keeps it.
        if (auto* mix = options.noLibrary ? nullptr : parameterNamed (saved, "MasterDryWet"))
            mix->setValueNotifyingHost (1.0f);

        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        juce::MidiBuffer midi;
        saved.processBlock (block, midi);

        saved.getStateInformation (state);
        return state.getSize() > 0 && (options.noLibrary || putLibraryIntoState (state, options.library, false, 4, options.playStates, options.positions));
    }

    // Writes the instance's state to file, as a host saves its session.
    juce::Result saveState (juce::AudioPluginInstance& plugin, const juce::File& file)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        if (state.getSize() == 0 || !file.replaceWithData (state.getData(), state.getSize()))
            return juce::Result::fail ("could not save the instance's state to " + file.getFullPathName());
        std::cout << "saved the instance's state to " << file.getFullPathName() << "; its voices' library nodes:" << std::endl;
        const auto nodes = libraryNodesInState (state);
        for (int voice = 0; voice < nodes.size(); ++voice)
            std::cout << "voice " << voice << ": " << nodes[voice].replace ("\n", "; ") << std::endl;
        return juce::Result::ok();
    }

    // Whether every voice naming a library in the instance's state has what makes its library the
    // one it is kept beside its path: the plug-in keeps it once the library has loaded, on its
    // message thread, and its state shows it from the next snapshot on.
    bool keepsItsLibraries (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        const auto nodes = libraryNodesInState (state);
        for (const auto& node : nodes)
        {
            const auto properties = juce::StringArray::fromLines (node);
            const auto valueOf = [&properties] (const juce::String& name)
            {
                for (const auto& property : properties)
                    if (property.upToFirstOccurrenceOf ("=", false, false) == name)
                        return property.fromFirstOccurrenceOf ("=", false, false);
                return juce::String();
            };
            const auto path = valueOf ("pLIBRARY_PATH");
            if (path.startsWithChar ('/') && valueOf ("pLIBRARY_SOUNDS_IDENTITY").isEmpty())
                return false;
        }
        return !nodes.isEmpty();
    }

    // A voice's library node reduced to the session's choice: the library, by its path and name,
    // and the states of its sounds. The loading flag is left out: a state saved as a restore is
    // applied may lack it, and the restore gives it its default.
    juce::StringArray sessionsChoices (const juce::MemoryBlock& state)
    {
        static const juce::StringArray chosen{"pLIBRARY_PATH", "pDATABASE_NAME", "pPLAY_SAMPLE_STATE", "pSAMPLE_START_AND_END_POS", "pNUM_SAMPLES_IN_DATABASE"};
        juce::StringArray nodes;
        for (const auto& node : libraryNodesInState (state))
        {
            juce::StringArray properties;
            for (const auto& property : juce::StringArray::fromLines (node))
                if (chosen.contains (property.upToFirstOccurrenceOf ("=", false, false)))
                    properties.add (property);
            nodes.add (properties.joinIntoString ("\n"));
        }
        return nodes;
    }

    // Whether the state the instance saves now names what state named on every voice: the library
    // and the states of its sounds, property by property.
    juce::Result stateKept (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& restored)
    {
        juce::MemoryBlock now;
        plugin.getStateInformation (now);
        const auto before = sessionsChoices (restored), after = sessionsChoices (now);
        if (before.size() != 4)
            return juce::Result::fail ("the state restored holds " + juce::String (before.size()) + " voices' library nodes, not 4");
        for (int voice = 0; voice < before.size(); ++voice)
            if (after[voice] != before[voice])
                return juce::Result::fail ("voice " + juce::String (voice) + "'s library node was restored as\n" + before[voice] + "\nand is saved as\n" + after[voice]);
        std::cout << "the state saved after the restore names on every voice what the session named:\n"
                  << before[0] << std::endl;
        return juce::Result::ok();
    }

    // A new instance at the input's rate, fully wet, restored from a state that names the
    // library on every voice (or the state in stateFile): prepared first, or
    // (restoreBeforePrepare) restored first, then a moment of the host's message loop, then
    // prepared, as DAWs open a session.
    std::unique_ptr<juce::AudioPluginInstance> restoredInstance (juce::AudioPluginFormat& format, const juce::String& identifier, const RenderOptions& options, double rate, juce::MemoryBlock& state, juce::String& error)
    {
        // A state of its own is made by an instance that ran: the restored one itself when it is
        // prepared first, another one when it is restored first.
        const auto makesState = options.stateFile == juce::File();
        auto plugin = load (format, identifier, error, rate);
        auto source = options.restoreBeforePrepare && makesState ? load (format, identifier, error, rate) : nullptr;
        if (plugin == nullptr || (options.restoreBeforePrepare && makesState && source == nullptr))
        {
            error = "could not load the plug-in: " + error;
            return nullptr;
        }

        auto& saved = source != nullptr ? *source : *plugin;
        if (makesState || !options.restoreBeforePrepare)
        {
            saved.setRateAndBufferSizeDetails (rate, blockSize);
            saved.prepareToPlay (rate, blockSize);
        }
        if (!sessionState (saved, options, state))
        {
            error = options.stateFile != juce::File() ? "cannot read the state in " + options.stateFile.getFullPathName() : "the plug-in's state is not the binary XML it should be";
            return nullptr;
        }
        if (source != nullptr)
        {
            source->releaseResources();
            source.reset();
        }

        plugin->setStateInformation (state.getData(), (int) state.getSize());
        if (options.restoreBeforePrepare)
        {
            pumpFor (options.pumpMs);
            plugin->setRateAndBufferSizeDetails (rate, blockSize);
            plugin->prepareToPlay (rate, blockSize);
            if (auto* mix = options.noLibrary ? nullptr : parameterNamed (*plugin, "MasterDryWet"))
                mix->setValueNotifyingHost (1.0f);
        }
        return plugin;
    }

    // Expected to fail with one error line: the input runs through until the error log holds a
    // line with every expected text, then on for a second; the log must then hold exactly one new
    // error line and the voices must have stayed silent.
    int expectError (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, const RenderOptions& options, const juce::String& logBefore)
    {
        const auto length = input.getNumSamples();
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        int position = 0;
        float loudest = 0.0f;
        const auto newLines = [&]
        { return options.expectNotice ? recordLinesSince (logBefore) : errorLinesSince (logBefore); };
        const auto run = [&]
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, input, ch, position, blockSize);
            position = (position + blockSize) % (length - blockSize);
            plugin.processBlock (block, midi);
            loudest = juce::jmax (loudest, block.getMagnitude (0, blockSize));
        };
        const auto holdsEveryText = [&] (const juce::String& line)
        {
            for (const auto& text : options.expectedError)
                if (!line.contains (text))
                    return false;
            return true;
        };
        const auto reported = waitFor ([&]
                                       {
                                           run();
                                           for (const auto& line : newLines())
                                               if (holdsEveryText (line))
                                                   return true;
                                           return false; },
                                       options.timeoutMs);
        // Whatever else the voices report comes within their next few report rounds.
        waitFor ([&]
                 {
                     run();
                     return false; },
                 1000);
        const auto lines = newLines();
        std::cout << "error log: " << lines.size() << " new error line(s); the output's peak from the first block on: " << loudest << std::endl;
        for (const auto& line : lines)
            std::cout << "  " << line << std::endl;

        if (!reported)
            return fail ("no error line holding \"" + options.expectedError.joinIntoString ("\", \"") + "\" within " + juce::String (options.timeoutMs) + " ms");
        if (lines.size() != 1)
            return fail ("expected one " + juce::String (options.expectNotice ? "line" : "error line") + ", found " + juce::String (lines.size()));
        if (options.expectNotice && !errorLinesSince (logBefore).isEmpty())
            return fail ("the notice came as an error line: " + lines[0]);
        // Fully wet with no voice to play, the output is silence itself, from the first block on.
        if (loudest > 0.0f)
            return fail ("the voices sounded (peak " + juce::String (loudest) + ") although the library could not be loaded");
        return 0;
    }

    // Silence runs through until the output has been silent for a second, so that no tail of
    // what came before reaches the take; false when it never falls silent.
    bool fallsSilent (juce::AudioPluginInstance& plugin, double rate)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        int silentSamples = 0;

        for (int position = 0; position < 120 * (int) rate && silentSamples < (int) rate; position += blockSize)
        {
            block.clear();
            plugin.processBlock (block, midi);
            silentSamples = block.getMagnitude (0, blockSize) <= 1.0e-6f ? silentSamples + blockSize : 0;
        }

        return silentSamples >= (int) rate;
    }

    // Played: the input runs through until the voices answer with sound, as a listener would
    // hear them come in; the take then follows on the running instance. Empty on failure.
    juce::AudioBuffer<float> playedTake (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, const RenderOptions& options, double rate, juce::String& error)
    {
        const auto length = input.getNumSamples();
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        int warmPosition = 0;

        // The restore and the loads land on the plug-in's own threads, so messages are pumped
        // meanwhile. Without a library the dry mix sounds at once.
        const auto sounds = [&]
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, input, ch, warmPosition, blockSize);
            warmPosition = (warmPosition + blockSize) % (length - blockSize);

            auto* mix = options.noLibrary ? nullptr : parameterNamed (plugin, "MasterDryWet");
            const auto isWet = options.noLibrary || mix == nullptr || mix->getValue() > 0.9999f;
            plugin.processBlock (block, midi);
            return isWet && block.getMagnitude (0, blockSize) > 1.0e-4f;
        };

        const auto started = juce::Time::getMillisecondCounter();
        if (!waitFor (sounds, options.timeoutMs))
        {
            error = "the voices did not sound within " + juce::String (options.timeoutMs) + " ms of the restore";
            return {};
        }

        // Voices load side by side: the slower ones catch up in one block rendered offline,
        // which waits for every pending load (however slow the machine), as a bounce would. The
        // host turns offline and back between two blocks: a prepare would give a new instance
        // under LV2.
        plugin.setNonRealtime (true);
        sounds();
        plugin.setNonRealtime (false);
        std::cout << "library loaded after " << (juce::Time::getMillisecondCounter() - started) << " ms" << std::endl;

        if (!fallsSilent (plugin, rate))
        {
            error = "the output does not fall silent when the input does";
            return {};
        }

        return renderAligned (plugin, input, blockSize);
    }

    // The swaps made while the session opens, played on in real time meanwhile: then each voice on
    // its own (the others muted) must sound within the bound. Fails with what is wrong, or "".
    juce::String eachVoiceSoundsOnceTheSwapsEnd (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, const RenderOptions& options, const LibrarySwapper& swapper, double rate)
    {
        constexpr int numVoices = 4;
        constexpr float soundingPeak = 1.0e-3f; // -60 dBFS: grains of the amen loop are far above it
        const auto length = input.getNumSamples();
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        int position = 0;
        const auto blockMs = 1000.0 * blockSize / rate;
        // One block in real time: the loaders and the message loop get the time a host gives them.
        const auto play = [&]
        {
            const auto due = juce::Time::getMillisecondCounterHiRes() + blockMs;
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, input, ch, position, blockSize);
            position = (position + blockSize) % (length - blockSize);
            plugin.processBlock (block, midi);
            pumpFor (juce::jmax (0, (int) (due - juce::Time::getMillisecondCounterHiRes())));
            return block.getMagnitude (0, blockSize);
        };
        const auto solo = [&] (int voice)
        {
            for (int v = 0; v < numVoices; ++v)
                if (auto* mute = parameterNamed (plugin, "mute_voice_" + juce::String (v)))
                    mute->setValueNotifyingHost (voice < 0 || v == voice ? 0.0f : 1.0f);
        };

        const auto started = juce::Time::getMillisecondCounter();
        if (!waitFor ([&]
                      {
                          play();
                          return swapper.hasEnded(); },
                      options.timeoutMs))
            return "the " + juce::String (options.swaps) + " swaps were not made within " + juce::String (options.timeoutMs) + " ms";
        const auto endedMs = juce::Time::getMillisecondCounter();
        std::cout << "the swaps ended " << (endedMs - started) << " ms after the restore, away up to " << swapper.longestAwayMs() << " ms at once" << std::endl;

        juce::String problem;
        for (int v = 0; v < numVoices && problem.isEmpty(); ++v)
        {
            solo (v);
            if (waitFor ([&]
                         { return play() >= soundingPeak; },
                         options.timeoutMs))
                std::cout << "voice " << (v + 1) << " sounds " << (juce::Time::getMillisecondCounter() - endedMs) << " ms after the swaps ended" << std::endl;
            else
                problem = "voice " + juce::String (v + 1) + " is silent " + juce::String ((juce::Time::getMillisecondCounter() - endedMs) / 1000) + " s after the swaps ended";
        }
        solo (-1);
        return problem;
    }

    // Offline: prepared for a faster-than-real-time render and rendered at once, with no
    // message run and no wait in between; or (offlineFirstBlock) prepared for real time, played
    // a moment in silence and turned offline between two blocks, its first offline block shorter
    // than the ones after it.
    juce::AudioBuffer<float> offlineTake (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, const RenderOptions& options, double rate)
    {
        plugin.releaseResources();
        const auto started = juce::Time::getMillisecondCounter();
        juce::AudioBuffer<float> output;

        if (options.offlineFirstBlock > 0)
        {
            plugin.setNonRealtime (false);
            plugin.prepareToPlay (rate, largestBlock);
            juce::AudioBuffer<float> block (2, largestBlock);
            juce::MidiBuffer midi;
            for (int n = 0; n < 4; ++n)
            {
                block.clear();
                plugin.processBlock (block, midi);
            }

            plugin.setNonRealtime (true);
            output = renderAligned (plugin, input, largestBlock, options.offlineFirstBlock);
            std::cout << "turned offline between two blocks: the first " << options.offlineFirstBlock << " samples, then " << largestBlock << std::endl;
        }
        else
        {
            plugin.setNonRealtime (true);
            plugin.prepareToPlay (rate, blockSize);
            output = renderAligned (plugin, input, blockSize);
        }

        std::cout << "offline take rendered in " << (juce::Time::getMillisecondCounter() - started) << " ms, waits for the loads included" << std::endl;
        return output;
    }

    // The first block of the render (lined up with the input) whose RMS reaches level dBFS; -1
    // when none does.
    int onsetBlock (const juce::AudioBuffer<float>& output, double level)
    {
        for (int start = 0; start + blockSize <= output.getNumSamples(); start += blockSize)
            if (rmsDb (output, start, start + blockSize) >= level)
                return start / blockSize;
        return -1;
    }

    juce::String describe (const juce::AudioBuffer<float>& output)
    {
        return "peak " + juce::String (juce::Decibels::gainToDecibels (output.getMagnitude (0, output.getNumSamples()), -200.0f), 4) + " dBFS, RMS "
               + juce::String (rmsDb (output, 0, output.getNumSamples()), 4) + " dBFS";
    }

    int render (juce::AudioPluginFormat& format, const juce::String& identifier, const RenderOptions& options)
    {
        if (options.library != juce::File() && !options.library.isDirectory())
            return fail ("no library folder at " + options.library.getFullPathName());

        if (options.library != juce::File() && !options.library.isAChildOf (librariesRoot()))
            std::cerr << "warning: " << options.library.getFullPathName() << " is outside " << librariesRoot().getFullPathName()
                      << "; the plug-in will report it as missing" << std::endl;

        double rate = 0.0;
        const auto input = readStereo (options.input, rate);
        const auto length = input.getNumSamples();
        if (length < 2 * blockSize)
            return fail ("cannot read " + options.input.getFullPathName() + ", or it is shorter than two blocks");

        if (options.swapWith != juce::File() && !options.swapWith.isDirectory())
            return fail ("no library folder to swap with at " + options.swapWith.getFullPathName());

        const auto logBefore = errorLogText();
        std::unique_ptr<LibrarySwapper> swapper;
        if (options.swapWith != juce::File())
            swapper = std::make_unique<LibrarySwapper> (options.library, options.swapWith, options.swapEveryMs, options.swapAwayMs, options.swaps);
        juce::String error;
        juce::MemoryBlock restored;
        auto plugin = restoredInstance (format, identifier, options, rate, restored, error);
        if (plugin == nullptr)
            return fail (error);

        if (!options.expectedError.isEmpty())
        {
            auto result = expectError (*plugin, input, options, logBefore);
            if (result == 0 && options.expectStateKept)
                if (const auto kept = stateKept (*plugin, restored); kept.failed())
                    result = fail (kept.getErrorMessage());
            if (result == 0 && options.saveStateTo != juce::File())
                if (const auto saved = saveState (*plugin, options.saveStateTo); saved.failed())
                    result = fail (saved.getErrorMessage());
            plugin->releaseResources();
            return result;
        }

        if (swapper != nullptr && options.swaps > 0)
        {
            if (const auto problem = eachVoiceSoundsOnceTheSwapsEnd (*plugin, input, options, *swapper, rate); problem.isNotEmpty())
            {
                const auto told = errorLinesToldSince (logBefore);
                swapper->stop();
                plugin->releaseResources();
                return fail (problem + told);
            }
        }

        // A library that loads in a few milliseconds and a take made faster than real time can
        // both be over before the first swap: the take begins once the library has been swapped
        // under the restored instance at least once, and the swaps go on while it is rendered.
        if (swapper != nullptr && options.swaps == 0)
        {
            const auto deadlineMs = juce::Time::getMillisecondCounterHiRes() + options.timeoutMs;
            while (swapper->swapsMade() == 0)
            {
                if (swapper->hasEnded() || juce::Time::getMillisecondCounterHiRes() >= deadlineMs)
                {
                    plugin->releaseResources();
                    return fail ("the library was not swapped within " + juce::String (options.timeoutMs) + " ms of the restore (status " + juce::String (swapper->stop()) + ")");
                }
                pumpFor (5);
            }
        }

        const auto latency = plugin->getLatencySamples();
        const auto output = options.offline ? offlineTake (*plugin, input, options, rate) : playedTake (*plugin, input, options, rate, error);
        double referenceRate = 0.0;
        const auto reference = options.levelReference != juce::File() ? readStereo (options.levelReference, referenceRate) : juce::AudioBuffer<float>();
        // A voice whose last read gave up as the take began is told on the plug-in's own message
        // thread, after a take made faster than real time may have ended: a take below the
        // reference's level gives the instance time to tell it before it goes (said below).
        if (output.getNumSamples() > 0 && reference.getNumSamples() > 0)
        {
            const auto common = juce::jmin (output.getNumSamples(), reference.getNumSamples());
            if (rmsDb (reference, 0, common) - rmsDb (output, 0, common) > levelToleranceDb)
                waitFor ([&]
                         { return !errorLinesSince (logBefore).isEmpty(); },
                         options.timeoutMs);
        }
        if (output.getNumSamples() > 0 && options.saveStateTo != juce::File())
        {
            // Saved as a host saves a session some time after it played: once the plug-in has
            // kept what makes each voice's library the one it is.
            const auto deadlineMs = juce::Time::getMillisecondCounterHiRes() + options.timeoutMs;
            while (!keepsItsLibraries (*plugin))
            {
                if (juce::Time::getMillisecondCounterHiRes() >= deadlineMs)
                    return fail ("the instance's state kept no identity of a voice's library within " + juce::String (options.timeoutMs) + " ms of the take");
                pumpFor (20);
            }
        }
        if (output.getNumSamples() > 0 && options.saveStateTo != juce::File())
            if (const auto saved = saveState (*plugin, options.saveStateTo); saved.failed())
                return fail (saved.getErrorMessage());
        if (swapper != nullptr)
        {
            const auto swaps = swapper->stop();
            std::cout << "the library was swapped " << swaps << " times, away up to " << swapper->longestAwayMs() << " ms at once" << std::endl;
            swapper.reset();
            if (swaps < 0)
                return fail ("a rename of the library's swap failed");
            if (options.swaps > 0 && swaps != options.swaps)
                return fail ("the library was swapped " + juce::String (swaps) + " times, not " + juce::String (options.swaps));
        }
        plugin->releaseResources();
        plugin.reset();

        if (output.getNumSamples() == 0)
            return fail (error + errorLinesToldSince (logBefore));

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
            juce::MemoryBlock secondState;
            auto second = restoredInstance (format, identifier, options, rate, secondState, error);
            const auto played = second != nullptr ? playedTake (*second, input, options, rate, error) : juce::AudioBuffer<float>();
            second.reset();
            if (played.getNumSamples() == 0)
                return fail (error);

            const auto difference = std::abs (rmsDb (output, 0, length) - rmsDb (played, 0, length));
            std::cout << "offline take: " << describe (output) << "; played take: " << describe (played) << std::endl;
            if (difference > levelToleranceDb)
                return fail ("the offline take's level differs from the played take's by " + juce::String (difference, 2) + " dB");

            // The voices come in where they come in when played: the first block within onsetBelowDb
            // of the played take's level, in both takes, at most a block apart, and the takes' first
            // moments at one level.
            const auto onsetLevel = rmsDb (played, 0, length) - onsetBelowDb;
            const auto offlineOnset = onsetBlock (output, onsetLevel), playedOnset = onsetBlock (played, onsetLevel);
            const auto early = juce::jmin (length, (int) (earlySeconds * rate));
            const auto earlyDifference = rmsDb (output, 0, early) - rmsDb (played, 0, early);
            std::cout << "onset (first block within " << onsetBelowDb << " dB of the played level): offline take block " << offlineOnset << ", played take block "
                      << playedOnset << "; the first " << earlySeconds << " s: offline take " << rmsDb (output, 0, early) << " dBFS, played take "
                      << rmsDb (played, 0, early) << " dBFS" << std::endl;
            if (playedOnset < 0 || offlineOnset < 0 || offlineOnset > playedOnset + 1)
                return fail ("the offline take's voices come in at block " + juce::String (offlineOnset) + ", the played take's at block " + juce::String (playedOnset));
            if (std::abs (earlyDifference) > levelToleranceDb)
                return fail ("the offline take's first " + juce::String (earlySeconds) + " s differ from the played take's by " + juce::String (earlyDifference, 2) + " dB");
        }

        if (options.levelReference != juce::File())
        {
            const auto& other = reference;
            if (other.getNumSamples() == 0)
                return fail ("cannot read " + options.levelReference.getFullPathName());

            const auto common = juce::jmin (length, other.getNumSamples());
            const auto difference = std::abs (rmsDb (output, 0, common) - rmsDb (other, 0, common));
            std::cout << "level: " << describe (output) << "; " << options.levelReference.getFileName() << ": " << describe (other) << std::endl;
            if (difference > levelToleranceDb)
                return fail ("the render's level differs from " + options.levelReference.getFileName() + "'s by " + juce::String (difference, 2) + " dB" + errorLinesToldSince (logBefore));
        }

        if (const auto written = writeWav (options.output, output, rate); written.failed())
            return fail (written.getErrorMessage());

        // A session that loads tells the user nothing went wrong.
        const auto newLines = errorLinesSince (logBefore);
        if (!newLines.isEmpty())
            return fail ("the error log got " + juce::String (newLines.size()) + " error line(s):\n" + newLines.joinIntoString ("\n"));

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
        else if (args[i] == "--no-library")
            options.noLibrary = true;
        else if (args[i] == "--expect-level-of" && hasValue)
            options.levelReference = cwd.getChildFile (args[++i]);
        else if (args[i] == "--turn-offline-between-blocks" && hasValue)
            options.offlineFirstBlock = juce::jlimit (1, largestBlock, args[++i].getIntValue());
        else if (args[i] == "--input" && hasValue)
            options.input = cwd.getChildFile (args[++i]);
        else if (args[i] == "--output" && hasValue)
            options.output = cwd.getChildFile (args[++i]);
        else if (args[i] == "--timeout-ms" && hasValue)
            options.timeoutMs = juce::jmax (1, args[++i].getIntValue());
        else if (args[i] == "--offline")
            options.offline = true;
        else if (args[i] == "--restore-before-prepare")
            options.restoreBeforePrepare = true;
        else if (args[i] == "--pump-ms" && hasValue)
            options.pumpMs = juce::jmax (0, args[++i].getIntValue());
        else if (args[i] == "--expect-error" && hasValue)
            options.expectedError.add (args[++i]);
        else if (args[i] == "--expect-notice" && hasValue)
        {
            options.expectedError.add (args[++i]);
            options.expectNotice = true;
        }
        else if (args[i] == "--swap-with" && hasValue)
            options.swapWith = resolveLibrary (args[++i]);
        else if (args[i] == "--swap-every-ms" && hasValue)
            options.swapEveryMs = juce::jmax (1, args[++i].getIntValue());
        else if (args[i] == "--swap-away-ms" && hasValue)
            options.swapAwayMs = juce::jmax (0, args[++i].getIntValue());
        else if (args[i] == "--swaps" && hasValue)
            options.swaps = juce::jmax (1, args[++i].getIntValue());
        else if (args[i] == "--state" && hasValue)
            options.stateFile = cwd.getChildFile (args[++i]);
        else if (args[i] == "--sound-states" && i + 2 < args.size())
        {
            options.playStates = args[++i];
            options.positions = args[++i];
        }
        else if (args[i] == "--save-state" && hasValue)
            options.saveStateTo = cwd.getChildFile (args[++i]);
        else if (args[i] == "--expect-state-kept")
            options.expectStateKept = true;
        else if (args[i] == "--forget-state-property" && hasValue)
            options.forgottenProperty = args[++i];
        else
            positional.add (args[i]);
    }

    const auto kind = positional[0];
    const auto wanted = kind == "LV2" ? 3 : 2;
    const auto sessions = (options.library != juce::File() ? 1 : 0) + (options.noLibrary ? 1 : 0) + (options.stateFile != juce::File() ? 1 : 0);
    if ((kind != "VST3" && kind != "LV2") || positional.size() != wanted || sessions != 1
        || options.input == juce::File() || (options.output == juce::File() && options.expectedError.isEmpty())
        || (options.offlineFirstBlock > 0 && !options.offline) || (options.swapWith != juce::File() && (options.library == juce::File() || !options.expectedError.isEmpty()))
        || (options.swaps > 0 && (options.swapWith == juce::File() || options.offline))
        || (options.playStates.isNotEmpty() && options.library == juce::File()) || (options.expectStateKept && options.expectedError.isEmpty())
        || (options.forgottenProperty.isNotEmpty() && options.stateFile == juce::File()))
        return fail ("usage: sonaplex_plugin_host render VST3|LV2 <bundle> [<LV2 URI>] --state-library NAME|FOLDER|--no-library|--state FILE --input IN.wav --output OUT.wav "
                     "[--timeout-ms N] [--offline [--turn-offline-between-blocks FIRST]] [--expect-level-of OTHER.wav] "
                     "[--restore-before-prepare [--pump-ms N]] [--expect-error TEXT ... [--expect-state-kept]] [--expect-notice TEXT ...] "
                     "[--swap-with OTHER [--swap-every-ms N] [--swap-away-ms N] [--swaps N]] [--sound-states PLAY_STATES POSITIONS] [--save-state FILE] "
                     "[--forget-state-property NAME]");

    const auto bundle = cwd.getChildFile (positional[1]);
    if (!bundle.isDirectory())
        return fail ("no bundle at " + bundle.getFullPathName());

    // A render that hangs ends with every thread's stack before CTest's bound ends it unseen; it
    // outlives the plug-in's module, whose unloading it bounds too.
    Watchdog watchdog{std::chrono::seconds (480)};
    watchdog.step ("the render, from opening the plug-in's format to unloading it");
    HostedPlugin hosted;
    if (const auto opened = openFormat (kind, bundle, positional[2], hosted); opened.failed())
        return fail (opened.getErrorMessage());

    return render (*hosted.format, hosted.identifier, options);
}
} // namespace sonaplex::host
