#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::host
{
/** Deletion mode (see HostDeletion.cpp): instances deleted straight after playing with a library
    on every voice. The arguments after "delete-after-play"; returns the exit code. */
int runDeleteAfterPlay (const juce::StringArray& args);
} // namespace sonaplex::host
