#include <ScopedEnvironmentVariable.h>
#include <TestEnvironment.h>
#include <Watchdog.h>

#include <gtest/gtest.h>
#include <platform/StandaloneSessionFile.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

    /** What stands at file, as compared before and after: its type and inode, a link's target and
        a regular file's text. Reads nothing but a regular file. */
    juce::String identify (const juce::File& file)
    {
        struct stat info
        {
        };
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return "nothing";

        const auto type = S_ISREG (info.st_mode) ? "file" : S_ISDIR (info.st_mode) ? "folder"
                                                        : S_ISLNK (info.st_mode)   ? "link"
                                                        : S_ISFIFO (info.st_mode)  ? "pipe"
                                                        : S_ISSOCK (info.st_mode)  ? "socket"
                                                                                   : "other";
        auto text = juce::String (type) + " #" + juce::String (static_cast<juce::int64> (info.st_ino));
        if (S_ISLNK (info.st_mode))
            text << " to " << file.getNativeLinkedTarget().quoted();
        if (S_ISREG (info.st_mode))
            text << " holding " << file.loadFileAsString().quoted();
        return text;
    }

    /** Each entry of folder with what stands there, broken links and special files included. */
    juce::StringArray listing (const juce::File& folder)
    {
        juce::StringArray entries;
        if (auto* dir = ::opendir (folder.getFullPathName().toRawUTF8()))
        {
            while (const auto* entry = ::readdir (dir))
                if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                    entries.add (juce::String (entry->d_name) + ": " + identify (folder.getChildFile (entry->d_name)));
            ::closedir (dir);
        }
        entries.sort (false);
        return entries;
    }

    bool makeLink (const juce::String& target, const juce::File& at)
    {
        return ::symlink (target.toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0;
    }

    bool makePipe (const juce::File& at)
    {
        return ::mkfifo (at.getFullPathName().toRawUTF8(), 0600) == 0;
    }

    /** A UNIX socket's entry at at; it stays when the socket is closed. */
    bool makeSocket (const juce::File& at)
    {
        const auto path = at.getFullPathName().toStdString();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof (address.sun_path))
            return false;
        std::memcpy (address.sun_path, path.c_str(), path.size() + 1);

        const auto fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        const auto bound = ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
        ::close (fd);
        return bound;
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

TEST (StandaloneSessionFileTest, OnlyARegularFileLeftInDotConfigIsMovedAndTheSessionALinkThereLeadsToIsCopied)
{
    const test::ScopedTempFolder temp;
    const auto configHome = temp.get().getChildFile ("xdg config");
    const test::ScopedEnvironmentVariable config ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8());
    const auto expected = configHome.getChildFile ("Vantric/Sonaplex Pro/Sonaplex Pro.settings");
    const auto earlier = getEarlierStandaloneSessionFile();
    const auto elsewhere = temp.get().getChildFile ("dotfiles/Sonaplex Pro.settings");

    const struct
    {
        const char* what;
        std::function<bool()> make;
        // The session the link leads to, read into a file of its own at the new place.
        bool isCopied;
    } cases[] = {
        {"a named pipe in dotConfig", [&]
         { return makePipe (earlier); },
         false},
        {"a socket in dotConfig", [&]
         { return makeSocket (earlier); },
         false},
        {"a link to a device in dotConfig", [&]
         { return makeLink ("/dev/null", earlier); },
         false},
        {"a broken link in dotConfig", [&]
         { return makeLink (elsewhere.getFullPathName(), earlier); },
         false},
        {"a link to a session in dotConfig", [&]
         { return elsewhere.replaceWithText (earlierSession, false, false, "\n") && makeLink (elsewhere.getFullPathName(), earlier); },
         true},
        {"a broken link at the new place, a session in dotConfig", [&]
         { return earlier.replaceWithText (earlierSession, false, false, "\n") && expected.getParentDirectory().createDirectory().wasOk() && makeLink (elsewhere.getFullPathName(), expected); },
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        configHome.deleteRecursively();
        elsewhere.getParentDirectory().deleteRecursively();
        ::unlink (earlier.getFullPathName().toRawUTF8());
        ASSERT_TRUE (earlier.getParentDirectory().createDirectory());
        ASSERT_TRUE (elsewhere.getParentDirectory().createDirectory());
        ASSERT_TRUE (c.make());
        const auto earlierBefore = identify (earlier);
        const auto expectedBefore = identify (expected);
        const auto elsewhereBefore = listing (elsewhere.getParentDirectory());

        const auto session = [&]
        {
            // Copying a pipe would block until a writer came: bounded, not timed.
            const test::Watchdog watchdog ("taking the session over from " + juce::String (c.what));
            return takeStandaloneSessionFile();
        }();

        EXPECT_EQ (session, expected);
        EXPECT_EQ (identify (earlier), earlierBefore);
        // What a link leads to is left as it was, byte for byte, with nothing made beside it.
        EXPECT_EQ (listing (elsewhere.getParentDirectory()).joinIntoString ("\n"), elsewhereBefore.joinIntoString ("\n"));
        if (c.isCopied)
        {
            EXPECT_EQ (identify (expected).upToFirstOccurrenceOf (" #", false, false), "file");
            EXPECT_EQ (expected.loadFileAsString(), earlierSession);
        }
        else
        {
            EXPECT_EQ (identify (expected), expectedBefore);
        }
    }

    ::unlink (earlier.getFullPathName().toRawUTF8());
}

TEST (StandaloneSessionFileTest, WhatIsNoRegularFileIsSaidOnceAndLeftAsItIsAndANewSessionIsNotSaved)
{
    const test::ScopedTempFolder temp;
    const auto file = temp.get().getChildFile ("Sonaplex Pro.settings");
    const auto pipe = temp.get().getChildFile ("pipe");
    const auto gone = temp.get().getChildFile ("gone/Sonaplex Pro.settings");

    const struct
    {
        const char* what;
        std::function<bool()> make;
        juce::String said;
    } cases[] = {
        {"a named pipe", [&]
         { return makePipe (file); },
         "a named pipe (FIFO)"},
        {"a socket", [&]
         { return makeSocket (file); },
         "a socket"},
        {"a link to a device", [&]
         { return makeLink ("/dev/null", file); },
         "a symbolic link to the character device \"/dev/null\""},
        {"a relative link to a named pipe", [&]
         { return makePipe (pipe) && makeLink ("pipe", file); },
         "a symbolic link to the named pipe (FIFO) " + pipe.getFullPathName().quoted()},
        {"a broken link", [&]
         { return makeLink (gone.getFullPathName(), file); },
         "a broken symbolic link to " + gone.getFullPathName().quoted()},
        {"a link to itself", [&]
         { return makeLink ("Sonaplex Pro.settings", file); },
         "a symbolic link to " + file.getFullPathName().quoted() + " that cannot be followed (" + juce::String (std::strerror (ELOOP)) + ")"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (const auto& entry : listing (temp.get()))
            ::unlink (temp.get().getChildFile (entry.upToFirstOccurrenceOf (": ", false, false)).getFullPathName().toRawUTF8());
        ASSERT_TRUE (c.make());
        const auto before = listing (temp.get());
        Reports reports;

        {
            // Opening a pipe would block there until a writer came: bounded, not timed.
            const test::Watchdog watchdog ("the session at " + juce::String (c.what));
            StandaloneSessionFile session (file, reports.reporter());
            EXPECT_EQ (session.getAllProperties().size(), 0);
            session.setValue ("filterState", "not kept");
            // As the program does at its close.
            session.saveIfNeeded();
        }

        EXPECT_EQ (listing (temp.get()).joinIntoString ("\n"), before.joinIntoString ("\n"));
        EXPECT_EQ (reports.messages.joinIntoString ("\n"), "The session file " + file.getFullPathName().quoted() + " cannot be used: it is " + c.said + ". It is left as it is; a new session begins, and it will not be saved.");
    }
}

TEST (StandaloneSessionFileTest, WhatIsPutAtTheFilesPlaceWhileTheProgramRunsIsSaidOnceAndLeftAsItIs)
{
    const test::ScopedTempFolder temp;
    const auto file = temp.get().getChildFile ("Sonaplex Pro.settings");
    const auto gone = temp.get().getChildFile ("gone/Sonaplex Pro.settings");

    const struct
    {
        const char* what;
        std::function<bool()> make;
        juce::String said;
        // Whether it goes again before the close, and the session is then written.
        bool removedWhileRunning;
    } cases[] = {
        {"a named pipe until the close", [&]
         { return makePipe (file); },
         "a named pipe (FIFO)",
         false},
        {"a named pipe for a while", [&]
         { return makePipe (file); },
         "a named pipe (FIFO)",
         true},
        {"a broken link until the close", [&]
         { return makeLink (gone.getFullPathName(), file); },
         "a broken symbolic link to " + gone.getFullPathName().quoted(),
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ::unlink (file.getFullPathName().toRawUTF8());
        ASSERT_TRUE (file.replaceWithText (earlierSession, false, false, "\n"));
        Reports reports;
        juce::StringArray whileTaken;

        {
            StandaloneSessionFile session (file, reports.reporter());
            ASSERT_TRUE (reports.messages.isEmpty()) << reports.messages.joinIntoString ("\n");
            ASSERT_TRUE (file.deleteFile());
            ASSERT_TRUE (c.make());
            whileTaken = listing (temp.get());

            session.setValue ("filterState", "while taken");
            session.setValue ("filterState", "still taken");
            EXPECT_EQ (listing (temp.get()).joinIntoString ("\n"), whileTaken.joinIntoString ("\n"));
            EXPECT_EQ (reports.messages.joinIntoString ("\n"), "The session cannot be saved to " + file.getFullPathName().quoted() + ": " + c.said + " stands where the file goes, and is left as it is. It is saved again when the program closes; unless the file can be written there by then, the settings of this session are not kept.");

            if (c.removedWhileRunning)
            {
                ASSERT_EQ (::unlink (file.getFullPathName().toRawUTF8()), 0);
                session.setValue ("filterState", "freed");
                EXPECT_EQ (storedState (file), "freed");
            }
            // As the program does at its close.
            session.saveIfNeeded();
        }

        if (!c.removedWhileRunning)
        {
            EXPECT_EQ (listing (temp.get()).joinIntoString ("\n"), whileTaken.joinIntoString ("\n"));
        }
        EXPECT_EQ (reports.messages.size(), 1) << reports.messages.joinIntoString ("\n");
    }
}

TEST (StandaloneSessionFileTest, ALinkLeadingOutIsReadOnceAndReplacedByAFileOfItsOwnAndOneInsideItsFolderIsWrittenThroughInPlace)
{
    const struct
    {
        const char* what;
        // Where the session is kept, and the link to it, from the folder that holds both.
        const char* kept;
        const char* link;
        bool leadsOut;
    } cases[] = {
        {"a link leading out", "dotfiles/sonaplex.settings", "../dotfiles/sonaplex.settings", true},
        {"a link leading to a session beside it", "config/sessions/sonaplex.settings", "sessions/sonaplex.settings", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const test::ScopedTempFolder temp;
        const auto kept = temp.get().getChildFile (c.kept);
        const auto file = temp.get().getChildFile ("config/Sonaplex Pro.settings");
        ASSERT_TRUE (kept.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (kept.replaceWithText (earlierSession, false, false, "\n"));
        ASSERT_TRUE (makeLink (c.link, file));
        const auto link = identify (file);
        const auto keptBefore = identify (kept);
        const auto inode = keptBefore.upToFirstOccurrenceOf (" holding", false, false);
        const auto keptFolderBefore = listing (kept.getParentDirectory());
        // Where each write lands: the program's own file, or the session the link leads to.
        const auto written = c.leadsOut ? file : kept;
        Reports reports;

        {
            StandaloneSessionFile session (file, reports.reporter());
            EXPECT_EQ (session.getValue ("filterState"), "earlier");
            session.setValue ("filterState", "a longer state than the earlier one");
            EXPECT_EQ (storedState (written), "a longer state than the earlier one");
            session.setValue ("filterState", "later");
            EXPECT_EQ (storedState (written), "later") << "what the longer state left beyond the new end is cut";
            session.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\"/>");
            // As the program does at its close.
            EXPECT_TRUE (session.saveIfNeeded());
        }

        if (c.leadsOut)
        {
            // Byte for byte as it was, nothing made beside it; the session is the program's own file.
            EXPECT_EQ (identify (kept), keptBefore);
            EXPECT_EQ (listing (kept.getParentDirectory()).joinIntoString ("\n"), keptFolderBefore.joinIntoString ("\n"));
            EXPECT_EQ (identify (file).upToFirstOccurrenceOf (" #", false, false), "file");
            EXPECT_EQ (listing (file.getParentDirectory()).size(), 1) << listing (file.getParentDirectory()).joinIntoString ("\n");
            const auto quotedTarget = kept.getFullPathName().quoted();
            EXPECT_EQ (reports.messages, juce::StringArray ("The session file " + file.getFullPathName().quoted() + " was a symbolic link to " + quotedTarget + ", outside its folder. The session was read from there and is now saved in a file of its own in the link's place; " + quotedTarget + " is left as it is."));

            // The next opening reads the program's own file, and says nothing more.
            reports.messages.clear();
            {
                const StandaloneSessionFile session (file, reports.reporter());
                EXPECT_EQ (session.getValue ("filterState"), "later");
            }
            EXPECT_TRUE (reports.messages.isEmpty()) << reports.messages.joinIntoString ("\n");
            EXPECT_EQ (identify (kept), keptBefore);
        }
        else
        {
            EXPECT_EQ (identify (file), link);
            // Written in place: the same file, and nothing made, renamed or left beside it.
            EXPECT_EQ (identify (kept).upToFirstOccurrenceOf (" holding", false, false), inode);
            EXPECT_EQ (listing (kept.getParentDirectory()).size(), 1) << listing (kept.getParentDirectory()).joinIntoString ("\n");
            EXPECT_EQ (listing (file.getParentDirectory()).size(), 2) << listing (file.getParentDirectory()).joinIntoString ("\n");
            EXPECT_TRUE (reports.messages.isEmpty()) << reports.messages.joinIntoString ("\n");
        }

        // The same bytes as PropertiesFile writes for the same session, so either reads the other's.
        const auto plain = temp.get().getChildFile ("plain.settings");
        {
            juce::PropertiesFile::Options options;
            options.storageFormat = juce::PropertiesFile::storeAsXML;
            juce::PropertiesFile reference (plain, options);
            reference.setValue ("filterState", "later");
            reference.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\"/>");
            ASSERT_TRUE (reference.save());
        }
        EXPECT_EQ (written.loadFileAsString(), plain.loadFileAsString());
    }
}

TEST (StandaloneSessionFileTest, ALinkToAnUnreadableFileElsewhereIsKeptAsideInItsOwnFolderAndWhatItLeadsToIsLeftAlone)
{
    const test::ScopedTempFolder temp;
    const auto elsewhere = temp.get().getChildFile ("Documents");
    const auto folder = temp.get().getChildFile ("config");
    const auto target = elsewhere.getChildFile ("notes.txt");

    const struct
    {
        const char* what;
        const char* content;
        // The session file's name: one too long for ".unreadable" keeps the link from being renamed.
        juce::String name;
        bool earlierAsideExists;
    } cases[] = {
        {"the user's notes", "shopping: milk, bread\n", "Sonaplex Pro.settings", false},
        {"an empty file", "", "Sonaplex Pro.settings", false},
        {"another kind of document, with a file kept aside before", "<config a=\"1\"/>", "Sonaplex Pro.settings", true},
        {"a link that cannot be renamed", "shopping: milk, bread\n", juce::String::repeatedString ("s", 246) + ".settings", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (elsewhere.deleteRecursively() && folder.deleteRecursively());
        ASSERT_TRUE (elsewhere.createDirectory() && folder.createDirectory());
        const juce::MemoryBlock content (c.content, std::strlen (c.content));
        ASSERT_TRUE (target.create().wasOk() && target.appendData (content.getData(), content.getSize()));
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (makeLink (target.getFullPathName(), file));
        const auto firstAside = folder.getChildFile (c.name + ".unreadable");
        if (c.earlierAsideExists)
        {
            ASSERT_TRUE (firstAside.replaceWithText ("kept aside by an earlier run"));
        }
        const auto aside = c.earlierAsideExists ? folder.getChildFile (c.name + " (2).unreadable") : firstAside;
        const auto renamable = c.name.length() < 200;
        const auto targetBefore = listing (elsewhere);
        Reports reports;

        {
            StandaloneSessionFile session (file, reports.reporter());
            EXPECT_EQ (session.getAllProperties().size(), 0);
            session.setValue ("filterState", "new");
            session.saveIfNeeded();
        }

        // What the link led to: the same file with the same bytes, and nothing new beside it.
        EXPECT_EQ (listing (elsewhere).joinIntoString ("\n"), targetBefore.joinIntoString ("\n"));
        juce::MemoryBlock after;
        ASSERT_TRUE (target.loadFileAsData (after));
        EXPECT_EQ (after, content);

        const auto quotedTarget = target.getFullPathName().quoted();
        if (renamable)
        {
            EXPECT_EQ (identify (aside).upToFirstOccurrenceOf (" #", false, false), "link");
            EXPECT_EQ (aside.getNativeLinkedTarget(), target.getFullPathName());
            EXPECT_EQ (identify (file).upToFirstOccurrenceOf (" #", false, false), "file");
            EXPECT_EQ (storedState (file), "new");
            if (c.earlierAsideExists)
            {
                EXPECT_EQ (firstAside.loadFileAsString(), "kept aside by an earlier run");
            }
            EXPECT_EQ (reports.messages, juce::StringArray ("The session file " + file.getFullPathName().quoted() + " is a symbolic link to " + quotedTarget + ", which could not be read. The link was kept as " + aside.getFullPathName().quoted() + ", " + quotedTarget + " is left as it is, and a new session begins."));
        }
        else
        {
            EXPECT_EQ (listing (folder).size(), 1) << listing (folder).joinIntoString ("\n");
            EXPECT_EQ (file.getNativeLinkedTarget(), target.getFullPathName());
            EXPECT_EQ (reports.messages, juce::StringArray ("The session file " + file.getFullPathName().quoted() + " is a symbolic link to " + quotedTarget + ", which could not be read, and the link could not be renamed to " + aside.getFullPathName().quoted() + ". Both are left as they are, and this session will not be saved."));
        }
    }
}

TEST (StandaloneSessionFileTest, ALinkToASessionThatCannotBeWrittenIsSaidOnceAndNothingIsMadeBesideIt)
{
    const test::ScopedTempFolder temp;
    const auto file = temp.get().getChildFile ("config/Sonaplex Pro.settings");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // A read-only file system refuses every write, even root's. It lies in the session's folder:
    // a link leading out of it is never written through.
    const auto readOnly = file.getParentDirectory().getChildFile ("read-only");
    ASSERT_TRUE (readOnly.createDirectory());
    const auto mountPoint = readOnly.getFullPathName().toRawUTF8();
    if (::mount ("tmpfs", mountPoint, "tmpfs", 0, "size=65536") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror (errno);
    const auto target = readOnly.getChildFile ("sonaplex.settings");
    const auto made = target.replaceWithText (earlierSession, false, false, "\n");
    const auto remounted = ::mount ("tmpfs", mountPoint, "tmpfs", MS_REMOUNT | MS_RDONLY, "size=65536") == 0;
    if (made && remounted && makeLink (target.getFullPathName(), file))
    {
        const auto before = listing (readOnly);
        const auto folderBefore = listing (file.getParentDirectory());
        Reports reports;

        {
            StandaloneSessionFile session (file, reports.reporter());
            EXPECT_EQ (session.getValue ("filterState"), "earlier");
            session.setValue ("filterState", "not kept");
            session.setValue ("filterState", "still not kept");
            EXPECT_FALSE (session.saveIfNeeded());
        }

        EXPECT_EQ (listing (readOnly).joinIntoString ("\n"), before.joinIntoString ("\n"));
        EXPECT_EQ (listing (file.getParentDirectory()).joinIntoString ("\n"), folderBefore.joinIntoString ("\n"));
        EXPECT_EQ (reports.messages, juce::StringArray ("The session cannot be saved to " + file.getFullPathName().quoted() + ": it is a symbolic link to " + target.getFullPathName().quoted() + ", which cannot be written (" + juce::String (std::strerror (EROFS)) + "). It is saved again when the program closes; unless the file can be written there by then, the settings of this session are not kept."));
    }
    else
    {
        ADD_FAILURE() << "could not set up the case";
    }
    ::umount2 (mountPoint, MNT_DETACH);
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
    // Names of their own: a cause is told once in a process, and a repeated run reuses the folder.
    const auto blocked = temp.get().getChildFile ("blocked " + juce::Uuid().toString());
    const auto configHome = temp.get().getChildFile ("config " + juce::Uuid().toString());
    const test::ScopedEnvironmentVariable config ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8());

    const struct
    {
        const char* what;
        juce::File file;
        std::function<bool()> block;
        juce::String why;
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
         ": " + blocked.getFullPathName().quoted() + " is a file, not a folder.",
         [&]
         { return blocked.deleteFile(); }},
        // Said as what it is, where it is: not as the deepest folder that could not be made.
        {"a configuration home that is a named pipe",
         configHome.getChildFile ("Vantric/Sonaplex Pro/Sonaplex Pro.settings"),
         [&]
         { return ::mkfifo (configHome.getFullPathName().toRawUTF8(), 0600) == 0; },
         ": " + configHome.getFullPathName().quoted() + " (XDG_CONFIG_HOME) is a named pipe (FIFO), not a folder.",
         [&]
         { return ::unlink (configHome.getFullPathName().toRawUTF8()) == 0; }},
        // Root writes wherever permissions say no; sysfs refuses every new file, even root's.
        {"a folder nothing can be written in",
         juce::File ("/sys/kernel/Sonaplex Pro.settings"),
         []
         { return juce::File ("/sys/kernel").isDirectory() && !juce::File ("/sys/kernel/Sonaplex Pro.settings").exists(); },
         "you have no permission to write into \"/sys/kernel\"; give your user write permission on it",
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
            // The plug-in's state reaches the session only at the close: no change made meanwhile saves it.
            EXPECT_TRUE (reports.messages[0].endsWith (". It is saved again when the program closes; unless the file can be written there by then, the settings of this session are not kept.")) << reports.messages[0];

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
