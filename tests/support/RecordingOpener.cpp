/*
 * Puts a shell script ahead of the other programs on this process's PATH and reads back what it
 * wrote. The script and the reader share only the calls folder: a record is written under a .tmp
 * name and renamed to .call when complete, and getCalls looks at .call files alone, so it never
 * parses half a record. waitForCalls polls getCalls.
 */
#include "RecordingOpener.h"

#include "TestEnvironment.h"

#include <cstdlib>

namespace sonaplex::test
{
RecordingOpener::RecordingOpener()
    : folder (getTestHome().getNonexistentChildFile ("recording-opener", {}, false))
    , previousPath (juce::SystemStats::getEnvironmentVariable ("PATH", {}))
{
    const auto bin = folder.getChildFile ("bin");
    const auto calls = folder.getChildFile ("calls");
    bin.createDirectory();
    calls.createDirectory();

    // Each call lands in a file of its own, arguments NUL-terminated, named by the time it came.
    const auto script = bin.getChildFile ("xdg-open");
    // The process id after the time keeps calls of the same nanosecond apart. No byte order mark
    // is written, as it would stand before the #! line.
    script.replaceWithText ("#!/bin/sh\n"
                            "f=\""
                                + calls.getFullPathName() + "/$(date +%s%N).$$\"\n"
                                                            "printf '%s\\0' \"$@\" > \"$f.tmp\" && mv \"$f.tmp\" \"$f.call\"\n",
                            false,
                            false,
                            "\n");
    script.setExecutePermission (true);

    ::setenv ("PATH", (bin.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
}

// PATH goes back before the script is deleted. Openers that overlap must end in reverse order,
// since each restores the PATH it found.
RecordingOpener::~RecordingOpener()
{
    ::setenv ("PATH", previousPath.toRawUTF8(), 1);
    folder.deleteRecursively();
}

std::vector<juce::StringArray> RecordingOpener::getCalls() const
{
    auto files = folder.getChildFile ("calls").findChildFiles (juce::File::findFiles, false, "*.call");
    // The number read stops at the first dot, so the time alone decides the order, not the process
    // id.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().getLargeIntValue() < b.getFileName().getLargeIntValue(); });

    std::vector<juce::StringArray> calls;

    for (const auto& file : files)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);

        juce::StringArray arguments;
        const auto* bytes = static_cast<const char*> (data.getData());
        size_t start = 0;

        // Each NUL ends one argument, so empty ones survive: "a", NUL, NUL, "b", NUL gives "a", ""
        // and "b".
        for (size_t i = 0; i < data.getSize(); ++i)
            if (bytes[i] == 0)
            {
                arguments.add (juce::String::fromUTF8 (bytes + start, (int) (i - start)));
                start = i + 1;
            }

        calls.push_back (arguments);
    }

    return calls;
}

std::vector<juce::StringArray> RecordingOpener::waitForCalls (int count, int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        auto calls = getCalls();

        // Tested after a read, so even a zero timeout looks once; on time-out the list may be
        // shorter than count.
        if ((int) calls.size() >= count || juce::Time::getMillisecondCounter() >= end)
            return calls;

        juce::Thread::sleep (10);
    }
}
} // namespace sonaplex::test
