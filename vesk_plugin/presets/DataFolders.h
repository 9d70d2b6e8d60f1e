#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** The per-user data folder ($XDG_CONFIG_HOME/Vantric/Sonaplex Pro); created (with parents)
    on every call, the result of the creation not checked. Any thread. */
juce::File getUserDataFolder();

/** The machine-wide data folder ($XDG_DATA_HOME/Vantric/Sonaplex Pro); never created. */
juce::File getSharedDataFolder();

/** The full path of "Library" in the user data folder (creates the data folder, not "Library"). */
juce::String getDefaultUserLibraryFolder();
} // namespace vesk
