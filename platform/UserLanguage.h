#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::platform
{
/**
    The user's language and region as the environment's locale names them ("German-Germany"; only
    the language when it names no region), the text juce::SystemStats::getDisplayLanguage gives,
    read without touching the process's locale: any thread, and a host's number formatting stays
    its own. Empty when the environment names no locale that is installed.
*/
juce::String getUserDisplayLanguage();
} // namespace sonaplex::platform
