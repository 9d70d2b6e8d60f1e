#include "ProductFolders.h"

#include "PlatformFolders.h"

namespace sonaplex::platform
{
namespace
{
    // Both programs compute every folder here, from the platform roots at each call (tests
    // and hosts may change the environment after start-up), so they always agree.
    juce::File libraryRoot()
    {
        return getCommonAppDataFolder().getChildFile ("Vantric/Sonaplex/Library");
    }
} // namespace

juce::File getUserDataFolder()
{
    const auto folder = locateUserDataFolder();
    folder.createDirectory(); // a failure shows later as a missing file, which callers handle
    return folder;
}

juce::File locateUserDataFolder()
{
    return getUserAppDataFolder().getChildFile ("Vantric/Sonaplex Pro");
}

juce::File getSharedDataFolder()
{
    return getCommonAppDataFolder().getChildFile ("Vantric/Sonaplex Pro");
}

juce::File getLibrariesFolder()
{
    return libraryRoot().getChildFile ("Sonaplex Libraries");
}

juce::File getThumbnailsFolder()
{
    return libraryRoot().getChildFile ("Thumbnails");
}

juce::File getCustomThumbnailsFolder()
{
    return getThumbnailsFolder().getChildFile ("Custom");
}

juce::File getCustomThumbnailListFile()
{
    return getCustomThumbnailsFolder().getChildFile ("CustomThumbnailPathList.txt");
}

juce::File getConvertedSamplesFolder()
{
    return libraryRoot().getChildFile ("Converted Samples");
}
} // namespace sonaplex::platform
