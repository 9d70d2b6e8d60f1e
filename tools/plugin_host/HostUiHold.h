#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::host
{
/** The ui-hold mode: how long a making on a host thread holds the UI thread while an editor shows,
    beside JUCE's own message manager lock taken from a host thread (HostUiHold.cpp). Prints
    figures; returns the process's exit code. */
int runUiHoldMode (const juce::StringArray& args);
} // namespace sonaplex::host
