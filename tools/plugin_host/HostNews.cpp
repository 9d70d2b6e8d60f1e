// News mode: a host that listens for the plug-in's news that its saved state changed (JUCE hands
// a VST3 plug-in's setDirty and an LV2 plug-in's state:StateChanged to its listeners alike), as a
// DAW does to know that its session must be saved. The plug-in is prepared, restored, as a host
// opens a session, with a library on its first voice, fully wet, and played in real time with its
// editor open at the screen's origin: the restore, the prepare and the playing after them must
// give no news. A user (the test's script, under Xvfb) then works the editor while the host plays
// on; the host keeps a count of the news for the script to read. Asked to end, the host restores
// the session again with the editor still open, plays until the library sounds again, and that
// must give no news either.
//
//   sonaplex_plugin_host news VST3|LV2 <bundle> [<LV2 URI>] --state-library NAME|FOLDER
//                        --input IN.wav [--timeout-ms N] [--sound-states STATES]
//                        [--editor-once-sounding]
//
// --sound-states gives the library's sounds their play states ("1,0": the second muted) with
// the library's name, as a session the plug-in saved holds them; --editor-once-sounding opens the
// editor only once the restored library sounds, as a user opens it in a session already playing.
//
// The files beside SONAPLEX_READY_FILE: itself, made once the editor is on screen after the
// quiet restore; "<ready>.news", rewritten as the host plays, holding the news told so far and the
// blocks played since the last ("3 412"); "<ready>.parameters", rewritten as they change, holding
// the parameter changes heard so far and the change gestures begun and ended ("12 2 2");
// "<ready>.done", made by the script to end. Exits 0 when no news came at either restore and
// every news came on the message thread.

#include "HostNews.h"
#include "HostLibraryState.h"
#include "HostSupport.h"

#include <atomic>
#include <cstdlib>
#include <iostream>

namespace sonaplex::host
{
namespace
{
    constexpr int blockSize = 256;
    // -60 dBFS: the restored library's grains are far above it; a voice without one is silence.
    constexpr float soundingPeak = 1.0e-3f;
    // What "no news after it" means: this many blocks (about 2 s at 48 kHz) played after the
    // library sounds, each followed by the message loop, in which a change of the state made by
    // the restore would have been told many times over.
    constexpr int quietBlocks = 400;
    // Blocks after a restore before the output is the voices' alone: the restored mix is fully
    // wet within a block or two.
    constexpr int dryBlocks = 50;
    // The count file is written again at least this often, so its block count moves on.
    constexpr int countEveryBlocks = 20;

    struct NewsOptions
    {
        juce::String kind, bundle, uri;
        juce::File library, input;
        int timeoutMs = 120000;
        juce::String soundStates;
        bool isEditorOpenedOnceSounding = false;
    };

    juce::Result parse (const juce::StringArray& args, NewsOptions& options)
    {
        juce::StringArray positional;
        for (int i = 0; i < args.size(); ++i)
        {
            const auto hasValue = i + 1 < args.size();
            if (args[i] == "--state-library" && hasValue)
                options.library = resolveLibrary (args[++i]);
            else if (args[i] == "--input" && hasValue)
                options.input = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
            else if (args[i] == "--timeout-ms" && hasValue)
                options.timeoutMs = args[++i].getIntValue();
            else if (args[i] == "--sound-states" && hasValue)
                options.soundStates = args[++i];
            else if (args[i] == "--editor-once-sounding")
                options.isEditorOpenedOnceSounding = true;
            else
                positional.add (args[i]);
        }
        if (positional.size() < 2 || (positional[0] == "LV2" && positional.size() < 3) || options.library == juce::File() || options.input == juce::File())
            return juce::Result::fail ("usage: sonaplex_plugin_host news VST3|LV2 <bundle> [<LV2 URI>] --state-library NAME|FOLDER --input IN.wav [--timeout-ms N]");
        options.kind = positional[0];
        options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]).getFullPathName();
        options.uri = positional[2];
        return juce::Result::ok();
    }

    /** The plug-in played in real time with the input looped, the message loop running between
        blocks as a host's does, and the news counted into the count file. */
    class Player
    {
    public:
        Player (juce::AudioPluginInstance& pluginToPlay, const StateNewsEars& earsToRead, const juce::AudioBuffer<float>& inputToLoop, double sampleRate, juce::File countFileToWrite, juce::File parametersFileToWrite)
            : plugin (pluginToPlay)
            , ears (earsToRead)
            , input (inputToLoop)
            , rate (sampleRate)
            , countFile (std::move (countFileToWrite))
            , parametersFile (std::move (parametersFileToWrite))
        {
        }

        /** Plays one block and runs the loop until its time is due; the block's peak. */
        float playBlock()
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int s = 0; s < blockSize; ++s)
                    block.setSample (channel, s, input.getSample (channel, (position + s) % input.getNumSamples()));
            midi.clear();
            plugin.processBlock (block, midi);
            position = (position + blockSize) % input.getNumSamples();
            played += blockSize;

            const auto news = ears.news.load();
            blocksSinceNews = news != lastNews ? 0 : blocksSinceNews + 1;
            if (news != lastNews || blocksSinceNews % countEveryBlocks == 0)
                writeCount (news);
            lastNews = news;

            const auto parameters = juce::String (ears.parameterChanges.load()) + " " + juce::String (ears.gesturesBegun.load()) + " " + juce::String (ears.gesturesEnded.load());
            if (parameters != lastParameters && parametersFile != juce::File())
                writeCountLine (parametersFile, parameters);
            lastParameters = parameters;

            const auto dueMs = startMs + 1000.0 * (double) played / rate;
            pumpFor (std::max (1, (int) (dueMs - juce::Time::getMillisecondCounterHiRes())));
            return block.getMagnitude (0, blockSize);
        }

        /** Plays until the condition holds after a block, within the bound; the last answer. */
        bool playUntil (int timeoutMs, const std::function<bool (float peak)>& condition)
        {
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
            for (;;)
            {
                if (condition (playBlock()))
                    return true;
                if (juce::Time::getMillisecondCounterHiRes() >= deadline)
                    return false;
            }
        }

        void playBlocks (int count)
        {
            for (int b = 0; b < count; ++b)
                playBlock();
        }

    private:
        void writeCount (int news)
        {
            if (countFile != juce::File())
                writeNewsCount (countFile, news, blocksSinceNews);
        }

        juce::AudioPluginInstance& plugin;
        const StateNewsEars& ears;
        const juce::AudioBuffer<float>& input;
        const double rate;
        const juce::File countFile, parametersFile;
        juce::String lastParameters;
        juce::AudioBuffer<float> block{2, blockSize};
        juce::MidiBuffer midi;
        int position = 0;
        juce::int64 played = 0;
        int lastNews = 0, blocksSinceNews = 0;
        const double startMs = juce::Time::getMillisecondCounterHiRes();
    };

    juce::File readyFile()
    {
        const auto* path = std::getenv ("SONAPLEX_READY_FILE");
        return path != nullptr && juce::File::isAbsolutePath (juce::String (juce::CharPointer_UTF8 (path))) ? juce::File (juce::String (juce::CharPointer_UTF8 (path))) : juce::File();
    }
} // namespace

int runNews (const juce::StringArray& args)
{
    NewsOptions options;
    if (const auto parsed = parse (args, options); parsed.failed())
        return fail (parsed.getErrorMessage());

    HostedPlugin hosted;
    juce::AudioBuffer<float> input;
    double rate = 0.0;
    if (const auto opened = openFormatAndInput (options.kind, juce::File (options.bundle), options.uri, options.input, hosted, input, rate); opened.failed())
        return fail (opened.getErrorMessage());

    const auto ready = readyFile();
    const auto countFile = ready != juce::File() ? ready.getSiblingFile (ready.getFileName() + ".news") : juce::File();
    const auto doneFile = ready != juce::File() ? ready.getSiblingFile (ready.getFileName() + ".done") : juce::File();
    const auto parametersFile = ready != juce::File() ? ready.getSiblingFile (ready.getFileName() + ".parameters") : juce::File();

    juce::String error;
    auto plugin = load (*hosted.format, hosted.identifier, error, rate);
    if (plugin == nullptr)
        return fail ("could not load the plug-in: " + error);

    // Heard from the moment the host has the instance, through its prepare and the restore.
    StateNewsEars ears;
    plugin->addListener (&ears);
    plugin->setRateAndBufferSizeDetails (rate, blockSize);
    plugin->prepareToPlay (rate, blockSize);
    Player player (*plugin, ears, input, rate, countFile, parametersFile);
    player.playBlock();

    juce::MemoryBlock session;
    plugin->getStateInformation (session);
    juce::StringArray wholeSounds;
    for (int i = juce::StringArray::fromTokens (options.soundStates, ",", "").size(); --i >= 0;)
        wholeSounds.add ("0-1");
    if (session.getSize() == 0 || !putLibraryIntoState (session, options.library, true, 1, options.soundStates, wholeSounds.joinIntoString (",")))
        return fail ("the plug-in's state is not the binary XML it should be");
    plugin->setStateInformation (session.getData(), (int) session.getSize());

    if (options.isEditorOpenedOnceSounding)
    {
        player.playBlocks (dryBlocks);
        if (!player.playUntil (options.timeoutMs, [] (float peak)
                               { return peak >= soundingPeak; }))
            return fail ("the restored library never sounded before the editor was opened");
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    if (editor == nullptr)
        return fail ("the plug-in made no editor");
    if (const auto sized = sizeEmbeddingWindows (*editor); sized > 0)
        std::cout << "windows embedding the editor sized like it: " << sized << std::endl;
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);

    int result = 0;
    // News counted from before, once the restored library sounds and has played on a while.
    const auto restoredQuietly = [&] (int before, const juce::String& when)
    {
        // The dry input the mix let through before the restore is gone after the first blocks.
        player.playBlocks (dryBlocks);
        if (!player.playUntil (options.timeoutMs, [] (float peak)
                               { return peak >= soundingPeak; }))
            return fail ("the restored library never sounded " + when);
        player.playBlocks (quietBlocks);
        if (const auto heard = ears.news.load() - before; heard != 0)
            return fail (juce::String (heard) + " news " + when + ", which changed nothing the user did");
        std::cout << "no news " << when << std::endl;
        return 0;
    };

    if (!player.playUntil (options.timeoutMs, [&] (float)
                           { return editor->isShowing() && editor->getPeer() != nullptr; }))
        return fail ("the editor's window did not come up");
    // From the instance's making on: a VST3 plug-in without its editor runs a message thread of
    // its own, from which it would have told a change of the restore while the editor opened.
    result = restoredQuietly (0, "at the prepare, the restore and the editor's opening");

    // The user works the editor; the host plays on and counts.
    if (result == 0 && ready != juce::File())
    {
        ready.create();
        std::cout << "editor on screen: the user may act" << std::endl;
        if (!player.playUntil (10 * options.timeoutMs, [&] (float)
                               { return doneFile.existsAsFile(); }))
            result = fail ("the user never said they were done");
        std::cout << ears.news.load() << " news while the user acted; " << ears.parameterChanges.load() << " parameter changes, "
                  << ears.gesturesBegun.load() << " change gestures begun, " << ears.gesturesEnded.load() << " ended" << std::endl;
    }

    if (result == 0)
    {
        const auto before = ears.news.load();
        plugin->setStateInformation (session.getData(), (int) session.getSize());
        result = restoredQuietly (before, "at the session restored again with the editor open");
    }

    if (ears.offMessageThread.load() != 0)
        result = fail (juce::String (ears.offMessageThread.load()) + " news came off the message thread");

    // As a host closes: the editor first, every message handled while it still exists.
    editor->setVisible (false);
    pumpFor (50);
    drainMessages();
    editor.reset();
    pumpFor (100);
    plugin->removeListener (&ears);
    plugin->releaseResources();
    plugin.reset();
    if (result == 0)
        std::cout << "PASS" << std::endl;
    return result;
}
} // namespace sonaplex::host
