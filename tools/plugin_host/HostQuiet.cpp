// Quiet mode: the plug-in's editor shown at the screen's origin and left alone, as a user who
// looks at it, for a test outside to watch the host's message thread (strace, a stalled disk)
// and to click the editor through the X server.
//
//   sonaplex_plugin_host quiet VST3 <bundle> [--wait-before-editor] [--sleep-limit-ms N]
//   sonaplex_plugin_host quiet LV2 <bundle> <plug-in URI> [--wait-before-editor] [--sleep-limit-ms N]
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
//
// It prints how long the editor's opening took and how long of it the message thread slept
// (waited on a lock, a condition or the disk, not on the CPU), and the message loop's longest
// sleep between two ticks of a timer of its own while the editor shows. With --sleep-limit-ms,
// either sleep over N milliseconds fails it: a test that stalls a folder holds the plug-in to the
// bound it claims for a host's call (half a second), not only to the minute of a hang.

#include "HostQuiet.h"
#include "HostSupport.h"
#include "HostThreadSleep.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>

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

    // The message loop's longest sleep between two ticks.
    class LoopSleep : private juce::Timer
    {
    public:
        LoopSleep() { startTimer (20); }
        ~LoopSleep() override { stopTimer(); }

        double getLongestMs() const { return longestMs; }

    private:
        void timerCallback() override
        {
            longestMs = juce::jmax (longestMs, gap.sleptMs());
            gap.restart();
        }

        ThreadSleep gap;
        double longestMs = 0.0;
    };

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
    int sleepLimitMs = 0;

    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--wait-before-editor")
            waitsBeforeEditor = true;
        else if (args[i] == "--sleep-limit-ms" && i + 1 < args.size())
            sleepLimitMs = args[++i].getIntValue();
        else
            positional.add (args[i]);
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

    const ThreadSleep opening;
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    if (editor == nullptr)
        return fail ("the plug-in made no editor");
    sizeEmbeddingWindows (*editor);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    const auto openingMs = juce::roundToInt (opening.elapsedMs());
    const auto openingSleptMs = juce::roundToInt (opening.sleptMs());
    std::cout << "editor opened in " << openingMs << " ms, the message thread asleep " << openingSleptMs << " ms of it" << std::endl;
    if (sleepLimitMs > 0 && openingSleptMs > sleepLimitMs)
        return fail ("the message thread slept " + juce::String (openingSleptMs) + " ms while the editor opened, over the bound of "
                     + juce::String (sleepLimitMs) + " ms");

    if (!waitFor ([&]
                  { return editor->isShowing() && editor->getPeer() != nullptr; },
                  waitLimitMs))
        return fail ("the editor's window did not come up");

    drainMessages();
    besideReadyFile ("").create();
    std::cout << "editor on screen" << std::endl;
    markInTrace ("/sonaplex-quiet-editor-shown");

    // Only where asked: its look at the thread's counts is a call of the message thread's.
    std::optional<LoopSleep> loopSleep;
    if (sleepLimitMs > 0)
        loopSleep.emplace();
    const auto isDone = waitFor ([]
                                 { return stopRequested != 0; },
                                 quietLimitMs);
    markInTrace ("/sonaplex-quiet-editor-closing");
    if (!isDone)
        return fail ("no word to close the editor");
    if (loopSleep.has_value())
    {
        const auto loopSleptMs = juce::roundToInt (loopSleep->getLongestMs());
        loopSleep.reset();
        std::cout << "the message loop's longest sleep between two ticks while the editor showed: " << loopSleptMs << " ms" << std::endl;
        if (loopSleptMs > sleepLimitMs)
            return fail ("the message loop slept " + juce::String (loopSleptMs) + " ms between two ticks while the editor showed, over the bound of "
                         + juce::String (sleepLimitMs) + " ms");
    }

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
