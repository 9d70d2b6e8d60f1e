#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::host
{
/** The thread-pairs mode: host threads make and free components, controllers, instances and user
    interfaces, ask for the factory and give it a host context, two kinds at a time and then all
    at once, with no editor shown (HostThreadPairs.cpp). Returns the process's exit code. */
int runThreadPairsMode (const juce::StringArray& args);
} // namespace sonaplex::host
