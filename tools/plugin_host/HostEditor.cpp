// Editor mode: the plug-in's editor opened as a host opens it, shown in a window at the screen's
// origin, checked for its size, and closed again before the plug-in goes.
//
//   sonaplex_plugin_host editor VST3 <bundle> [options]
//   sonaplex_plugin_host editor LV2 <bundle> <plug-in URI> [options]
//
// Options:
//   --size WxH    the size the editor must take (default 720x625)
//   --show-ms N   how long the window stays up before it closes (default 1500)
//   --hold        for a screen capture: once the editor is on screen and the messages waiting
//                 then are handled, the file named by SONAPLEX_READY_FILE is created, and the
//                 window stays up until SIGTERM (the capture waits for the pixels it needs);
//                 the editor and the plug-in are still closed in order then, and the exit code
//                 says whether that went well

#include "HostEditor.h"
#include "HostSupport.h"

#include <csignal>
#include <cstdlib>
#include <iostream>

namespace sonaplex::host
{
namespace
{
    volatile std::sig_atomic_t stopRequested = 0;

    // How long the editor is given to take its size and reach the screen: a loaded machine
    // many times slower than a developer's.
    constexpr int waitLimitMs = 60000;

    void requestStop (int)
    {
        stopRequested = 1;
    }

    struct EditorOptions
    {
        juce::String kind, bundle, uri;
        int width = 720, height = 625;
        int showMs = 1500;
        bool hold = false;
    };

    juce::Result parse (const juce::StringArray& args, EditorOptions& options)
    {
        juce::StringArray positional;

        for (int i = 0; i < args.size(); ++i)
        {
            if (args[i] == "--size" && i + 1 < args.size())
            {
                const auto size = args[++i];
                options.width = size.upToFirstOccurrenceOf ("x", false, false).getIntValue();
                options.height = size.fromFirstOccurrenceOf ("x", false, false).getIntValue();
            }
            else if (args[i] == "--hold")
            {
                options.hold = true;
            }
            else if (args[i] == "--show-ms" && i + 1 < args.size())
            {
                options.showMs = args[++i].getIntValue();
            }
            else
            {
                positional.add (args[i]);
            }
        }

        if (positional.size() < 2 || (positional[0] == "LV2" && positional.size() < 3))
            return juce::Result::fail ("usage: sonaplex_plugin_host editor VST3|LV2 <bundle> [<LV2 URI>] [--size WxH] [--show-ms N] [--hold]");

        options.kind = positional[0];
        options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]).getFullPathName();
        options.uri = positional[2];
        return juce::Result::ok();
    }

    int showEditor (juce::AudioPluginInstance& plugin, const EditorOptions& options)
    {
        if (!plugin.hasEditor())
            return fail ("the plug-in says it has no editor");

        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
        if (editor == nullptr)
            return fail ("the plug-in made no editor");

        const auto expected = juce::Rectangle<int> (options.width, options.height);
        // A wrapped editor may learn its size from the plug-in's own window a moment later.
        if (!waitFor ([&]
                      { return editor->getLocalBounds() == expected; },
                      waitLimitMs))
            return fail ("the editor is " + juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight()) + ", not " + juce::String (options.width) + " x " + juce::String (options.height));

        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);

        if (!waitFor ([&]
                      { return editor->isShowing() && editor->getPeer() != nullptr; },
                      waitLimitMs))
            return fail ("the editor's window did not come up");

        std::cout << "editor: " << editor->getWidth() << " x " << editor->getHeight() << " on screen" << std::endl;

        if (options.hold)
        {
            std::signal (SIGTERM, requestStop);
            drainMessages();

            if (const auto* readyFile = std::getenv ("SONAPLEX_READY_FILE"); readyFile != nullptr && *readyFile != 0)
                juce::File (readyFile).create();

            waitFor ([]
                     { return stopRequested != 0; },
                     10 * 60 * 1000);
        }
        else
        {
            pumpFor (options.showMs);
        }

        if (editor->getLocalBounds() != expected)
            return fail ("the editor changed its size to " + juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight()));

        // As a host closes it: the editor goes with its window, the plug-in lives on. JUCE's X11
        // embedding answers a resize with a message that points at itself, so every message is
        // handled while the editor still exists: one left for after would use it freed.
        editor->setVisible (false);
        pumpFor (50);
        drainMessages();
        editor.reset();
        pumpFor (100);
        return 0;
    }
} // namespace

int runEditor (const juce::StringArray& args)
{
    EditorOptions options;

    if (const auto parsed = parse (args, options); parsed.failed())
        return fail (parsed.getErrorMessage());

    HostedPlugin hosted;
    if (const auto opened = openFormat (options.kind, juce::File (options.bundle), options.uri, hosted); opened.failed())
        return fail (opened.getErrorMessage());

    juce::String error;
    auto plugin = load (*hosted.format, hosted.identifier, error);
    if (plugin == nullptr)
        return fail ("could not load the plug-in: " + error);

    if (const auto result = showEditor (*plugin, options); result != 0)
        return result;

    plugin.reset();
    std::cout << "PASS" << std::endl;
    return 0;
}
} // namespace sonaplex::host
