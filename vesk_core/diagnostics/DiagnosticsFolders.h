#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** The folders the framework's diagnostics write into: the same user and shared data folders
    as the plug-in layer computes ("Vantric/Sonaplex Pro" under the platform's roots), reached
    from here because the framework's core sits below the plug-in layer. */
struct DiagnosticsFolders
{
    /** The user data folder ($XDG_CONFIG_HOME/Vantric/Sonaplex Pro); created when missing. */
    static juce::File getUserFolder();

    /** The shared data folder ($XDG_DATA_HOME/Vantric/Sonaplex Pro); never created here. */
    static juce::File getSharedFolder();
};
} // namespace vesk
