#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::host
{
/** The quiet mode's command line (the words after "quiet"); the process's exit code. */
int runQuiet (const juce::StringArray& args);
} // namespace sonaplex::host
