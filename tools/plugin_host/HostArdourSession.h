#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::host
{
/** The Ardour session mode's command line (the words after "ardour-session"); the process's exit code. */
int runArdourSession (const juce::StringArray& args);
} // namespace sonaplex::host
