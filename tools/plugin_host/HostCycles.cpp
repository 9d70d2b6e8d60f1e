// Cycles mode: instances made, used and deleted one after another, as a host's session is opened
// and closed again and again, each of the host's calls timed, while a test gives a folder of the
// user's a disk that answers otherwise than "yes" (full, read-only, failing, stalled, slow).
//
//   sonaplex_plugin_host cycles VST3|LV2 <bundle> [<LV2 URI>] [--cycles N] [--state-library NAME|FOLDER]
//                        [--editor] [--call-limit-ms MS]
//
// Each cycle makes an instance, restores a state (naming the library on every voice, where one is
// given), prepares and plays it, opens and closes its editor (--editor, under an X server), saves its
// state, restores bytes that are no state of its (an error record for the logs folder), releases and
// deletes it. After each cycle the host says "cycle N: threads T rss KIB" from /proc/self/status;
// at the end it unloads the plug-in, says "cycles: unloaded" and PASS. A call that takes longer than
// the limit (default 20 s: a hang, not a slow machine) fails it with a FAIL line naming the call.

#include "HostCycles.h"
#include "HostCalls.h"
#include "HostLibraryState.h"
#include "HostSupport.h"

#include <chrono>
#include <functional>
#include <iostream>

namespace sonaplex::host
{
namespace
{
    struct CyclesOptions
    {
        int cycles = 3;
        juce::File library;
        bool editor = false;
        int callLimitMs = 20 * 1000;
    };

    class Timer
    {
    public:
        explicit Timer (int limitMs)
            : limit (limitMs)
        {
        }

        bool operator() (const char* step, const std::function<void()>& call)
        {
            const auto start = std::chrono::steady_clock::now();
            call();
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
            if (ms > longest)
            {
                longest = ms;
                longestStep = step;
            }
            if (ms <= limit)
                return true;
            std::cout << "FAIL: the host's call \"" << step << "\" took " << ms << " ms" << std::endl;
            return false;
        }

        juce::int64 getLongestMs() const { return longest; }
        const char* getLongestStep() const { return longestStep; }

    private:
        int limit;
        juce::int64 longest = 0;
        const char* longestStep = "none";
    };

    // A field of /proc/self/status ("Threads", "VmRSS"), as its first number.
    juce::int64 statusField (const juce::String& name)
    {
        const auto lines = juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString());
        for (const auto& line : lines)
            if (line.startsWith (name + ":"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        return -1;
    }

    bool cycle (const TimedCall& timed, HostedPlugin& hosted, const juce::PluginDescription& description, const CyclesOptions& options, const juce::MemoryBlock& libraryState)
    {
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        if (!makeInstance (timed, hosted, description, plugin, "make"))
            return false;

        juce::MemoryBlock state = libraryState;
        if (state.isEmpty() && !timed ("get state", [&]
                                       { plugin->getStateInformation (state); }))
            return false;
        if (!restorePrepareAndPlay (timed, *plugin, state, 20))
            return false;
        pumpFor (100);

        if (options.editor)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            if (!openEditor (timed, *plugin, editor))
                return false;
            pumpFor (300);
            if (!closeEditor (timed, editor))
                return false;
        }

        if (!play (timed, *plugin, 5))
            return false;
        juce::MemoryBlock saved;
        if (!timed ("save state", [&]
                    { plugin->getStateInformation (saved); }))
            return false;

        // Bytes that are no state of the plug-in's: it refuses them with an error record.
        juce::MemoryBlock unreadable = saved;
        if (!makeUnreadable (unreadable))
            return false;
        if (!timed ("restore unreadable state", [&]
                    { plugin->setStateInformation (unreadable.getData(), (int) unreadable.getSize()); }))
            return false;
        pumpFor (100);

        return timed ("release", [&]
                      { plugin->releaseResources(); })
               && timed ("delete", [&]
                         { plugin.reset(); });
    }
} // namespace

int runCycles (const juce::StringArray& args)
{
    CyclesOptions options;
    juce::StringArray positional;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto hasValue = i + 1 < args.size();
        if (args[i] == "--cycles" && hasValue)
            options.cycles = juce::jmax (1, args[++i].getIntValue());
        else if (args[i] == "--state-library" && hasValue)
            options.library = resolveLibrary (args[++i]);
        else if (args[i] == "--editor")
            options.editor = true;
        else if (args[i] == "--call-limit-ms" && hasValue)
            options.callLimitMs = juce::jmax (1, args[++i].getIntValue());
        else
            positional.add (args[i]);
    }
    if (!namesPlugin (positional))
        return fail ("usage: sonaplex_plugin_host cycles VST3|LV2 <bundle> [<LV2 URI>] [--cycles N] [--state-library NAME|FOLDER] [--editor] [--call-limit-ms MS]");

    auto hosted = std::make_unique<HostedPlugin>();
    juce::PluginDescription description;
    if (const auto opened = openFirstType (positional, *hosted, description); opened.failed())
        return fail (opened.getErrorMessage());

    Timer timer (options.callLimitMs);
    const TimedCall timed = std::ref (timer);
    // A state naming the library on every voice, saved from an instance of the host's scan.
    juce::MemoryBlock libraryState;
    if (options.library != juce::File())
    {
        std::unique_ptr<juce::AudioPluginInstance> source;
        if (!makeInstance (timed, *hosted, description, source, "make"))
            return 1;
        if (!timed ("get state", [&]
                    { source->getStateInformation (libraryState); })
            || !timed ("delete", [&]
                       { source.reset(); }))
            return 1;
        if (!putLibraryIntoState (libraryState, options.library, true))
            return fail ("the plug-in's state is not the binary XML it should be");
    }

    for (int n = 1; n <= options.cycles; ++n)
    {
        if (!cycle (timed, *hosted, description, options, libraryState))
            return 1;
        drainMessages();
        std::cout << "cycle " << n << ": threads " << statusField ("Threads") << " rss " << statusField ("VmRSS") << std::endl;
    }

    if (!timed ("unload", [&]
                { hosted.reset(); }))
        return 1;
    std::cout << "cycles: unloaded; longest call " << timer.getLongestMs() << " ms (" << timer.getLongestStep() << ")" << std::endl;
    std::cout << "PASS" << std::endl;
    return 0;
}
} // namespace sonaplex::host
