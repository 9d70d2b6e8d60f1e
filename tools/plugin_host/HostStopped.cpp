// Stopped mode: a host that runs nothing of a plug-in while its transport is stopped, as Qtractor
// does with a stopped track. The plug-in is loaded and prepared, its editor opened at the screen's
// origin, and no block is processed: only the message loop runs, as the host's user interface
// does. A user (the test's script, under Xvfb) changes the session in the editor meanwhile; the
// host counts the news it hears that the state changed. Asked to, the host then plays (silence in,
// in real time) and counts on, as it does once the user starts the transport.
//
//   sonaplex_plugin_host stopped VST3|LV2 <bundle> [<LV2 URI>] [--timeout-ms N]
//
// The files beside SONAPLEX_READY_FILE: itself, made once the editor is on screen; "<ready>.news",
// rewritten whenever the count changes and at least every half second, holding the news heard so
// far and the blocks played ("2 480"); "<ready>.run", made by the script to start playing;
// "<ready>.done", made by the script to end. Exits 0 when every news came on the message thread.

#include "HostStopped.h"
#include "HostSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdlib>
#include <iostream>

namespace sonaplex::host
{
namespace
{
    constexpr int blockSize = 256;
    constexpr double rate = 48000.0;
    constexpr int countEveryMs = 500;

    struct StoppedOptions
    {
        juce::String kind, bundle, uri;
        int timeoutMs = 120000;
    };

    juce::Result parse (const juce::StringArray& args, StoppedOptions& options)
    {
        juce::StringArray positional;
        for (int i = 0; i < args.size(); ++i)
        {
            if (args[i] == "--timeout-ms" && i + 1 < args.size())
                options.timeoutMs = args[++i].getIntValue();
            else
                positional.add (args[i]);
        }
        if (!namesPlugin (positional))
            return juce::Result::fail ("usage: sonaplex_plugin_host stopped VST3|LV2 <bundle> [<LV2 URI>] [--timeout-ms N]");
        options.kind = positional[0];
        options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]).getFullPathName();
        options.uri = positional[2];
        return juce::Result::ok();
    }

} // namespace

int runStopped (const juce::StringArray& args)
{
    StoppedOptions options;
    if (const auto parsed = parse (args, options); parsed.failed())
        return fail (parsed.getErrorMessage());
    const auto* readyVariable = std::getenv ("SONAPLEX_READY_FILE");
    const auto readyPath = readyVariable != nullptr ? juce::String::fromUTF8 (readyVariable) : juce::String();
    if (!juce::File::isAbsolutePath (readyPath))
        return fail ("the stopped mode needs SONAPLEX_READY_FILE, a full path");
    const juce::File ready (readyPath);
    const auto countFile = ready.getSiblingFile (ready.getFileName() + ".news");
    const auto runFile = ready.getSiblingFile (ready.getFileName() + ".run");
    const auto doneFile = ready.getSiblingFile (ready.getFileName() + ".done");

    HostedPlugin hosted;
    if (const auto opened = openFormat (options.kind, juce::File (options.bundle), options.uri, hosted); opened.failed())
        return fail (opened.getErrorMessage());
    juce::String error;
    auto plugin = load (*hosted.format, hosted.identifier, error, rate);
    if (plugin == nullptr)
        return fail ("could not load the plug-in: " + error);

    StateNewsEars ears;
    plugin->addListener (&ears);
    plugin->setRateAndBufferSizeDetails (rate, blockSize);
    plugin->prepareToPlay (rate, blockSize);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    if (editor == nullptr)
        return fail ("the plug-in made no editor");
    if (const auto sized = sizeEmbeddingWindows (*editor); sized > 0)
        std::cout << "windows embedding the editor sized like it: " << sized << std::endl;
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    if (!waitFor ([&]
                  { return editor->isShowing() && editor->getPeer() != nullptr; },
                  options.timeoutMs))
        return fail ("the editor's window did not come up");

    // Stopped: the message loop alone, the news counted, until the script says to play; then
    // blocks in real time with the loop between them, until it says it is done.
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::int64 blocks = 0;
    int counted = -1;
    auto countedAtMs = 0.0;
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    auto playingSinceMs = -1.0;
    writeNewsCount (countFile, 0, 0);
    ready.create();
    std::cout << "editor on screen, stopped: the user may act" << std::endl;

    while (!doneFile.existsAsFile())
    {
        const auto nowMs = juce::Time::getMillisecondCounterHiRes();
        if (nowMs - startMs > 10.0 * options.timeoutMs)
            return fail ("the user never said they were done");
        if (playingSinceMs < 0.0 && runFile.existsAsFile())
        {
            playingSinceMs = nowMs;
            std::cout << ears.news.load() << " news while stopped; playing" << std::endl;
        }
        if (playingSinceMs >= 0.0)
        {
            block.clear();
            midi.clear();
            plugin->processBlock (block, midi);
            ++blocks;
            const auto dueMs = playingSinceMs + 1000.0 * (double) (blocks * blockSize) / rate;
            pumpFor (std::max (1, (int) (dueMs - juce::Time::getMillisecondCounterHiRes())));
        }
        else
        {
            pumpFor (20);
        }
        const auto news = ears.news.load();
        if (news != counted || juce::Time::getMillisecondCounterHiRes() - countedAtMs >= countEveryMs)
        {
            writeNewsCount (countFile, news, blocks);
            counted = news;
            countedAtMs = juce::Time::getMillisecondCounterHiRes();
        }
    }
    std::cout << ears.news.load() << " news in all, " << blocks << " blocks played" << std::endl;

    auto result = 0;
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
