#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::host
{
/** Crash mode (see HostCrash.cpp): a host with a crash handler of its own dies of a real fault
    right after the plug-in queued a record for its error log, or ends normally as the next
    process that logs. The arguments after "crash"; returns the exit code when it does not die. */
int runCrash (const juce::StringArray& args);
} // namespace sonaplex::host
