#include "DataFolders.h"

#include <platform/PlatformFolders.h>

namespace vesk
{
const char* const productFolderPath = "Vantric/Sonaplex Pro";

juce::File getUserDataFolder()
{
    const auto folder = sonaplex::platform::getUserAppDataFolder().getChildFile (productFolderPath);
    folder.createDirectory();
    return folder;
}

juce::File getSharedDataFolder()
{
    return sonaplex::platform::getCommonAppDataFolder().getChildFile (productFolderPath);
}

juce::String getDefaultUserLibraryFolder()
{
    return getUserDataFolder().getChildFile ("Library").getFullPathName();
}
} // namespace vesk
