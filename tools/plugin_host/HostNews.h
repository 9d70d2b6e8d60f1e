#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::host
{
/** The news mode's command line (the words after "news"); the process's exit code. */
int runNews (const juce::StringArray& args);
} // namespace sonaplex::host
