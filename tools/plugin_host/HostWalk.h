#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::host
{
/** The walk mode's command line (the words after "walk"); the process's exit code. */
int runWalk (const juce::StringArray& args);

/** The end-walk mode's command line (the words after "end-walk"): the module's end over folders
    that stall once it is at work; the process's exit code. */
int runEndWalk (const juce::StringArray& args);
} // namespace sonaplex::host
