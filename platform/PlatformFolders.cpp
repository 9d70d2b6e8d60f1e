#include "PlatformFolders.h"

#include <cstdlib>

namespace sonaplex::platform
{
namespace
{
    juce::File homeFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }

    // XDG says a relative or empty value is invalid and must be ignored.
    juce::File fromEnvironment (const char* variable, const juce::File& fallback)
    {
        const juce::String value (juce::CharPointer_UTF8 (std::getenv (variable)));
        if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
            return juce::File (value);

        return fallback;
    }
} // namespace

juce::File getCommonAppDataFolder()
{
    return fromEnvironment ("XDG_DATA_HOME", homeFolder().getChildFile (".local/share"));
}

juce::File getUserAppDataFolder()
{
    return fromEnvironment ("XDG_CONFIG_HOME", homeFolder().getChildFile (".config"));
}

juce::File getInstallPrefix()
{
    return fromEnvironment ("SONAPLEX_PREFIX", getConfiguredInstallPrefix());
}

juce::File getConfiguredInstallPrefix()
{
    // The build's CMAKE_INSTALL_PREFIX: the plug-in bundles go to the hosts' own folders, far
    // from the programs, so nothing at run time tells where those were installed.
    const juce::String configured (SONAPLEX_INSTALL_PREFIX);
    if (juce::File::isAbsolutePath (configured))
        return juce::File (configured);

    return homeFolder().getChildFile (".local");
}
} // namespace sonaplex::platform
