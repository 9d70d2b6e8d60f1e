#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::host
{
/** The find mode's command line (the words after "find"); the process's exit code. */
int runFind (const juce::StringArray& args);

/** The put-back mode's command line (the words after "put-back"); the process's exit code. */
int runPutBack (const juce::StringArray& args);
} // namespace sonaplex::host
