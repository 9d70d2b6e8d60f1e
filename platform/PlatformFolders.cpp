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
    return fromEnvironment ("SONAPLEX_PREFIX", homeFolder().getChildFile (".local"));
}
} // namespace sonaplex::platform
