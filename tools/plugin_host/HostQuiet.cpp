// Quiet mode: the plug-in's editor shown at the screen's origin and left alone, as a user who
// looks at it, for a test outside to watch the host's message thread (strace, a stalled disk)
// and to click the editor through the X server.
//
//   sonaplex_plugin_host quiet VST3 <bundle> [--wait-before-editor]
//   sonaplex_plugin_host quiet LV2 <bundle> <plug-in URI> [--wait-before-editor]
//
// It prints "message thread: <thread id>" (the id strace shows for it, the process's own) once
// the instance is made. With --wait-before-editor it then makes the file
// "<SONAPLEX_READY_FILE>.loaded" and runs its messages until SIGUSR1 before it opens the editor:
// a test may stall a folder meanwhile. Once the editor is on screen it makes SONAPLEX_READY_FILE,
// then runs its messages until SIGTERM, closes the editor and the instance and prints PASS. The
// waits ask no file anything, and on the message thread it asks the file system about two paths
// outside any home, "/sonaplex-quiet-editor-shown" once the editor is shown and said so, and
// "/sonaplex-quiet-editor-closing" as SIGTERM ends the wait: a trace marks the quiet stretch
// between them.

#include "HostQuiet.h"
#include "HostSupport.h"

#include <csignal>
#include <cstdlib>
#include <iostream>

#include <sys/syscall.h>
#include <unistd.h>

namespace sonaplex::host
{
namespace
{
    volatile std::sig_atomic_t goRequested = 0;
    volatile std::sig_atomic_t stopRequested = 0;

    void requestGo (int)
    {
        goRequested = 1;
    }

    void requestStop (int)
    {
        stopRequested = 1;
    }

    // A loaded machine many times slower than a developer's.
    constexpr int waitLimitMs = 120000;
    constexpr int quietLimitMs = 20 * 60 * 1000;

    juce::File besideReadyFile (const char* suffix)
    {
        const auto* path = std::getenv ("SONAPLEX_READY_FILE");
        return path != nullptr && *path != 0 ? juce::File (juce::String (path) + suffix) : juce::File();
    }

    void markInTrace (const char* path)
    {
        // Answered "not there": only the call's trace counts.
        [[maybe_unused]] const auto answer = ::access (path, F_OK);
    }
} // namespace

int runQuiet (const juce::StringArray& args)
{
    juce::StringArray positional;
    bool waitsBeforeEditor = false;

    for (const auto& arg : args)
    {
        if (arg == "--wait-before-editor")
            waitsBeforeEditor = true;
        else
            positional.add (arg);
    }

    if (positional.size() < 2 || (positional[0] == "LV2" && positional.size() < 3))
        return fail ("usage: sonaplex_plugin_host quiet VST3|LV2 <bundle> [<LV2 URI>] [--wait-before-editor]");

    if (besideReadyFile ("") == juce::File())
        return fail ("quiet mode needs SONAPLEX_READY_FILE");

    HostedPlugin hosted;
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    if (const auto opened = openFormat (positional[0], bundle, positional[2], hosted); opened.failed())
        return fail (opened.getErrorMessage());

    juce::String error;
    auto plugin = load (*hosted.format, hosted.identifier, error);
    if (plugin == nullptr)
        return fail ("could not load the plug-in: " + error);

    std::cout << "message thread: " << (long) ::syscall (SYS_gettid) << std::endl;

    std::signal (SIGUSR1, requestGo);
    std::signal (SIGTERM, requestStop);

    if (waitsBeforeEditor)
    {
        besideReadyFile (".loaded").create();
        if (!waitFor ([]
                      { return goRequested != 0; },
                      quietLimitMs))
            return fail ("no word to open the editor");
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    if (editor == nullptr)
        return fail ("the plug-in made no editor");
    sizeEmbeddingWindows (*editor);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);

    if (!waitFor ([&]
                  { return editor->isShowing() && editor->getPeer() != nullptr; },
                  waitLimitMs))
        return fail ("the editor's window did not come up");

    drainMessages();
    besideReadyFile ("").create();
    std::cout << "editor on screen" << std::endl;
    markInTrace ("/sonaplex-quiet-editor-shown");

    const auto isDone = waitFor ([]
                                 { return stopRequested != 0; },
                                 quietLimitMs);
    markInTrace ("/sonaplex-quiet-editor-closing");
    if (!isDone)
        return fail ("no word to close the editor");

    // As a host closes it: every message handled while the editor still exists.
    editor->setVisible (false);
    pumpFor (50);
    drainMessages();
    editor.reset();
    pumpFor (100);
    plugin.reset();
    std::cout << "PASS" << std::endl;
    return 0;
}
} // namespace sonaplex::host
