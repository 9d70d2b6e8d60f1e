#include <ScopedEnvironmentVariable.h>
#include <TestEnvironment.h>

#include <gtest/gtest.h>
#include <platform/StandaloneSessionFile.h>

#include <cstring>
#include <functional>

namespace sonaplex::platform
{
namespace
{
    const juce::String earlierSession ("<PROPERTIES><VALUE name=\"filterState\" val=\"earlier\"/></PROPERTIES>\n");
    const juce::String laterSession ("<PROPERTIES><VALUE name=\"filterState\" val=\"later\"/></PROPERTIES>\n");

    /** Collects what a session reports. */
    struct Reports
    {
        StandaloneSessionFile::Reporter reporter()
        {
            return [this] (const juce::String& message)
            {
                EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
                messages.add (message);
            };
        }

        juce::StringArray messages;
    };

    /** The value of filterState as a fresh reader finds it in file; "(unreadable)" when it is no session. */
    juce::String storedState (const juce::File& file)
    {
        juce::PropertiesFile::Options options;
        options.doNotSave = true;
        const juce::PropertiesFile reader (file, options);
        return reader.isValidFile() ? reader.getValue ("filterState") : juce::String ("(unreadable)");
    }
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

TEST (StandaloneSessionFileTest, AReadableSessionIsReadAndEachChangeWrittenWithoutANotice)
{
    const test::ScopedTempFolder temp;
    const auto file = temp.get().getChildFile ("Sonaplex Pro.settings");
    ASSERT_TRUE (file.replaceWithText (earlierSession, false, false, "\n"));
    Reports reports;

    {
        StandaloneSessionFile session (file, reports.reporter());
        EXPECT_EQ (session.getValue ("filterState"), "earlier");

        session.setValue ("filterState", "later");
        EXPECT_EQ (storedState (file), "later");
    }

    EXPECT_TRUE (reports.messages.isEmpty()) << reports.messages.joinIntoString ("\n");
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (StandaloneSessionFileTest, ASessionThatCannotBeWrittenIsSaidOnceNamingTheFileAndWrittenOnceItCan)
{
    const test::ScopedTempFolder temp;
    const auto blocked = temp.get().getChildFile ("blocked");

    const struct
    {
        const char* what;
        juce::File file;
        std::function<bool()> block;
        const char* why;
        // Removes what stands in the way; null: nothing can.
        std::function<bool()> unblock;
    } cases[] = {
        {"a folder where the file goes",
         temp.get().getChildFile ("Sonaplex Pro.settings"),
         [&]
         {
             const auto folder = temp.get().getChildFile ("Sonaplex Pro.settings");
             return folder.createDirectory().wasOk() && folder.getChildFile ("kept.txt").replaceWithText ("the user's");
         },
         "a folder stands where the file goes",
         [&]
         { return temp.get().getChildFile ("Sonaplex Pro.settings").deleteRecursively(); }},
        {"a file where its folder goes",
         blocked.getChildFile ("Sonaplex Pro/Sonaplex Pro.settings"),
         [&]
         { return blocked.replaceWithText ("the user's"); },
         "cannot be made",
         [&]
         { return blocked.deleteFile(); }},
        // Root writes wherever permissions say no; sysfs refuses every new file, even root's.
        {"a folder nothing can be written in",
         juce::File ("/sys/kernel/Sonaplex Pro.settings"),
         []
         { return juce::File ("/sys/kernel").isDirectory() && !juce::File ("/sys/kernel/Sonaplex Pro.settings").exists(); },
         "nothing can be written in its folder \"/sys/kernel\"",
         nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (!c.block())
        {
            ADD_FAILURE() << "could not set up the case";
            continue;
        }
        Reports reports;

        {
            StandaloneSessionFile session (c.file, reports.reporter());
            ASSERT_EQ (reports.messages.size(), 1);
            EXPECT_TRUE (reports.messages[0].startsWith ("The session cannot be saved to " + c.file.getFullPathName().quoted() + ": ")) << reports.messages[0];
            EXPECT_TRUE (reports.messages[0].contains (c.why)) << reports.messages[0];

            // Later changes try again, without a second word.
            session.setValue ("filterState", "while blocked");
            session.setValue ("filterState", "still blocked");
            EXPECT_EQ (reports.messages.size(), 1);

            if (c.unblock != nullptr)
            {
                // What stood in the way is the user's, and untouched.
                if (c.file.isDirectory())
                {
                    EXPECT_EQ (c.file.getChildFile ("kept.txt").loadFileAsString(), "the user's");
                }
                if (blocked.existsAsFile())
                {
                    EXPECT_EQ (blocked.loadFileAsString(), "the user's");
                }

                ASSERT_TRUE (c.unblock());
                session.setValue ("filterState", "unblocked");
                EXPECT_EQ (storedState (c.file), "unblocked");
            }
        }

        EXPECT_EQ (reports.messages.size(), 1) << reports.messages.joinIntoString ("\n");
    }
}

TEST (StandaloneSessionFileTest, AnUnreadableSessionIsKeptAsideUnderAFreeNameAndSaidAndANewOneBegins)
{
    const test::ScopedTempFolder temp;
    const auto file = temp.get().getChildFile ("Sonaplex Pro.settings");
    const auto firstAside = temp.get().getChildFile ("Sonaplex Pro.settings.unreadable");
    const auto secondAside = temp.get().getChildFile ("Sonaplex Pro.settings (2).unreadable");
    const juce::String earlierKeptAside ("kept aside by an earlier run");

    const struct
    {
        const char* what;
        const char* content;
        bool earlierAsideExists;
    } cases[] = {
        {"bytes of no text", "\x01\x02\xff\xfe garbled", false},
        {"another kind of document", "<config a=\"1\"/>", true},
        {"a session cut short", "<PROPERTIES><VALUE name=\"filterState\" val=", false},
        {"an empty file", "", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (const auto& f : temp.get().findChildFiles (juce::File::findFilesAndDirectories, false))
            ASSERT_TRUE (f.deleteRecursively());
        const juce::MemoryBlock content (c.content, std::strlen (c.content));
        // JUCE's replaceWithData deletes the file for no bytes; an empty file is one of the cases.
        ASSERT_TRUE (file.create().wasOk() && file.appendData (content.getData(), content.getSize()));
        if (c.earlierAsideExists)
        {
            ASSERT_TRUE (firstAside.replaceWithText (earlierKeptAside));
        }
        const auto aside = c.earlierAsideExists ? secondAside : firstAside;
        Reports reports;

        {
            StandaloneSessionFile session (file, reports.reporter());
            EXPECT_EQ (session.getAllProperties().size(), 0);
            EXPECT_EQ (storedState (file), "") << "a new, empty session is written at once";
            session.setValue ("filterState", "new");
        }

        juce::MemoryBlock keptAside;
        ASSERT_TRUE (aside.loadFileAsData (keptAside));
        EXPECT_EQ (keptAside, content);
        if (c.earlierAsideExists)
        {
            EXPECT_EQ (firstAside.loadFileAsString(), earlierKeptAside);
        }
        EXPECT_EQ (storedState (file), "new");
        EXPECT_EQ (reports.messages, juce::StringArray ("The session file " + file.getFullPathName().quoted() + " could not be read. It was kept as " + aside.getFullPathName().quoted() + ", and a new session begins."));
    }
}

TEST (StandaloneSessionFileTest, AnUnreadableSessionThatCannotBeRenamedIsNeverWrittenOver)
{
    const test::ScopedTempFolder temp;
    // ".unreadable" makes the name longer than a file name may be: the rename fails, even for root.
    const auto file = temp.get().getChildFile (juce::String::repeatedString ("s", 246) + ".settings");
    const juce::String garbled ("garbled session");
    ASSERT_TRUE (file.create().wasOk() && file.appendText (garbled));
    Reports reports;

    {
        StandaloneSessionFile session (file, reports.reporter());
        session.setValue ("filterState", "new");
        session.saveIfNeeded();
    }

    EXPECT_EQ (file.loadFileAsString(), garbled);
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    ASSERT_EQ (reports.messages.size(), 1);
    EXPECT_TRUE (reports.messages[0].startsWith ("The session file " + file.getFullPathName().quoted() + " could not be read, nor be renamed to ")) << reports.messages[0];
    EXPECT_TRUE (reports.messages[0].endsWith ("It is left as it is, and this session will not be saved.")) << reports.messages[0];
}
} // namespace sonaplex::platform
