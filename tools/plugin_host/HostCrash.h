#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::host
{
/** Crash mode (see HostCrash.cpp): the host dies of a signal right after the plug-in queued a
    record for its error log. The arguments after "crash"; returns only on a failure, with its
    exit code. */
int runCrash (const juce::StringArray& args);
} // namespace sonaplex::host
