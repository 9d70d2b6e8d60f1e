#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <sys/types.h>

namespace sonaplex::test
{
/** What a finished child process printed and returned (exit code -1 when it did not finish). */
struct ProcessResult
{
    int exitCode = -1;
    juce::String output;
};

/** Runs a program with an argument list (never a shell string) and waits up to timeoutMs for it to
    print and end (no bound when negative); one still running then is killed. */
ProcessResult runProcess (const juce::StringArray& arguments, int timeoutMs = 60000);

/** Starts a program with an argument list (never a shell string), its output and errors appended
    to outputFile, and returns at once: its pid, or -1 when it could not be started. The caller
    waits for it (waitForChildEnd). */
pid_t startProcess (const juce::StringArray& arguments, const juce::File& outputFile);

/** Waits up to timeoutMs (no bound when negative) for the child pid to end and reaps it: its wait
    status, as waitpid gives it, or none while it runs on. Without process descriptors (an old
    kernel) the wait has no bound. */
std::optional<int> waitForChildEnd (pid_t pid, int timeoutMs);

/** A file of Debian's sonic-pi-samples ("loop_amen" gives .../loop_amen.flac). */
juce::File sonicPiSample (const juce::String& name);
} // namespace sonaplex::test
