#include "LibraryFolders.h"

#include <platform/PlatformFolders.h>

namespace corpusmaker
{
namespace
{
    juce::File sonaplexLibraryFolder()
    {
        return sonaplex::platform::getCommonAppDataFolder().getChildFile ("Vantric").getChildFile ("Sonaplex").getChildFile ("Library");
    }
} // namespace

juce::File getLibrariesFolder()
{
    return sonaplexLibraryFolder().getChildFile ("Sonaplex Libraries");
}

juce::File getCustomThumbnailsFolder()
{
    return sonaplexLibraryFolder().getChildFile ("Thumbnails").getChildFile ("Custom");
}

juce::File getCustomThumbnailListFile()
{
    return getCustomThumbnailsFolder().getChildFile ("CustomThumbnailPathList.txt");
}

juce::File getConvertedSamplesFolder()
{
    return sonaplexLibraryFolder().getChildFile ("Converted Samples");
}
} // namespace corpusmaker
