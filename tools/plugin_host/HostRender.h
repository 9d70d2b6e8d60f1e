#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::host
{
/** The render mode's command line (the words after "render"); the process's exit code. */
int runRender (const juce::StringArray& args);
} // namespace sonaplex::host
