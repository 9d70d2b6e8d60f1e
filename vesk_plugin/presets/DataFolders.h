#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** The per-user data folder ($XDG_CONFIG_HOME/Vantric/Sonaplex Pro): its path only, made and
    looked at nowhere (what writes below it makes the folders it needs). Any thread. */
juce::File getUserDataFolder();

/** The machine-wide data folder ($XDG_DATA_HOME/Vantric/Sonaplex Pro); never created. */
juce::File getSharedDataFolder();

/** The full path of "Library" in the user data folder; makes nothing. */
juce::String getDefaultUserLibraryFolder();
} // namespace vesk
