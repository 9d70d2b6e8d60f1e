#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::platform
{
/** The plug-in's user data folder ($XDG_CONFIG_HOME/Vantric/Sonaplex Pro); created when missing. */
juce::File getUserDataFolder();

/** Where the plug-in's user data folder is; makes nothing and looks at no disk. */
juce::File locateUserDataFolder();

/** The plug-in's shared data folder ($XDG_DATA_HOME/Vantric/Sonaplex Pro); never created here. */
juce::File getSharedDataFolder();

/** The root of every sound library ($XDG_DATA_HOME/Vantric/Sonaplex/Library/Sonaplex Libraries). */
juce::File getLibrariesFolder();

/** The folder of the library thumbnails the browser draws (catalogue pictures, default icon). */
juce::File getThumbnailsFolder();

/** The folder of the custom library thumbnails and their list file. */
juce::File getCustomThumbnailsFolder();

/** The list of custom thumbnails that Corpusmaker appends to ("CustomThumbnailPathList.txt"). */
juce::File getCustomThumbnailListFile();

/** The folder of samples converted for the libraries. */
juce::File getConvertedSamplesFolder();
} // namespace sonaplex::platform
