#pragma once

#include <juce_core/juce_core.h>

// The fixed library folders and programs, computed from the platform roots on every call
// (both the plug-in and Corpusmaker call these, so they always agree).

/** The machine-wide data root ($XDG_DATA_HOME, else ~/.local/share). */
juce::File getProgramDataFolder();

/** The folder holding every sound library (a library's folder is its child of its name). */
juce::File getLibrariesFolder();

/** The list of custom library thumbnails that Corpusmaker appends to. */
juce::File getCustomThumbnailListFile();

/** The installed factory sample libraries (below the install prefix's "share"). */
juce::File getFactorySampleLibrariesFolder();

/** The library builder's executable (the install prefix's "bin/Corpusmaker"). */
juce::File getCorpusmakerExecutable();
