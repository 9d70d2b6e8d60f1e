#pragma once

#include <juce_core/juce_core.h>

namespace corpusmaker
{
/** Root of all sound libraries: <common app data>/Vantric/Sonaplex/Library/Sonaplex Libraries. Both programs call this. */
juce::File getLibrariesFolder();

/** Folder of the custom thumbnail list: <common app data>/Vantric/Sonaplex/Library/Thumbnails/Custom. */
juce::File getCustomThumbnailsFolder();

/** The custom thumbnail list shared by all libraries ("CustomThumbnailPathList.txt"). */
juce::File getCustomThumbnailListFile();

/** <common app data>/Vantric/Sonaplex/Library/Converted Samples; declared for the plug-in, unused by the builder. */
juce::File getConvertedSamplesFolder();
} // namespace corpusmaker
