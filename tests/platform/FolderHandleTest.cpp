#include <TestEnvironment.h>
#include <TreeSnapshot.h>

#include <gtest/gtest.h>
#include <platform/FolderHandle.h>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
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
