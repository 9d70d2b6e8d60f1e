/*
 * Pins down where libraries and the thumbnail list live on disk, which names pass as library
 * names, what a recursive delete may touch and how thumbnail entries are written. The first three
 * tests work on path values alone, so /libraries need not exist. The other three build real trees
 * below a ScopedTempFolder. Where links are involved they place data outside the permitted folder
 * and compare snapshotTree results from before and after, so a stray write or delete shows up even
 * when the call reports the expected result.
 */
#include "TestEnvironment.h"

#include <TreeSnapshot.h>
#include <corpusmaker/engine/CustomThumbnailList.h>
#include <corpusmaker/engine/LibraryFolders.h>
#include <corpusmaker/engine/LibraryLayout.h>
#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

using corpusmaker::LibraryLayout;

TEST (LibraryLayoutTest, RootLiesUnderTheCommonDataFolder)
{
    // The expected paths come from the environment at run time, so XDG_DATA_HOME must hold an
    // absolute path before this test runs.
    const juce::File dataHome (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}));
    EXPECT_EQ (corpusmaker::getLibrariesFolder(), dataHome.getChildFile ("Vantric/Sonaplex/Library/Sonaplex Libraries"));
    EXPECT_EQ (corpusmaker::getCustomThumbnailListFile(),
               dataHome.getChildFile ("Vantric/Sonaplex/Library/Thumbnails/Custom/CustomThumbnailPathList.txt"));
}

TEST (LibraryLayoutTest, FilesOfALibraryAreNamedByRateAndBlockSize)
{
    const juce::File root ("/libraries");
    const LibraryLayout layout (root, "My Lib");
    // The rate is passed as text and appears twice, as folder and in the file name: "44100" gives
    // 44100/Clustered_44100_256.db. The working database has no Clustering level above its rate
    // folder.
    EXPECT_EQ (layout.getLibraryDatabase ("44100").getFullPathName(), "/libraries/My Lib/Clustering/44100/Clustered_44100_256.db");
    EXPECT_EQ (layout.getWorkingDatabase ("96000").getFullPathName(), "/libraries/My Lib/96000/Z_96000_256.db");
    EXPECT_EQ (layout.getNewSamplesPathFile().getFullPathName(), "/libraries/My Lib/NewSamplesPath.txt");
}

TEST (LibraryLayoutTest, OnlyPlainFolderNamesAreLibraryNames)
{
    // Separators and dot names would make a child path resolve to some other folder than a direct
    // child of the root. The backslash is refused too, although POSIX allows it in a file name.
    const std::pair<const char*, bool> cases[] = {
        {"Drums", true},
        {"my lib_2", true},
        {"Caf\xc3\xa9", true},
        {"", false},
        {"   ", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"../escape", false},
        {"a\\b", false},
        {"/abs", false},
    };
    for (const auto& [name, valid] : cases)
    {
        // juce::String expects plain ASCII from a bare char pointer, so the accented name has to
        // be marked as UTF-8.
        const auto text = juce::String (juce::CharPointer_UTF8 (name));
        EXPECT_EQ (LibraryLayout (juce::File ("/libraries"), text).hasValidName(), valid) << name;
    }
}

TEST (LibraryLayoutTest, RecursiveDeleteOnlyTakesDirectChildrenAndNeverFollowsLinks)
{
    const sonaplex::test::ScopedTempFolder temp;
    const auto root = temp.get().getChildFile ("root");
    const auto library = root.getChildFile ("Lib");
    ASSERT_TRUE (library.getChildFile ("44100").createDirectory());
    const auto outside = temp.get().getChildFile ("precious");
    ASSERT_TRUE (outside.getChildFile ("keep.txt").create());

    // Refused in turn: a folder beside the root, the root itself, a grandchild, and a root that is
    // an empty File.
    EXPECT_FALSE (LibraryLayout::deleteChildRecursively (root, outside));
    EXPECT_FALSE (LibraryLayout::deleteChildRecursively (root, root));
    EXPECT_FALSE (LibraryLayout::deleteChildRecursively (root, library.getChildFile ("44100")));
    EXPECT_FALSE (LibraryLayout::deleteChildRecursively (juce::File(), library));
    EXPECT_TRUE (outside.getChildFile ("keep.txt").existsAsFile());

    const auto link = root.getChildFile ("Linked");
    ASSERT_TRUE (outside.createSymbolicLink (link, true));
    // The link's own path is a direct child of root, so the delete succeeds although the target
    // lies outside; the target's content must survive.
    EXPECT_TRUE (LibraryLayout::deleteChildRecursively (root, link));
    EXPECT_TRUE (outside.getChildFile ("keep.txt").existsAsFile());

    // Links deep inside the tree go as themselves.
    ASSERT_TRUE (outside.createSymbolicLink (library.getChildFile ("44100/to folder"), true));
    ASSERT_TRUE (outside.getChildFile ("keep.txt").createSymbolicLink (library.getChildFile ("to file"), true));
    const auto before = sonaplex::test::snapshotTree (outside);
    EXPECT_TRUE (LibraryLayout::deleteChildRecursively (root, library));
    EXPECT_FALSE (library.exists());
    EXPECT_EQ (sonaplex::test::snapshotTree (outside), before);
    // A missing child counts as success, so a delete can be repeated.
    EXPECT_TRUE (LibraryLayout::deleteChildRecursively (root, library)); // already gone
}

TEST (LibraryLayoutTest, ThumbnailEntriesAreAppendedAsPathBlankName)
{
    const sonaplex::test::ScopedTempFolder temp;
    const auto listFile = temp.get().getChildFile ("Thumbnails/Custom/CustomThumbnailPathList.txt");
    const corpusmaker::CustomThumbnailList list (listFile);

    // Nothing here creates Thumbnails/Custom, so the first append has to. Each path is written
    // after a line break and each name after a blank, so the two calls must alternate, path first.
    // The file therefore starts with \r\n and ends without one.
    ASSERT_TRUE (list.appendImagePath (juce::File ("/images/drums.png")));
    ASSERT_TRUE (list.appendLibraryName ("Drums"));
    ASSERT_TRUE (list.appendImagePath (juce::File ("/images/pads.png")));
    ASSERT_TRUE (list.appendLibraryName ("Pads Two"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (listFile.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), "\r\n/images/drums.png Drums\r\n/images/pads.png Pads Two");
}

TEST (LibraryLayoutTest, AThumbnailListThatIsALinkLeadingOutOfItsFolderIsNeverWrittenAndOneInsideIs)
{
    const sonaplex::test::ScopedTempFolder temp;
    const auto elsewhere = temp.get().getChildFile ("elsewhere");
    sonaplex::test::fillWithKeepsakes (elsewhere);
    // symlink accepts a target that does not exist, which the broken link case relies on.
    const auto link = [] (const juce::File& target, const juce::File& at)
    { return ::symlink (target.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0; };

    const struct
    {
        const char* what;
        std::function<bool (const juce::File& folder)> arrange; // in the case's Thumbnails/Custom
        const char* listed;                                     // where the entry is found, below the case's folder; empty: refused
    } cases[] = {
        {"a link to a file elsewhere", [&] (const juce::File& folder)
         { return folder.createDirectory().wasOk() && link (elsewhere.getChildFile ("letter.txt"), folder.getChildFile ("CustomThumbnailPathList.txt")); },
         ""},
        {"a broken link to elsewhere", [&] (const juce::File& folder)
         { return folder.createDirectory().wasOk() && link (elsewhere.getChildFile ("list.txt"), folder.getChildFile ("CustomThumbnailPathList.txt")); },
         ""},
        {"a link to a file in its folder", [&] (const juce::File& folder)
         { return folder.createDirectory().wasOk() && folder.getChildFile ("kept list.txt").replaceWithText ("")
                  && link (folder.getChildFile ("kept list.txt"), folder.getChildFile ("CustomThumbnailPathList.txt")); },
         "Thumbnails/Custom/kept list.txt"},
        {"its folder kept elsewhere by the user, through a link", [&] (const juce::File& folder)
         { return folder.getSiblingFile ("Chosen").createDirectory().wasOk() && link (folder.getSiblingFile ("Chosen"), folder); },
         "Thumbnails/Chosen/CustomThumbnailPathList.txt"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The previous round created its base folder, so each case gets a fresh one: case, then
        // case2 and so on.
        const auto base = temp.get().getChildFile ("cases").getNonexistentChildFile ("case", {}, false);
        const auto folder = base.getChildFile ("Thumbnails/Custom");
        // Stops at Thumbnails because the last case puts a link where Custom would be, and symlink
        // fails if that path already exists.
        ASSERT_TRUE (folder.getParentDirectory().createDirectory());
        ASSERT_TRUE (c.arrange (folder));
        const auto before = sonaplex::test::snapshotTree (elsewhere);
        const corpusmaker::CustomThumbnailList list (folder.getChildFile ("CustomThumbnailPathList.txt"));

        // A refused path skips the name, so the error checked below comes from the first append.
        const auto appended = list.appendImagePath (juce::File ("/images/drums.png")) && list.appendLibraryName ("Drums");

        EXPECT_EQ (appended, juce::String (c.listed).isNotEmpty()) << list.getError();
        EXPECT_EQ (sonaplex::test::snapshotTree (elsewhere), before);
        if (appended)
        {
            // Reads the link's target directly, which proves the entry landed there and did not
            // replace the link with a new file.
            EXPECT_EQ (base.getChildFile (c.listed).loadFileAsString(), "\r\n/images/drums.png Drums");
        }
        else
        {
            EXPECT_TRUE (list.getError().contains ("is a link leading out of")) << list.getError();
        }
    }
}
