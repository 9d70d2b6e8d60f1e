#pragma once

#include "ScopedEnvironmentVariable.h"

#include <juce_core/juce_core.h>

namespace sonaplex::test
{
/**
    A desktop chooser program (zenity or kdialog) standing in for the real one, alone on PATH
    while it lives. Each run (counted from 1) records its arguments, working folder, WINDOWID and
    process id, then does what the test planned for it: prints an answer and a line end, never
    answers (it sleeps until it is killed, ten minutes at most), or, unplanned, cancels (exits 1
    printing nothing).
*/
class StandInChooser
{
public:
    StandInChooser (const juce::File& folder, const juce::String& programName);

    /** The run prints answer and a line end. */
    void answerRun (int run, const juce::String& answer) const;
    /** The run never answers. */
    void neverAnswerRun (int run) const;

    /** How many runs have recorded what they were given and their process ids. */
    int runs() const;
    /** What the run recorded: "arg=..." lines, then "cwd=..." and "window=...". */
    juce::String recorded (int run) const;
    /** Waits until the run has begun and its process has ended (a zombie counts), woken by the
        events themselves: its id file written, its process's end. False when timeoutMs passed first. */
    bool waitUntilEnded (int run, int timeoutMs) const;
    /** Whether the run's process has ended and been waited for: no child of this process, not
        even one that has ended, has its id. */
    bool isGone (int run) const;

    /** The run's process id and what /proc says of it, for a failure's message. */
    juce::String describe (int run) const;

private:
    int processIdOf (int run) const;

    juce::File folder;
    ScopedEnvironmentVariable path;
};
} // namespace sonaplex::test
