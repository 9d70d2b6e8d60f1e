#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::host
{
/** Exit mode (see HostExit.cpp): the process ends with exit() while instances are loaded. The
    arguments after "exit"; returns only on a failure, with its exit code. */
int runExit (const juce::StringArray& args);
} // namespace sonaplex::host
