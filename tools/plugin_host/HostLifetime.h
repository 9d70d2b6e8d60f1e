#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::host
{
/** Lifetime mode (see HostLifetime.cpp): instances built and deleted on two host threads while
    the plug-in's message thread is held or waits for them. The arguments after "lifetime";
    returns the exit code. */
int runLifetimeMode (const juce::StringArray& args);
} // namespace sonaplex::host
