#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::host
{
/** Session mode (see HostSession.cpp): saves a session with every slot set, or restores one and
    checks its values. The arguments after "session"; returns the exit code. */
int runSession (const juce::StringArray& args);
} // namespace sonaplex::host
