#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::host
{
/** The build-race mode: the host's UI thread, the plug-in's message thread with an editor shown,
    makes and frees instances and asks for the module's entry while a host thread builds
    (HostBuildRace.cpp). Returns the process's exit code. */
int runBuildRaceMode (const juce::StringArray& args);
} // namespace sonaplex::host
