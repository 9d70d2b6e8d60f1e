#include <ScopedEnvironmentVariable.h>
#include <TestEnvironment.h>

#include <gtest/gtest.h>
#include <platform/StandaloneSessionFile.h>

namespace sonaplex::platform
{
namespace
{
    const juce::String earlierSession ("<PROPERTIES><VALUE name=\"filterState\" val=\"earlier\"/></PROPERTIES>\n");
    const juce::String laterSession ("<PROPERTIES><VALUE name=\"filterState\" val=\"later\"/></PROPERTIES>\n");
} // namespace

TEST (StandaloneSessionFileTest, LivesUnderXdgConfigHomeAndTakesOverTheSessionLeftInDotConfig)
{
    const test::ScopedTempFolder temp;
    const auto configHome = temp.get().getChildFile ("xdg config");
    const test::ScopedEnvironmentVariable config ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8());
    const auto expected = configHome.getChildFile ("Vantric/Sonaplex Pro/Sonaplex Pro.settings");
    const auto earlier = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/Sonaplex Pro.settings");
    ASSERT_EQ (getEarlierStandaloneSessionFile(), earlier);

    const struct
    {
        const char* what;
        bool earlierExists;
        bool laterExists;
        // What the returned file and the earlier place hold afterwards; empty: no file.
        juce::String returned;
        juce::String leftAtEarlierPlace;
    } cases[] = {
        {"nothing yet", false, false, {}, {}},
        {"only the earlier session: moved", true, false, earlierSession, {}},
        {"both: the later one wins, the earlier stays", true, true, laterSession, earlierSession},
        {"only the later session", false, true, laterSession, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        configHome.deleteRecursively();
        earlier.deleteFile();
        ASSERT_TRUE (earlier.getParentDirectory().createDirectory());
        if (c.earlierExists)
        {
            ASSERT_TRUE (earlier.replaceWithText (earlierSession, false, false, "\n"));
        }
        if (c.laterExists)
        {
            ASSERT_TRUE (expected.getParentDirectory().createDirectory());
            ASSERT_TRUE (expected.replaceWithText (laterSession, false, false, "\n"));
        }

        const auto session = takeStandaloneSessionFile();

        EXPECT_EQ (session, expected);
        EXPECT_EQ (session.existsAsFile() ? session.loadFileAsString() : juce::String(), c.returned);
        EXPECT_EQ (earlier.existsAsFile() ? earlier.loadFileAsString() : juce::String(), c.leftAtEarlierPlace);
    }

    earlier.deleteFile();
}

TEST (StandaloneSessionFileTest, AnEarlierSessionThatCannotMoveIsUsedWhereItIs)
{
    const test::ScopedTempFolder temp;
    // The product's folder cannot be made: a file stands where it would go.
    const auto configHome = temp.get().getChildFile ("config");
    ASSERT_TRUE (configHome.createDirectory());
    ASSERT_TRUE (configHome.getChildFile ("Vantric").replaceWithText ("in the way"));
    const test::ScopedEnvironmentVariable config ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8());
    const auto earlier = getEarlierStandaloneSessionFile();
    ASSERT_TRUE (earlier.getParentDirectory().createDirectory());
    ASSERT_TRUE (earlier.replaceWithText (earlierSession, false, false, "\n"));

    const auto session = takeStandaloneSessionFile();

    EXPECT_EQ (session, earlier);
    EXPECT_EQ (earlier.loadFileAsString(), earlierSession);
    earlier.deleteFile();
}
} // namespace sonaplex::platform
