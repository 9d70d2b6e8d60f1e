#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::platform
{
/** The machine-wide application-data root: $XDG_DATA_HOME, else ~/.local/share. */
juce::File getCommonAppDataFolder();

/** The per-user application-data root: $XDG_CONFIG_HOME, else ~/.config. */
juce::File getUserAppDataFolder();

/** The install prefix of our programs: $SONAPLEX_PREFIX, else the prefix the build was
    configured to install to. */
juce::File getInstallPrefix();

/** The prefix the build was configured to install to (CMAKE_INSTALL_PREFIX); ~/.local when that
    was not an absolute path. */
juce::File getConfiguredInstallPrefix();
} // namespace sonaplex::platform
