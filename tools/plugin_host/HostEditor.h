#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::host
{
/** The editor mode's command line (the words after "editor"); the process's exit code. */
int runEditor (const juce::StringArray& args);
} // namespace sonaplex::host
