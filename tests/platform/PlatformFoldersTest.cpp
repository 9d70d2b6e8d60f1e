/*
 * Checks where the platform code places its data, its settings and its installed programs, and how
 * it words what stands in the way of a folder. The environment is changed for the span of a scope,
 * and the functions are expected to follow the values in force at each call. The last test builds
 * real obstacles on the disk and compares the full sentence said about them.
 */
#include <ScopedEnvironmentVariable.h>
#include <TestEnvironment.h>

#include <gtest/gtest.h>
#include <platform/PlatformFolders.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using ScopedEnv = sonaplex::test::ScopedEnvironmentVariable;

// Different values for the two variables show a mix-up: the common folder follows XDG_DATA_HOME,
// the user's folder XDG_CONFIG_HOME.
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

    // Unset, empty and relative must all count as not given. The cast is needed because a braced
    // list in a loop must have a single element type, and a bare nullptr has its own.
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
    // The raw text is tested, because a juce::File made from it no longer tells whether it was
    // absolute.
    ASSERT_TRUE (juce::File::isAbsolutePath (SONAPLEX_TEST_INSTALL_PREFIX));
    EXPECT_EQ (sonaplex::platform::getConfiguredInstallPrefix(), configured);

    for (const char* value : {static_cast<const char*> (nullptr), "", "relative/path"})
    {
        const ScopedEnv prefix ("SONAPLEX_PREFIX", value);
        EXPECT_EQ (sonaplex::platform::getInstallPrefix(), configured) << (value == nullptr ? "unset" : value);
    }

    // An absolute value wins over the prefix of the build, after the three unusable ones above
    // left that prefix in place.
    const ScopedEnv prefix ("SONAPLEX_PREFIX", "/tmp/sonaplex-prefix");
    EXPECT_EQ (sonaplex::platform::getInstallPrefix().getFullPathName(), "/tmp/sonaplex-prefix");
}

TEST (PlatformFoldersTest, WhatKeepsAFolderFromBeingMadeIsNamedWithWhatItIs)
{
    const sonaplex::test::ScopedTempFolder temp;
    const auto root = temp.get();
    const auto config = root.getChildFile ("config");
    const ScopedEnv configHome ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8());
    // Lies two levels below the settings folder, so an obstacle can sit at the top, in the middle
    // or at the folder itself.
    const auto wanted = config.getChildFile ("Vantric/Sonaplex Pro");
    const auto quoted = [] (const juce::File& f)
    { return f.getFullPathName().quoted(); };

    const struct
    {
        const char* what;
        // Builds the obstacle and returns whether that worked, so a failed set-up stops the test
        // and is not taken for a wrong description.
        std::function<bool()> make;
        // Empty when nothing is in the way: a folder that is merely missing, one already there and
        // a link to a folder all count as free. Otherwise the sentence names the first entry that
        // blocks, such as "Vantric" and not the folder below it.
        juce::String said;
    } cases[] = {
        {"nothing yet", []
         { return true; },
         {}},
        {"the folders already there", [&]
         { return wanted.createDirectory().wasOk(); },
         {}},
        {"a link to a folder", [&]
         { return root.getChildFile ("elsewhere").createDirectory().wasOk() && ::symlink ("elsewhere", config.getFullPathName().toRawUTF8()) == 0; },
         {}},
        {"XDG_CONFIG_HOME a named pipe", [&]
         { return ::mkfifo (config.getFullPathName().toRawUTF8(), 0600) == 0; },
         quoted (config) + " (XDG_CONFIG_HOME) is a named pipe (FIFO), not a folder"},
        {"a file on the way", [&]
         { return config.createDirectory().wasOk() && config.getChildFile ("Vantric").replaceWithText ("x"); },
         quoted (config.getChildFile ("Vantric")) + " is a file, not a folder"},
        {"a broken link on the way", [&]
         { return config.createDirectory().wasOk() && ::symlink ("/nonexistent/Vantric", config.getChildFile ("Vantric").getFullPathName().toRawUTF8()) == 0; },
         quoted (config.getChildFile ("Vantric")) + " is a broken symbolic link to \"/nonexistent/Vantric\", not a folder"},
        {"a link to a device", [&]
         { return config.createDirectory().wasOk() && wanted.getParentDirectory().createDirectory().wasOk() && ::symlink ("/dev/null", wanted.getFullPathName().toRawUTF8()) == 0; },
         quoted (wanted) + " is a symbolic link to the character device \"/dev/null\", not a folder"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Clears what the case before left. Links are kept from the recursive delete, so their
        // targets are not touched, and unlink then removes the link itself, broken or not. On an
        // entry that is already gone it fails without effect.
        for (const auto& name : {"config", "elsewhere"})
        {
            const auto entry = root.getChildFile (name);
            if (!entry.isSymbolicLink())
                entry.deleteRecursively();
            ::unlink (entry.getFullPathName().toRawUTF8());
        }
        ASSERT_TRUE (c.make());
        // Differs from case to case, so it is noted before the call: the parent is absent in the
        // first case and present in the second, and asking must change neither.
        const auto made = wanted.getParentDirectory().exists();

        EXPECT_EQ (sonaplex::platform::describeWhatBlocksFolder (wanted), c.said);
        EXPECT_EQ (wanted.getParentDirectory().exists(), made) << "nothing is made while looking";
    }
}
