#include <gtest/gtest.h>
#include <platform/PlatformFolders.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
// Restores one environment variable when the test ends.
class ScopedEnv
{
public:
    ScopedEnv (const char* nameIn, const char* value) : name (nameIn)
    {
        if (const auto* old = std::getenv (name))
            previous = old;
        if (value == nullptr)
            ::unsetenv (name);
        else
            ::setenv (name, value, 1);
    }

    ~ScopedEnv()
    {
        if (previous.has_value())
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};
} // namespace

TEST (PlatformFoldersTest, XdgVariablesWinWhenAbsolute)
{
    const ScopedEnv data ("XDG_DATA_HOME", "/tmp/sonaplex-data");
    const ScopedEnv config ("XDG_CONFIG_HOME", "/tmp/sonaplex-config");

    EXPECT_EQ (sonaplex::platform::getCommonAppDataFolder().getFullPathName(), "/tmp/sonaplex-data");
    EXPECT_EQ (sonaplex::platform::getUserAppDataFolder().getFullPathName(), "/tmp/sonaplex-config");
}

TEST (PlatformFoldersTest, MissingOrRelativeVariablesFallBackToHome)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    for (const char* value : { static_cast<const char*> (nullptr), "", "relative/path" })
    {
        const ScopedEnv data ("XDG_DATA_HOME", value);
        const ScopedEnv config ("XDG_CONFIG_HOME", value);
        const ScopedEnv prefix ("SONAPLEX_PREFIX", value);

        EXPECT_EQ (sonaplex::platform::getCommonAppDataFolder(), home.getChildFile (".local/share"));
        EXPECT_EQ (sonaplex::platform::getUserAppDataFolder(), home.getChildFile (".config"));
        EXPECT_EQ (sonaplex::platform::getInstallPrefix(), home.getChildFile (".local"));
    }
}
