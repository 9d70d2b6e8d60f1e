#include <ScopedEnvironmentVariable.h>

#include <gtest/gtest.h>
#include <platform/PlatformFolders.h>

using ScopedEnv = sonaplex::test::ScopedEnvironmentVariable;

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

    for (const char* value : {static_cast<const char*> (nullptr), "", "relative/path"})
    {
        const ScopedEnv data ("XDG_DATA_HOME", value);
        const ScopedEnv config ("XDG_CONFIG_HOME", value);

        EXPECT_EQ (sonaplex::platform::getCommonAppDataFolder(), home.getChildFile (".local/share"));
        EXPECT_EQ (sonaplex::platform::getUserAppDataFolder(), home.getChildFile (".config"));
    }
}

TEST (PlatformFoldersTest, ThePrefixIsTheOneTheBuildInstallsToUnlessTheEnvironmentGivesOne)
{
    // The prefix CMake installs the programs to (CMAKE_INSTALL_PREFIX, made absolute).
    const juce::File configured (SONAPLEX_TEST_INSTALL_PREFIX);
    ASSERT_TRUE (juce::File::isAbsolutePath (SONAPLEX_TEST_INSTALL_PREFIX));
    EXPECT_EQ (sonaplex::platform::getConfiguredInstallPrefix(), configured);

    for (const char* value : {static_cast<const char*> (nullptr), "", "relative/path"})
    {
        const ScopedEnv prefix ("SONAPLEX_PREFIX", value);
        EXPECT_EQ (sonaplex::platform::getInstallPrefix(), configured) << (value == nullptr ? "unset" : value);
    }

    const ScopedEnv prefix ("SONAPLEX_PREFIX", "/tmp/sonaplex-prefix");
    EXPECT_EQ (sonaplex::platform::getInstallPrefix().getFullPathName(), "/tmp/sonaplex-prefix");
}
