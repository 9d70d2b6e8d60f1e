#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::host
{
/** The churn mode's command line (the words after "churn"); the process's exit code. */
int runChurn (const juce::StringArray& args);
} // namespace sonaplex::host
