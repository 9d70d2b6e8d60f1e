/*
 * Checks the in-memory index of library databases: which sound files a database lists, in what
 * order, with what end positions and stored locations, and when a load reads the database again.
 * Each test loads full database paths through loadFileList and then looks at the current list, the
 * current index and the number of lists held. The expected values come from a direct SQL query,
 * from hand-written rows or from libraries built for the test, so the index is measured against
 * sources other than itself.
 */
#include "AudioTestLibraries.h"
#include "TestEnvironment.h"

#include <CommonSource/Audio/Library/ClusteringSearch.h>
#include <CommonSource/Audio/Library/LibraryFileIndex.h>
#include <Source/Constants/LibraryFolders.h>
#include <corpusmaker/engine/LibraryBuilder.h>
#include <gtest/gtest.h>

using sonaplex::audio::LibraryFileIndex;
using namespace sonaplex::audio::test;

TEST (LibraryFileIndexTest, ListsFilesWithLengthsInFileListOrderAndQueriesEachPathOnce)
{
    const auto& library = getRealLibrary();
    const auto path = library.database.getFullPathName();
    LibraryFileIndex index;
    EXPECT_EQ (index.getCurrentList(), nullptr);
    ASSERT_TRUE (index.loadFileList (path)) << index.getLastError();
    ASSERT_NE (index.getCurrentList(), nullptr);

    // The expected text is built outside the index: a file ends 256 after its highest ID, the
    // silence entry 1111111 is left out, and the order ignores letter case. The trim drops the
    // trailing line break, which the joined list below does not have.
    const auto expected = runSqlite (library.database,
                                     "SELECT h.filename, MAX(a.ID) + 256 FROM hashcodeTOfilename h JOIN AllTablesSC a ON a.name = h.hashcodeInt"
                                     " WHERE h.hashcodeInt != 1111111 GROUP BY h.hashcodeInt ORDER BY LOWER(h.filename);")
                              .output.trim();
    juce::StringArray actual;
    for (int i = 0; i < index.getCurrentList()->names.size(); ++i)
        actual.add (index.getCurrentList()->names[i] + "|" + juce::String (index.getCurrentList()->ends[static_cast<size_t> (i)]));
    EXPECT_EQ (actual.joinIntoString ("\n"), expected);
    EXPECT_EQ (actual.size(), 3);
    EXPECT_FALSE (actual.joinIntoString (" ").contains ("silence"));

    // The same order as the reader's sound ids.
    sonaplex::audio::ClusteringSearch search;
    std::map<int, juce::String> idToPath;
    search.checkAudioFiles (path, idToPath);
    // Position i in the reader's sound ids must be position i in the index, since a number taken
    // from one is used to look up a name in the other.
    for (size_t i = 0; i < search.getSoundIds().size(); ++i)
        EXPECT_EQ (juce::File (idToPath[search.getSoundIds()[i]]).getFileName(), index.getCurrentList()->names[static_cast<int> (i)]);

    // A second load of the path does not query: it works with the database gone.
    sonaplex::test::ScopedTempFolder temp;
    const auto copy = temp.get().getChildFile ("Copy/Clustering/44100/Clustered_44100_256.db");
    copy.getParentDirectory().createDirectory();
    ASSERT_TRUE (library.database.copyFileTo (copy));
    ASSERT_TRUE (index.loadFileList (copy.getFullPathName()));
    // Lists keep the order of first loading: the real library stays at 0 and the copy is appended
    // at 1. Loading a known path again only moves the current index.
    EXPECT_EQ (index.getCurrentIndex(), 1);
    ASSERT_TRUE (copy.deleteFile());
    EXPECT_TRUE (index.loadFileList (copy.getFullPathName()));
    EXPECT_EQ (index.getCurrentIndex(), 1);
    EXPECT_TRUE (index.loadFileList (path));
    EXPECT_EQ (index.getCurrentIndex(), 0);
    EXPECT_EQ (index.getLists().size(), 2u);

    // Letter case makes another path; a path that cannot be read changes nothing and creates nothing.
    EXPECT_FALSE (index.loadFileList (copy.getFullPathName().toUpperCase()));
    // SQLite can create a missing file when it opens one, so a failed load is also checked for
    // leaving no new file behind.
    EXPECT_FALSE (juce::File (copy.getFullPathName().toUpperCase()).exists());
    EXPECT_EQ (index.getCurrentIndex(), 0);
    EXPECT_EQ (index.getLists().size(), 2u);
    EXPECT_TRUE (index.getLastError().isNotEmpty());
}

TEST (LibraryFileIndexTest, TwoPathsDifferingInCaseAreTwoLibraries)
{
    sonaplex::test::ScopedTempFolder temp;
    // a.wav has its one row at ID 0 and so ends at 0 + 256 = 256; B.wav has rows at 0 and 512 and
    // ends at 512 + 256 = 768. A plain byte comparison would put B.wav first.
    const auto rows = "INSERT INTO hashcodeTOfilename VALUES (2000001, 'h', 'B.wav', ''), (2000002, 'h', 'a.wav', ''), (1111111, '1', 'silence', '');"
                      "INSERT INTO AllTablesSC VALUES (0,1111111,0,0,0,'',0,-1,0,0),(0,2000001,0.5,100,0.2,'',0,-1,0,0),(512,2000001,0.5,100,0.2,'',0,-1,0,0),(0,2000002,0.5,100,0.2,'',0,-1,0,0);";
    const auto lower = makeDatabase (temp.get().getChildFile ("lib"), rows);
    const auto upper = makeDatabase (temp.get().getChildFile ("LIB"), rows);
    // This needs a file system that tells letter case apart; elsewhere both names would be one
    // folder.
    ASSERT_TRUE (lower.existsAsFile() && upper.existsAsFile());

    LibraryFileIndex index;
    ASSERT_TRUE (index.loadFileList (lower.getFullPathName()));
    ASSERT_TRUE (index.loadFileList (upper.getFullPathName()));
    EXPECT_EQ (index.getLists().size(), 2u);
    EXPECT_EQ (index.getCurrentList()->names, juce::StringArray ("a.wav", "B.wav"));
    EXPECT_EQ (index.getCurrentList()->ends, (std::vector<int>{256, 768}));
}

TEST (LibraryFileIndexTest, ADatabaseRebuiltInItsPlaceIsListedAgainWithWhereEachFileWasFound)
{
    const auto folder = copyOfRealLibrary ("Listed Again");
    ASSERT_TRUE (folder.isDirectory());
    const auto path = databaseOf (folder).getFullPathName();
    const auto filesOf = [] (const LibraryFileIndex::FileList& list)
    {
        juce::StringArray files;
        // Name and location are joined per entry, so a location stored against the wrong name
        // fails the comparison too.
        for (int i = 0; i < list.names.size(); ++i)
            files.add (list.names[i] + " at " + list.storedLocations[i]);
        return files;
    };
    const auto mediaFiles = [] (const juce::File& media, const juce::StringArray& names)
    {
        juce::StringArray files;
        for (const auto& name : names)
            files.add (name + " at " + media.getChildFile (name).getFullPathName());
        return files;
    };

    LibraryFileIndex index;
    ASSERT_TRUE (index.loadFileList (path)) << index.getLastError();
    EXPECT_EQ (filesOf (*index.getCurrentList()), mediaFiles (getRealLibrary().mediaFolder, {"ambi_choir.wav", "ambi_piano.wav", "loop_amen.wav"}));

    // Rebuilt with other sounds, its new folder in the old one's place: the same path, another list.
    corpusmaker::DBManager manager (getLibrariesFolder());
    // The same name in the same libraries folder gives the same database path, now with two sounds
    // in place of three.
    ASSERT_EQ (corpusmaker::LibraryBuilder (manager).build ({getOtherRealMedia(), "Listed Again", {44100}, getLibrariesFolder(), 6161}).outcome, corpusmaker::LibraryBuilder::Outcome::done);
    ASSERT_TRUE (index.loadFileList (path)) << index.getLastError();
    EXPECT_EQ (filesOf (*index.getCurrentList()), mediaFiles (getOtherRealMedia(), {"ambi_drone.wav", "ambi_glass_rub.wav"}));
    // The new list replaces the old one at its position; a second entry for the path would leave
    // the outdated list in reach.
    EXPECT_EQ (index.getLists().size(), 1u);
    EXPECT_EQ (index.getCurrentIndex(), 0);
}
