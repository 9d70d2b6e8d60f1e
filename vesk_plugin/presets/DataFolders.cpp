#include "DataFolders.h"

#include <platform/ProductFolders.h>

namespace vesk
{
juce::File getUserDataFolder()
{
    return sonaplex::platform::locateUserDataFolder();
}

juce::File getSharedDataFolder()
{
    return sonaplex::platform::getSharedDataFolder();
}

juce::String getDefaultUserLibraryFolder()
{
    return getUserDataFolder().getChildFile ("Library").getFullPathName();
}
} // namespace vesk
