#include "LibraryPathTemplate.h"

#include <vesk_plugin/presets/DataFolders.h>
#include <vesk_plugin/store/GlobalConfig.h>

namespace vesk
{
LibraryPathTemplate::LibraryPathTemplate (const juce::String& t)
    : text (t)
{
}

LibraryPathTemplate::LibraryPathTemplate (const juce::String& t, const juce::var& libraryDirectory)
    : text (t)
    , setting (libraryDirectory)
{
}

juce::String LibraryPathTemplate::getUserLibraryFolder() const
{
    const auto configured = (setting.has_value() ? *setting : getConfigValue ("library_directory")).toString();
    return configured.isNotEmpty() ? configured : getDefaultUserLibraryFolder();
}

juce::String LibraryPathTemplate::expand() const
{
    const auto userLibrary = getUserLibraryFolder();
    const auto configDir = getUserDataFolder().getFullPathName();
    const auto factoryDir = getSharedDataFolder().getFullPathName();
    const auto factoryLibraryDir = getSharedDataFolder().getChildFile ("Library").getFullPathName();

    return text.replace ("$USER_LIBRARY_DIR", userLibrary)
        .replace ("$CONFIG_DIR", configDir)
        .replace ("$FACTORY_DIR", factoryDir)
        .replace ("$FACTORY_LIBRARY_DIR", factoryLibraryDir);
}

juce::File LibraryPathTemplate::getFile() const
{
    // A relative result would name a folder below whatever the working folder is; keep such
    // a root inside the user data folder instead.
    const auto expanded = expand();

    if (juce::File::isAbsolutePath (expanded))
        return juce::File (expanded);

    return getUserDataFolder().getChildFile (expanded);
}
} // namespace vesk
