#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::host
{
/** The stopped mode's command line (the words after "stopped"); the process's exit code. */
int runStopped (const juce::StringArray& args);
} // namespace sonaplex::host
