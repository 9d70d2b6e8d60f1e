#include "TestAudio.h"
#include "TestEnvironment.h"
#include "TreeSnapshot.h"

#include <corpusmaker/engine/BuildMessages.h>
#include <corpusmaker/engine/CheckedFileWrite.h>
#include <corpusmaker/engine/DBManager.h>
#include <corpusmaker/engine/LibraryStaging.h>
#include <gtest/gtest.h>

#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using corpusmaker::CheckedFileWrite;
using corpusmaker::test::querySqlite;

namespace
{
// A small file system of its own, so that "full" is real and nothing else on the machine fills up.
class SmallDisk
{
public:
    SmallDisk (const juce::File& mountPoint, juce::int64 bytes)
        : folder (mountPoint)
    {
        folder.createDirectory();
        const auto options = "size=" + juce::String (bytes);
        mounted = ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.toRawUTF8()) == 0;
    }

    ~SmallDisk()
    {
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    bool isMounted() const noexcept { return mounted; }

    juce::int64 freeBytes() const
    {
        struct statvfs info
        {
        };
        ::statvfs (folder.getFullPathName().toRawUTF8(), &info);
        return static_cast<juce::int64> (info.f_bavail) * static_cast<juce::int64> (info.f_frsize);
    }

    // Takes space until only bytesLeft are free.
    bool fillUpTo (juce::int64 bytesLeft)
    {
        juce::FileOutputStream out (folder.getChildFile ("filler"));
        const std::vector<char> zeros (1 << 16, 0);
        auto toWrite = freeBytes() - bytesLeft;
        while (toWrite > 0 && out.openedOk())
        {
            const auto chunk = std::min<juce::int64> (toWrite, static_cast<juce::int64> (zeros.size()));
            if (!out.write (zeros.data(), static_cast<size_t> (chunk)))
                return false;
            toWrite -= chunk;
        }
        out.flush();
        return out.getStatus().wasOk();
    }

    void emptyFiller() { folder.getChildFile ("filler").deleteFile(); }

    const juce::File folder;

private:
    bool mounted = false;
};

juce::String libraryContent (const juce::File& library)
{
    const auto db = library.getChildFile ("Clustering/48000/Clustered_48000_256.db");
    if (!db.existsAsFile())
        return {};
    return querySqlite (db, "select group_concat(name) from (select name from sqlite_master order by name);") + "\n"
           + querySqlite (db, "select group_concat(filename || ':' || hashcode) from hashcodeTOfilename;") + "\n"
           + querySqlite (db, "select count(*), sum(y) from AllTablesSC;") + "\n"
           + querySqlite (db, "pragma integrity_check;");
}
} // namespace

TEST (CheckedFileWriteTest, AShortCopyIsAFullDiskNotAWholeFile)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto source = temp.get().getChildFile ("source.db");
    ASSERT_TRUE (source.replaceWithText (juce::String::repeatedString ("0123456789", 100000)));

    // /dev/full takes nothing: every write reports no space.
    const auto full = CheckedFileWrite::copyFile (source, juce::File ("/dev/full"));
    EXPECT_FALSE (full.ok);
    EXPECT_TRUE (full.diskFull);
    EXPECT_TRUE (full.error.contains ("No space left on device")) << full.error;

    const auto copy = temp.get().getChildFile ("copy.db");
    EXPECT_TRUE (CheckedFileWrite::copyFile (source, copy).ok);
    EXPECT_EQ (corpusmaker::test::md5sumOf (copy), corpusmaker::test::md5sumOf (source));

    const auto fifo = temp.get().getChildFile ("fifo.txt");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    const auto refused = CheckedFileWrite::appendText (fifo, "x"); // would wait for a reader
    EXPECT_FALSE (refused.ok);
    EXPECT_FALSE (refused.diskFull);
}

TEST (CheckedFileWriteTest, ADiskThatFillsAtAnyStageOfABuildSaysSoAndKeepsTheOldLibrary)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto media = temp.get().getChildFile ("media");
    media.createDirectory();
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE (corpusmaker::test::writeMonoWav (media.getChildFile ("sound " + juce::String (i) + ".wav"), corpusmaker::test::noise (44100 * 6, static_cast<uint64_t> (60 + i)), 44100));
    const auto smallMedia = temp.get().getChildFile ("small media");
    smallMedia.createDirectory();
    ASSERT_TRUE (corpusmaker::test::writeMonoWav (smallMedia.getChildFile ("old.wav"), corpusmaker::test::noise (44100 * 2, 70), 44100));

    // How large this build's working database grows (it keeps the file table; the block rows wait
    // in memory for the library database): the same seed gives the same files.
    corpusmaker::DBManager probe (temp.get().getChildFile ("probe"));
    probe.setLibraryName ("Kept");
    probe.setIdSeed (7);
    probe.countUsableFiles (media);
    ASSERT_EQ (probe.analyseFolder (media.getFullPathName(), 48000), corpusmaker::DBManager::PassResult::completed);
    const auto working = probe.getLayout().getWorkingDatabase ("48000").getSize();
    ASSERT_GT (working, 0);
    ASSERT_TRUE (probe.buildClusteredDatabase ("48000"));
    const auto library = probe.getLayout().getLibraryDatabase ("48000").getSize();
    ASSERT_GT (library, 100000);

    SmallDisk disk (temp.get().getChildFile ("disk"), (((working + library) * 5) / (1 << 20) + 2) << 20);
    if (!disk.isMounted())
        GTEST_SKIP() << "this machine lets no test mount a tmpfs";
    const auto root = disk.folder.getChildFile ("libraries");

    const auto run = [&] (const juce::File& folder)
    {
        return corpusmaker::test::runCorpusBuild ({"--folder", folder.getFullPathName(), "--name", "Kept", "--rates", "48000", "--root", root.getFullPathName(), "--seed", "7"});
    };
    ASSERT_EQ (run (smallMedia).exitCode, 0);
    const auto before = libraryContent (root.getChildFile ("Kept"));
    ASSERT_TRUE (before.endsWith ("\nok")) << before;

    struct Case
    {
        const char* stage;
        juce::int64 freeBytes;
        const char* detail; // part of what the builder says failed
    };
    const Case cases[] = {
        {"no room at all", 0, "NewSamplesPath.txt"},
        {"working database", working / 2, "Z_48000_256.db: database or disk is full"},
        {"library database", working + library / 4, "Clustered_48000_256.db: database or disk is full"},
        {"last table of the library database", working + library * 3 / 4, "Clustered_48000_256.db: database or disk is full"},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (disk.fillUpTo (c.freeBytes)) << c.stage;
        const auto freeBefore = disk.freeBytes();
        const auto result = run (media);
        EXPECT_EQ (result.exitCode, 1) << c.stage << result.output;
        EXPECT_TRUE (result.output.contains (juce::String (corpusmaker::BuildMessages::diskFullWhileWriting) + "Kept")) << c.stage << result.output;
        EXPECT_TRUE (result.output.contains (c.detail)) << c.stage << result.output;
        EXPECT_TRUE (result.output.contains ("outcome: failed")) << c.stage << result.output;
        // The folder was counted before the disk ran out in every stage but the first.
        EXPECT_EQ (result.output.contains ("usable: 6,"), c.freeBytes > 0) << c.stage << result.output;

        EXPECT_EQ (libraryContent (root.getChildFile ("Kept")), before) << c.stage;
        EXPECT_FALSE (corpusmaker::LibraryStaging::stagingRootFor (root).exists()) << c.stage;
        EXPECT_EQ (disk.freeBytes(), freeBefore) << c.stage << ": the failed build left files behind";
        disk.emptyFiller();
    }

    // With the room back the same build goes through.
    EXPECT_EQ (run (media).exitCode, 0);
    EXPECT_TRUE (libraryContent (root.getChildFile ("Kept")).contains ("sound 5.wav"));
}

TEST (CheckedFileWriteTest, ALinkLeadingOutOfItsFolderIsNeverWrittenThroughAndOneInsideIsWrittenInPlace)
{
    const sonaplex::test::ScopedTempFolder temp;
    const auto folder = temp.get().getChildFile ("Thumbnails/Custom");
    const auto elsewhere = temp.get().getChildFile ("elsewhere");
    const auto file = folder.getChildFile ("CustomThumbnailPathList.txt");
    const auto outside = elsewhere.getChildFile ("list.txt");
    const auto inside = folder.getChildFile ("lists/list.txt");

    using Write = std::function<CheckedFileWrite::Outcome()>;
    const Write append = [&]
    { return CheckedFileWrite::appendText (file, " Drums"); };
    const Write replace = [&]
    { return CheckedFileWrite::replaceWithText (file, " Drums"); };
    const Write copy = [&]
    {
        const auto source = temp.get().getChildFile ("source.txt");
        return source.replaceWithText (" Drums") ? CheckedFileWrite::copyFile (source, file) : CheckedFileWrite::Outcome{false};
    };

    enum class Leads
    {
        nowhere,
        outOfTheFolder,
        intoTheFolder
    };
    const struct
    {
        const char* what;
        Leads leads;
        Write write;
        bool ok;
        // What the list's place holds afterwards: the link, or a file of the writer's own.
        bool staysALink;
        // What the file the link leads to holds afterwards; empty: nothing is there.
        const char* targetHolds;
        // Part of the refusal's words.
        juce::String refusal;
    } cases[] = {
        {"append through a broken link", Leads::nowhere, append, false, true, "", "broken symbolic link to " + outside.getFullPathName()},
        {"replace through a broken link", Leads::nowhere, replace, false, true, "", "broken symbolic link to " + outside.getFullPathName()},
        {"copy through a broken link", Leads::nowhere, copy, false, true, "", "broken symbolic link to " + outside.getFullPathName()},
        {"append through a link leading out", Leads::outOfTheFolder, append, false, true, "\r\n/images/a.png", "it is a symbolic link to " + outside.getFullPathName() + ", outside its folder " + folder.getFullPathName() + ", and nothing is written where it leads"},
        {"replace through a link leading out", Leads::outOfTheFolder, replace, true, false, "\r\n/images/a.png", {}},
        {"copy through a link leading out", Leads::outOfTheFolder, copy, true, false, "\r\n/images/a.png", {}},
        {"append through a link inside the folder", Leads::intoTheFolder, append, true, true, "\r\n/images/a.png Drums", {}},
        {"replace through a link inside the folder", Leads::intoTheFolder, replace, true, true, " Drums", {}},
        {"copy through a link inside the folder", Leads::intoTheFolder, copy, true, true, " Drums", {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (folder.deleteRecursively() && elsewhere.deleteRecursively());
        ASSERT_TRUE (folder.createDirectory() && elsewhere.createDirectory());
        sonaplex::test::fillWithKeepsakes (elsewhere);
        const auto target = c.leads == Leads::intoTheFolder ? inside : outside;
        if (c.leads != Leads::nowhere)
        {
            ASSERT_TRUE (target.getParentDirectory().createDirectory());
            ASSERT_TRUE (target.replaceWithText ("\r\n/images/a.png"));
        }
        const auto inode = target.getFileIdentifier();
        const auto linkText = c.leads == Leads::intoTheFolder ? juce::String ("lists/list.txt") : outside.getFullPathName();
        ASSERT_EQ (::symlink (linkText.toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
        const auto elsewhereBefore = sonaplex::test::snapshotTree (elsewhere);

        const auto outcome = c.write();

        EXPECT_EQ (outcome.ok, c.ok) << outcome.error;
        EXPECT_EQ (file.isSymbolicLink(), c.staysALink);
        EXPECT_EQ (target.existsAsFile() ? target.loadFileAsString() : juce::String(), c.targetHolds);
        EXPECT_EQ (target.getFileIdentifier(), inode) << "written in place, not replaced";
        if (c.leads != Leads::intoTheFolder)
        {
            // Byte for byte as it was: nothing written, made, renamed or replaced there.
            EXPECT_EQ (sonaplex::test::snapshotTree (elsewhere), elsewhereBefore);
        }
        if (!c.staysALink)
        {
            // What was written is in the folder, in a file of the writer's own, and nothing else
            // is left there (hidden files counted).
            EXPECT_EQ (file.loadFileAsString(), " Drums");
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        }
        if (c.refusal.isNotEmpty())
        {
            EXPECT_TRUE (outcome.error.contains (c.refusal)) << outcome.error;
        }
    }
}

TEST (CheckedFileWriteTest, AFolderThatCannotBeMadeNamesWhatStandsInItsWay)
{
    const sonaplex::test::ScopedTempFolder temp;
    const auto config = temp.get().getChildFile ("config");
    ASSERT_EQ (::mkfifo (config.getFullPathName().toRawUTF8(), 0600), 0);

    const auto made = CheckedFileWrite::createFolder (config.getChildFile ("Vantric/Corpusmaker"));

    EXPECT_FALSE (made.ok);
    EXPECT_TRUE (made.notAFolder);
    EXPECT_EQ (made.error, config.getFullPathName() + " is a named pipe (FIFO), not a folder");
}
