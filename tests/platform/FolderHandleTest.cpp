#include <TestEnvironment.h>
#include <TreeSnapshot.h>

#include <gtest/gtest.h>
#include <platform/FolderHandle.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

using sonaplex::platform::FolderHandle;

namespace
{
// A folder of the program's own holding, beside what it made, links of every kind to a folder
// elsewhere, and the folder elsewhere full of things a wrong step would change.
struct LinkedFixture
{
    sonaplex::test::ScopedTempFolder temp;
    juce::File own = temp.get().getChildFile ("own");
    juce::File elsewhere = temp.get().getChildFile ("elsewhere");

    LinkedFixture()
    {
        own.getChildFile ("made/deep/deeper").createDirectory();
        own.getChildFile ("made/deep/deeper/file.txt").replaceWithText ("ours");
        elsewhere.createDirectory();
        sonaplex::test::fillWithKeepsakes (elsewhere);
        link (elsewhere, own.getChildFile ("made/to folder"));
        link (elsewhere.getChildFile ("letter.txt"), own.getChildFile ("made/deep/to file"));
        link (elsewhere.getChildFile ("not there"), own.getChildFile ("made/broken"));
        link (elsewhere, own.getChildFile ("to folder"));
    }

    static void link (const juce::File& target, const juce::File& at)
    {
        EXPECT_EQ (::symlink (target.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()), 0);
    }
};
} // namespace

TEST (FolderHandleTest, ATreeIsDeletedWithItsLinksAndNothingWhereTheyLeadIsTouched)
{
    LinkedFixture f;
    const auto before = sonaplex::test::snapshotTree (f.elsewhere);
    const auto own = FolderHandle::open (f.own);
    ASSERT_TRUE (own.isOpen());

    // The link itself as the tree: only the link goes.
    EXPECT_TRUE (own.removeTree ("to folder"));
    EXPECT_FALSE (f.own.getChildFile ("to folder").isSymbolicLink());
    EXPECT_TRUE (own.removeTree ("made"));

    EXPECT_EQ (own.list(), juce::StringArray());
    EXPECT_EQ (sonaplex::test::snapshotTree (f.elsewhere), before);
    EXPECT_TRUE (own.removeTree ("made")) << "what is gone counts as deleted";
}

TEST (FolderHandleTest, ALinkIsNeverOpenedMadeIntoOrWrittenThrough)
{
    LinkedFixture f;
    const auto before = sonaplex::test::snapshotTree (f.elsewhere);
    const auto own = FolderHandle::open (f.own);
    const auto made = own.openChild ("made");
    ASSERT_TRUE (made.isOpen());

    const auto linked = own.openChild ("to folder");
    EXPECT_FALSE (linked.isOpen());
    EXPECT_TRUE (linked.getError() == ENOTDIR || linked.getError() == ELOOP) << linked.getError();
    EXPECT_EQ (own.kindOf ("to folder"), FolderHandle::Kind::link);
    EXPECT_EQ (made.kindOf ("deep"), FolderHandle::Kind::folder);
    EXPECT_EQ (made.kindOf ("nothing"), FolderHandle::Kind::missing);

    EXPECT_EQ (made.makeFolder ("broken"), EEXIST);
    EXPECT_EQ (made.openFile ("broken", O_WRONLY | O_CREAT, 0644), -1);
    EXPECT_EQ (made.openChild ("deep").openFile ("to file", O_WRONLY | O_TRUNC), -1);
    EXPECT_EQ (errno, ELOOP);
    EXPECT_EQ (made.removeEmptyFolder ("to folder"), ENOTDIR);

    // Names are single entries: a path would be walked through the links on its way.
    for (const auto* name : {"to folder/letter.txt", "..", ".", "", "deep/../to folder"})
    {
        EXPECT_FALSE (own.removeTree (name)) << name;
        EXPECT_EQ (own.makeFolder (name), EINVAL) << name;
        EXPECT_FALSE (own.openChild (name).isOpen()) << name;
        EXPECT_EQ (own.removeFile (name), EINVAL) << name;
    }

    // Renamed, a link moves as itself.
    EXPECT_EQ (own.rename ("to folder", made, "moved link", RENAME_NOREPLACE), 0);
    EXPECT_EQ (made.kindOf ("moved link"), FolderHandle::Kind::link);
    EXPECT_EQ (made.rename ("moved link", made, "deep", RENAME_NOREPLACE), EEXIST);

    EXPECT_EQ (sonaplex::test::snapshotTree (f.elsewhere), before);
}

TEST (FolderHandleTest, AFolderReplacedByALinkAfterItWasOpenedIsStillTheFolderThatWasOpened)
{
    LinkedFixture f;
    const auto before = sonaplex::test::snapshotTree (f.elsewhere);
    const auto made = FolderHandle::open (f.own.getChildFile ("made"));
    ASSERT_TRUE (made.isOpen());

    ASSERT_TRUE (f.own.getChildFile ("made").moveFileTo (f.own.getChildFile ("moved away")));
    LinkedFixture::link (f.elsewhere, f.own.getChildFile ("made"));

    EXPECT_TRUE (made.removeTree ("deep"));
    EXPECT_TRUE (f.own.getChildFile ("moved away").isDirectory());
    EXPECT_FALSE (f.own.getChildFile ("moved away/deep").exists());
    EXPECT_EQ (sonaplex::test::snapshotTree (f.elsewhere), before);
}

namespace
{
// What the test runs under: "rename" when the file system is made to lack RENAME_NOREPLACE
// (strace answers renameat2 with EINVAL), "rename,link" when it lacks hard links too.
juce::String injectedLacks()
{
    return juce::SystemStats::getEnvironmentVariable ("SONAPLEX_FILE_SYSTEM_LACKS", {});
}

// Whether the lacks the test was told of are there: a fallback test that ran the ordinary path
// would prove nothing.
void expectTheLacksToldOf (const juce::File& scratch)
{
    const auto from = scratch.getChildFile ("probe");
    const auto to = scratch.getChildFile ("probe moved");
    ASSERT_TRUE (from.replaceWithText ("probe"));
    if (injectedLacks().contains ("rename"))
    {
        errno = 0;
        EXPECT_EQ (::renameat2 (AT_FDCWD, from.getFullPathName().toRawUTF8(), AT_FDCWD, to.getFullPathName().toRawUTF8(), RENAME_NOREPLACE), -1);
        EXPECT_EQ (errno, EINVAL);
    }
    if (injectedLacks().contains ("link"))
    {
        errno = 0;
        EXPECT_EQ (::linkat (AT_FDCWD, from.getFullPathName().toRawUTF8(), AT_FDCWD, to.getFullPathName().toRawUTF8(), 0), -1);
        EXPECT_EQ (errno, EPERM);
    }
    from.deleteFile();
    to.deleteFile();
}

enum class Kind
{
    missing,
    file,
    emptyFolder,
    fullFolder,
    linkToFile,
    brokenLink
};

const char* nameOf (Kind kind)
{
    switch (kind)
    {
        case Kind::missing:
            return "nothing";
        case Kind::file:
            return "a file";
        case Kind::emptyFolder:
            return "an empty folder";
        case Kind::fullFolder:
            return "a folder holding a file";
        case Kind::linkToFile:
            return "a link to a file";
        case Kind::brokenLink:
            return "a broken link";
    }
    return "";
}

// What stands at the entry, to the byte and inode: a link's target, a file's, a folder's tree.
juce::String describe (const juce::File& at)
{
    struct stat info
    {
    };
    if (::lstat (at.getFullPathName().toRawUTF8(), &info) != 0)
        return "nothing";
    const auto inode = " inode " + juce::String ((juce::int64) info.st_ino);
    if (S_ISLNK (info.st_mode))
        return "link to " + at.getNativeLinkedTarget() + inode;
    if (S_ISDIR (info.st_mode))
        return "folder" + inode + "\n" + sonaplex::test::snapshotTree (at);
    return "file " + at.loadFileAsString() + inode;
}

juce::String inodeOf (const juce::String& description)
{
    return description.fromFirstOccurrenceOf (" inode ", false, false).upToFirstOccurrenceOf ("\n", false, false);
}

juce::String inodeOf (const juce::File& at)
{
    return inodeOf (describe (at));
}

void make (Kind kind, const juce::File& at, const juce::String& text)
{
    switch (kind)
    {
        case Kind::missing:
            break;
        case Kind::file:
            ASSERT_TRUE (at.replaceWithText (text));
            break;
        case Kind::emptyFolder:
            ASSERT_TRUE (at.createDirectory());
            break;
        case Kind::fullFolder:
            ASSERT_TRUE (at.createDirectory());
            ASSERT_TRUE (at.getChildFile ("inside").replaceWithText (text));
            break;
        case Kind::linkToFile:
            ASSERT_TRUE (at.getSiblingFile (at.getFileName() + " target").replaceWithText (text));
            ASSERT_EQ (::symlink ((at.getFileName() + " target").toRawUTF8(), at.getFullPathName().toRawUTF8()), 0);
            break;
        case Kind::brokenLink:
            ASSERT_EQ (::symlink ("nowhere", at.getFullPathName().toRawUTF8()), 0);
            break;
    }
}
} // namespace

// Every kind of entry moved onto every kind of entry: it moves only where nothing stands, and
// what stands there (a link, an empty folder too) stays as it was, the source too. Run as it is,
// and under strace on a file system made to lack the exclusive rename, or hard links as well.
TEST (FolderHandleTest, MovesWithoutReplacingOnlyWhereNothingStands)
{
    const sonaplex::test::ScopedTempFolder temp;
    expectTheLacksToldOf (temp.get());
    const auto sourceKinds = {Kind::file, Kind::fullFolder, Kind::emptyFolder, Kind::linkToFile};
    const auto targetKinds = {Kind::missing, Kind::file, Kind::emptyFolder, Kind::fullFolder, Kind::linkToFile, Kind::brokenLink};

    for (const auto sourceKind : sourceKinds)
    {
        for (const auto targetKind : targetKinds)
        {
            SCOPED_TRACE (juce::String (nameOf (sourceKind)) + " onto " + nameOf (targetKind) + ", lacking: " + injectedLacks());
            const auto room = temp.get().getChildFile ("room");
            room.deleteRecursively();
            ASSERT_TRUE (room.getChildFile ("to").createDirectory());
            const auto source = room.getChildFile ("source");
            const auto target = room.getChildFile ("to/target");
            make (sourceKind, source, "moved");
            make (targetKind, target, "kept");
            const auto sourceBefore = describe (source);
            const auto targetBefore = describe (target);

            const auto from = FolderHandle::open (room);
            const auto to = FolderHandle::open (room.getChildFile ("to"));
            const auto code = from.moveWithoutReplacing ("source", to, "target");

            if (targetKind == Kind::missing)
            {
                EXPECT_EQ (code, 0);
                EXPECT_FALSE (source.exists() || source.isSymbolicLink());
                const auto expected = juce::String (sourceKind == Kind::linkToFile ? "link to source target" : (sourceKind == Kind::file ? "file moved" : "folder"));
                EXPECT_TRUE (describe (target).startsWith (expected)) << describe (target);
                EXPECT_EQ (inodeOf (target), inodeOf (sourceBefore));
            }
            else
            {
                EXPECT_EQ (code, EEXIST);
                EXPECT_EQ (describe (source), sourceBefore);
                EXPECT_EQ (describe (target), targetBefore);
            }
            EXPECT_EQ (room.findChildFiles (juce::File::findFilesAndDirectories, true, ".*").size(), 0) << "a placeholder left";
        }
    }
}

// A file made whole beside its place takes the name only where nothing stands; nothing of the
// making is left behind either way.
TEST (FolderHandleTest, MakesAFileWithoutReplacingOnlyWhereNothingStands)
{
    const sonaplex::test::ScopedTempFolder temp;
    expectTheLacksToldOf (temp.get());

    for (const auto targetKind : {Kind::missing, Kind::file, Kind::emptyFolder, Kind::fullFolder, Kind::linkToFile, Kind::brokenLink})
    {
        SCOPED_TRACE (juce::String ("onto ") + nameOf (targetKind) + ", lacking: " + injectedLacks());
        const auto room = temp.get().getChildFile ("room");
        room.deleteRecursively();
        ASSERT_TRUE (room.createDirectory());
        const auto target = room.getChildFile ("target");
        make (targetKind, target, "kept");
        const auto before = describe (target);

        const auto folder = FolderHandle::open (room);
        const auto code = folder.makeFileWithoutReplacing ("target", [] (int fd)
                                                           { return ::write (fd, "made", 4) == 4; });

        if (targetKind == Kind::missing)
        {
            EXPECT_EQ (code, 0);
            EXPECT_EQ (target.loadFileAsString(), "made");
        }
        else
        {
            EXPECT_EQ (code, EEXIST);
            EXPECT_EQ (describe (target), before);
        }
        const auto hidden = room.findChildFiles (juce::File::findFilesAndDirectories, false, ".*");
        EXPECT_EQ (hidden.size(), 0) << hidden.getFirst().getFullPathName();
    }

    // A making that fails leaves nothing.
    const auto room = temp.get().getChildFile ("failed");
    ASSERT_TRUE (room.createDirectory());
    EXPECT_NE (FolderHandle::open (room).makeFileWithoutReplacing ("target", [] (int)
                                                                   { return false; }),
               0);
    EXPECT_EQ (room.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
