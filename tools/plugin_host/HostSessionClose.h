#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::host
{
/** Session-close mode (see HostSessionClose.cpp): a session's instances made, then all deleted at
    once and the plug-in unloaded. The arguments after "session-close"; returns the exit code. */
int runSessionClose (const juce::StringArray& args);
} // namespace sonaplex::host
