#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::host
{
/** The cycles mode's command line (the words after "cycles"); the process's exit code. */
int runCycles (const juce::StringArray& args);
} // namespace sonaplex::host
