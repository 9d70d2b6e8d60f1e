/*
 * Checks where the user and shared data folders lie and how $NAME placeholders in library paths
 * expand. Expected paths are built from XDG_CONFIG_HOME and XDG_DATA_HOME, so both must name
 * folders when the tests run. A table covers plain expansion; the tests after it cover the
 * "library_directory" setting and results that are not absolute paths.
 */
#include "StoreTestSupport.h"

#include <vesk_plugin/presets/DataFolders.h>
#include <vesk_plugin/presets/LibraryPathTemplate.h>

#include <gtest/gtest.h>

namespace
{
juce::File configHome()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));
}
juce::File dataHome()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}));
}

TEST (DataFolders, FoldersAreFoundBelowTheirRootsWithoutBeingMade)
{
    const auto user = configHome().getChildFile ("Vantric/Sonaplex Pro");
    // Removes the whole folder below the configured home, so these tests need a throwaway
    // XDG_CONFIG_HOME. Starting without it lets the exists() check show that asking for the path
    // created nothing.
    user.deleteRecursively();

    // Found without the disk: a home on a stalled mount must not hold whoever asks.
    EXPECT_EQ (vesk::getUserDataFolder(), user);
    EXPECT_FALSE (user.exists());

    const auto shared = dataHome().getChildFile ("Vantric/Sonaplex Pro");
    shared.deleteRecursively();
    EXPECT_EQ (vesk::getSharedDataFolder(), shared);
    EXPECT_FALSE (shared.exists());

    EXPECT_EQ (vesk::getDefaultUserLibraryFolder(), user.getChildFile ("Library").getFullPathName());
    EXPECT_FALSE (user.getChildFile ("Library").exists());
}

struct TemplateCase
{
    const char* text;
    const char* expected; // with {user}, {shared} standing for the two data folders
};

// Parameterised cases register as Placeholders/Templates, so the plain tests named Templates
// further down form a separate suite without a parameter.
class Templates : public testing::TestWithParam<TemplateCase>
{
};

TEST_P (Templates, ExpandAsListed)
{
    const auto& c = GetParam();
    // Filled in at run time because the two homes come from the environment.
    const auto expected = juce::String (c.expected)
                              .replace ("{user}", configHome().getChildFile ("Vantric/Sonaplex Pro").getFullPathName())
                              .replace ("{shared}", dataHome().getChildFile ("Vantric/Sonaplex Pro").getFullPathName());
    EXPECT_EQ (vesk::LibraryPathTemplate (c.text).expand(), expected);
}

// Both $CONFIG_DIR occurrences in one text are replaced, while a lower-case or unknown name stays
// as written. The first row holds only while no library_directory setting redirects the user
// library.
INSTANTIATE_TEST_SUITE_P (Placeholders,
                          Templates,
                          testing::Values (TemplateCase{"$USER_LIBRARY_DIR/Presets/main", "{user}/Library/Presets/main"},
                                           TemplateCase{"$FACTORY_LIBRARY_DIR/Presets/main", "{shared}/Library/Presets/main"},
                                           TemplateCase{"$FACTORY_DIR/x", "{shared}/x"},
                                           TemplateCase{"$CONFIG_DIR/a:$CONFIG_DIR/b", "{user}/a:{user}/b"},
                                           TemplateCase{"$user_library_dir/x", "$user_library_dir/x"},
                                           TemplateCase{"$OTHER_DIR/x", "$OTHER_DIR/x"}));

TEST (Templates, LibraryDirectorySettingRedirectsTheUserLibrary)
{
    // The template takes no config argument, so the setting reaches it through this live store.
    vesk::test::StoreFixture f;
    auto& config = f.store.getGlobalConfig();

    config.setValue ("library_directory", "/srv/presets");
    EXPECT_EQ (vesk::LibraryPathTemplate ("$USER_LIBRARY_DIR/Presets/main").getFile(), juce::File ("/srv/presets/Presets/main"));

    // An empty value counts as no redirection and gives the default library again.
    config.setValue ("library_directory", "");
    EXPECT_EQ (vesk::LibraryPathTemplate ("$USER_LIBRARY_DIR").expand(), vesk::getDefaultUserLibraryFolder());

    // A value that begins with "$CONFIG_DIR" ends up below the user data folder.
    config.setValue ("library_directory", "$CONFIG_DIR/mine");
    // Traced: $USER_LIBRARY_DIR becomes $CONFIG_DIR/mine, then "mine" in the user data folder.
    // Left unexpanded, the name would end up as a folder called "$CONFIG_DIR" there.
    EXPECT_EQ (vesk::LibraryPathTemplate ("$USER_LIBRARY_DIR").getFile(), vesk::getUserDataFolder().getChildFile ("mine"));
}

TEST (Templates, RelativeResultStaysInsideTheUserDataFolder)
{
    // The unknown name stays as text, which leaves a relative path; getFile() places it below the
    // user data folder, not the working directory.
    EXPECT_EQ (vesk::LibraryPathTemplate ("$unknown/x").getFile(), vesk::getUserDataFolder().getChildFile ("$unknown/x"));
}
} // namespace
