/*
 * Ties kVersionText to the project version with a "v" in front, and expects the usage session to
 * carry the same text in its "av" field.
 */
#include <Analytics/UsageAnalytics.h>
#include <Source/Constants/ProductVersion.h>
#include <Source/PluginProcessor.h>
#include <platform/PlatformFolders.h>

#include <gtest/gtest.h>

namespace
{
TEST (ProductVersion, IsTheProjectVersionInTheVersionCheckAndTheUsageSession)
{
    EXPECT_EQ (kVersionText, "v" + juce::String (SONAPLEX_PROJECT_VERSION));

    // Usage reports start with the first processor once the machine's marker file exists.
    const auto marker = sonaplex::platform::getCommonAppDataFolder().getChildFile ("Vantric/Sonaplex Pro/analytics.dat");
    ASSERT_TRUE (marker.getParentDirectory().createDirectory());
    ASSERT_TRUE (marker.replaceWithText ("on"));

    {
        // Scoped so that the processor is destroyed before its marker file is deleted.
        const Vesk_templateAudioProcessor processor;
        ASSERT_TRUE (UsageAnalytics::getInstance()->isEnabled());
        EXPECT_EQ (UsageAnalytics::getInstance()->getCommonFields()["av"], kVersionText);
    }

    marker.deleteFile();
}
} // namespace
