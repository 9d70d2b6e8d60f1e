/*
 * Checks ClusteringSearch and FileHashCheck against SQLite library files: one shared library of
 * real sounds, libraries built from converted samples, and small tables written as raw SQL. Most
 * tests follow the path a caller takes: open a database, let checkAudioFiles map sound ids to
 * files whose hash matches, then loadDatabase for the points and transients. Expected values often
 * come from separate SQL read through sqliteRows, so the class is compared with a second reader of
 * the same data. Tests that damage, move or rewrite audio work on files of their own, because the
 * real library is shared between tests.
 */
#include "AudioTestLibraries.h"
#include "ExternalTools.h"
#include "TestEnvironment.h"

#include <CommonSource/Audio/Library/ClusteringSearch.h>
#include <CommonSource/Audio/Library/FileHashCheck.h>
#include <CommonSource/Audio/Library/ReadOnlyDatabase.h>
#include <Source/Constants/LibraryFolders.h>
#include <gtest/gtest.h>

#include <functional>

using sonaplex::audio::ClusteringSearch;
using sonaplex::audio::FileHashCheck;
using sonaplex::audio::kSilenceId;
using sonaplex::audio::SoundPoint;
using namespace sonaplex::audio::test;

namespace
{
// A file whose MD5 (24552075470296192140076858750015) is made of digits only.
const char* const digitHashContent = "sonaplex digits 2035357";
// Used both as text and, without quotes, as an SQL number. As a number its 32 digits exceed a
// 64-bit integer, so SQLite keeps it as a double of about 2.455e31 and the low digits are lost.
const char* const digitHash = "24552075470296192140076858750015";

// Gives the paths under the folder, itself included, as one string. Comparing two listings reveals
// files created, removed or renamed, but not a change of content.
juce::String listing (const juce::File& folder)
{
    return runProcess ({"find", folder.getFullPathName()}).output;
}

// Records each callback in order, so comparing the vector with an expected one checks the number
// of calls as well as their values.
struct TransientFlag : ClusteringSearch::Listener
{
    void transientColumnsFound (bool found) override
    {
        calls.push_back (found);
    }
    std::vector<bool> calls;
};

// Gives the rows as text fields split at "|", which means the queried values must not contain that
// character. Blank lines are dropped, so a single-column query loses its NULL rows here.
std::vector<juce::StringArray> sqliteRows (const juce::File& database, const juce::String& sql)
{
    std::vector<juce::StringArray> rows;
    for (const auto& line : juce::StringArray::fromLines (runSqlite (database, sql).output.trim()))
        if (line.isNotEmpty())
            rows.push_back (juce::StringArray::fromTokens (line, "|", ""));
    return rows;
}

// One sound (id 2000001, three frames) whose file is described by the caller's SQL values.
juce::File oneSoundDatabase (const juce::File& folder, const juce::String& hashLiteral, const juce::String& fileName, const juce::String& fileUrl)
{
    // Doubles single quotes so that a name or path stays one SQL string. The hash is deliberately
    // left out of this: callers pass it as finished SQL, which lets it be quoted text, a bare
    // number or NULL.
    const auto quote = [] (const juce::String& text)
    { return "'" + text.replace ("'", "''") + "'"; };
    // The frame rows carry ids 0, 256 and 512, preceded by a row for the silence id 1111111.
    // Without rows in AllTablesSC the sound would not appear in the file list at all.
    return makeDatabase (folder,
                         "INSERT INTO hashcodeTOfilename VALUES (2000001, " + hashLiteral + ", " + quote (fileName) + ", " + quote (fileUrl) + ");"
                                                                                                                                               "INSERT INTO AllTablesSC VALUES (0, 1111111, 0, 0, 0, '', 0, -1, 0, 0), (0, 2000001, 0.5, 100, 0.2, '', 0, -1, 0, 0),"
                                                                                                                                               " (256, 2000001, 0.6, 200, 0.3, '', 0, -1, 0, 0), (512, 2000001, 0.7, 300, 0.4, '', 0, -1, 0, 0);");
}
} // namespace

// Covers paths that don't exist, things that aren't databases, and real databases without the
// library tables. Each must fail in open, in checkAudioFiles and in loadDatabase, with an error
// text and nothing written to disk.
TEST (ClusteringSearchTest, WrongPathsFailClearlyAndLeaveNoFileBehind)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto folder = temp.get();
    folder.getChildFile ("notes.txt").replaceWithText ("not a database at all, just some text that is long enough");
    folder.getChildFile ("a folder").createDirectory();
    // SQLite opens both of these without complaint; neither is a library.
    folder.getChildFile ("empty.db").create();
    const auto unrelated = folder.getChildFile ("unrelated.db");
    ASSERT_EQ (sonaplex::test::runProcess ({"sqlite3", unrelated.getFullPathName(), "CREATE TABLE other (x INTEGER);"}).exitCode, 0);
    // Taken after the fixtures are in place, so any difference at the end comes from the calls
    // under test.
    const auto before = listing (folder);

    const juce::StringArray paths{folder.getChildFile ("missing.db").getFullPathName(),
                                  folder.getChildFile ("no such folder/Clustering/44100/Clustered_44100_256.db").getFullPathName(),
                                  folder.getChildFile ("notes.txt").getFullPathName(),
                                  folder.getChildFile ("a folder").getFullPathName(),
                                  folder.getChildFile ("empty.db").getFullPathName(),
                                  unrelated.getFullPathName(),
                                  "relative/Clustered_44100_256.db",
                                  ""};
    for (const auto& path : paths)
    {
        SCOPED_TRACE (path);
        // A new object for each path keeps an error left by one path from satisfying the check for
        // the next.
        ClusteringSearch search;
        EXPECT_FALSE (search.open (path));
        EXPECT_TRUE (search.getLastError().isNotEmpty());
        std::map<int, juce::String> idToPath;
        EXPECT_FALSE (search.checkAudioFiles (path, idToPath));
        EXPECT_FALSE (search.loadDatabase (path));
        EXPECT_TRUE (search.getLastError().isNotEmpty());
        EXPECT_FALSE (search.getIsLoaded());
    }
    EXPECT_EQ (listing (folder), before);
    // The relative path resolves against the working directory, outside the temporary folder, so
    // the listing above could not show a folder created there.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("relative").exists());
}

// The library name comes from the folder layout and the samples folder from a text file beside it.
// Opening must treat that text file as optional and must not write one when it is absent.
TEST (ClusteringSearchTest, OpenNamesTheLibraryAndReadsButNeverCreatesTheSamplesPath)
{
    const auto& library = getRealLibrary();
    ASSERT_TRUE (library.database.existsAsFile());

    ClusteringSearch search;
    ASSERT_TRUE (search.open (library.database.getFullPathName())) << search.getLastError();
    EXPECT_EQ (search.getLibraryName(), "Real Drums");
    EXPECT_EQ (search.getSamplesFolder(), library.mediaFolder.getFullPathName());

    // A copy without the text file: it stays without one.
    sonaplex::test::ScopedTempFolder temp;
    // The expected name "Copied" is the folder three levels above the database: 44100, then
    // Clustering, then the library's own folder.
    const auto copy = temp.get().getChildFile ("Copied/Clustering/44100/Clustered_44100_256.db");
    copy.getParentDirectory().createDirectory();
    ASSERT_TRUE (library.database.copyFileTo (copy));
    const auto before = listing (temp.get());
    ClusteringSearch other;
    ASSERT_TRUE (other.open (copy.getFullPathName()));
    EXPECT_EQ (other.getLibraryName(), "Copied");
    EXPECT_TRUE (other.getSamplesFolder().isEmpty());
    EXPECT_EQ (listing (temp.get()), before);
}

// Compares the loaded data field by field with what SQL gives for the same file, then checks the
// ranges, the average, the file list and the accessors' limits.
TEST (ClusteringSearchTest, RealLibraryReadsTheExactPointsTransientsRangesAndAverage)
{
    const auto& library = getRealLibrary();
    const auto path = library.database.getFullPathName();
    ClusteringSearch search;
    TransientFlag flag;
    search.addListener (&flag);
    // Adding the same listener twice is intended: the single recorded call expected below shows
    // that a duplicate registration does not double the notification.
    search.addListener (&flag);
    std::map<int, juce::String> idToPath;
    ASSERT_TRUE (search.open (path));
    ASSERT_TRUE (search.checkAudioFiles (path, idToPath)) << search.getLastError();
    ASSERT_TRUE (search.loadDatabase (path)) << search.getLastError();
    EXPECT_EQ (flag.calls, std::vector<bool>{true});

    // Points are expected in ascending y, with rowid settling ties. The comparison goes index by
    // index, so without the second key rows of equal y could come in either order and fail for no
    // real reason.
    const auto points = sqliteRows (library.database, "SELECT ID, name, x, y, z FROM AllTablesSC ORDER BY y, rowid;");
    // Guards against a nearly empty library, with which the loop below would prove little.
    ASSERT_GT (points.size(), 300u);
    ASSERT_EQ (search.getPoints().size(), points.size());
    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto& p = search.getPoints()[i];
        ASSERT_EQ (p.id, points[i][0].getIntValue()) << i;
        ASSERT_EQ (p.name, points[i][1].getIntValue()) << i;
        // The class holds floats while the SQL text is parsed as a double, so the expected value
        // is narrowed the same way before the exact comparison.
        ASSERT_EQ (p.x, static_cast<float> (points[i][2].getDoubleValue())) << i;
        ASSERT_EQ (p.y, static_cast<float> (points[i][3].getDoubleValue())) << i;
        ASSERT_EQ (p.z, static_cast<float> (points[i][4].getDoubleValue())) << i;
        // Points do not carry the transient column: q stays 0 here whatever the row holds, and the
        // real values appear only in getTransients.
        ASSERT_EQ (p.q, 0);
    }

    // States the rule for a transient in SQL: a q that is not negative, enough level in x, and a
    // length s that is not negative. NULL in any of these fails the comparison, so such rows drop
    // out as well.
    const auto transients = sqliteRows (library.database, "SELECT ID, name, x, y, q, r, s FROM AllTablesSC WHERE q >= 0 AND x >= 0.19952624 AND s >= 0 ORDER BY y, rowid;");
    ASSERT_FALSE (transients.empty());
    ASSERT_EQ (search.getTransients().size(), transients.size());
    for (size_t i = 0; i < transients.size(); ++i)
    {
        const auto& t = search.getTransients()[i];
        EXPECT_EQ (t.id, transients[i][0].getIntValue());
        EXPECT_EQ (t.name, transients[i][1].getIntValue());
        EXPECT_EQ (t.q, transients[i][4].getIntValue());
        EXPECT_EQ (t.r, static_cast<float> (transients[i][5].getDoubleValue()));
        EXPECT_EQ (t.s, transients[i][6].getIntValue());
        EXPECT_EQ (search.getTransientYs()[i], t.y);
        EXPECT_EQ (search.getTransientX (static_cast<int> (i)), t.x);
    }

    // Both lists are sorted by y, so the first and last entries are the extremes. The transient
    // range is kept apart from the range of the points.
    EXPECT_EQ (search.getMinY(), search.getPoints().front().y);
    EXPECT_EQ (search.getMaxY(), search.getPoints().back().y);
    EXPECT_EQ (search.getMinTransientY(), search.getTransients().front().y);
    EXPECT_EQ (search.getMaxTransientY(), search.getTransients().back().y);
    // The minima look only at values below 1, while the maxima and the average take in every row,
    // the silence row included.
    const auto extremes = sqliteRows (library.database, "SELECT MAX(x), MAX(z), (SELECT MIN(x) FROM AllTablesSC WHERE x < 1), (SELECT MIN(z) FROM AllTablesSC WHERE z < 1), AVG(y) FROM AllTablesSC;");
    EXPECT_EQ (search.getMaxX(), static_cast<float> (extremes[0][0].getDoubleValue()));
    EXPECT_EQ (search.getMinX(), static_cast<float> (extremes[0][2].getDoubleValue()));
    EXPECT_EQ (search.getMinZ(), static_cast<float> (extremes[0][3].getDoubleValue()));
    // A tolerance is needed because the average is held as a float while SQLite computes it as a
    // double.
    EXPECT_NEAR (search.getAverageCentroid(), extremes[0][4].getDoubleValue(), 1e-3);
    EXPECT_GT (search.getAverageCentroid(), 100.0f);

    // The file list: sounds with frames only (the snare is shorter than a second), lower-cased name order.
    const auto files = sqliteRows (library.database, "SELECT hashcodeInt, filename FROM hashcodeTOfilename WHERE hashcodeInt IN (SELECT name FROM AllTablesSC) AND hashcodeInt != 1111111 ORDER BY LOWER(filename);");
    ASSERT_EQ (files.size(), 3u);
    EXPECT_EQ (files[0][1], "ambi_choir.wav");
    EXPECT_EQ (files[2][1], "loop_amen.wav");
    ASSERT_EQ (search.getSoundIds().size(), 3u);
    // Ids, indexes and paths must agree: getSoundIndex is the inverse of getSoundIds, so the sound
    // at place i gives back i, and its path is the file name inside the media folder.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (search.getSoundIds()[static_cast<size_t> (i)], files[static_cast<size_t> (i)][0].getIntValue());
        EXPECT_EQ (search.getSoundIndex (files[static_cast<size_t> (i)][0].getIntValue()), i);
        EXPECT_EQ (idToPath[files[static_cast<size_t> (i)][0].getIntValue()], library.mediaFolder.getChildFile (files[static_cast<size_t> (i)][1]).getFullPathName());
    }
    EXPECT_EQ (idToPath.size(), 3u);
    EXPECT_TRUE (search.getMissingFiles().isEmpty());
    // Silence has frames but no file, so it has no place in the sound list and gives -1, as
    // opposed to a valid index 0.
    EXPECT_EQ (search.getSoundIndex (kSilenceId), -1);

    // Out-of-range accessors give their neutral values.
    EXPECT_EQ (search.getPointId (-1), 0);
    // A name out of range falls back to the silence id rather than 0, so a caller that uses it
    // gets silence and not an unknown sound.
    EXPECT_EQ (search.getPointName (1 << 30), kSilenceId);
    EXPECT_EQ (search.getPointS (-5), 0);
    EXPECT_EQ (search.getTransientX (1 << 30), 0.0f);
}

TEST (ClusteringSearchTest, MovedFilesAreFoundInTheSamplesFolderOnlyWithTheirHash)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto media = temp.get().getChildFile ("media");
    media.createDirectory();
    ASSERT_TRUE (convertWithSox (sonicPiSample ("loop_amen"), media.getChildFile ("amen.wav")));
    // The capital letter matters for the order. A plain byte comparison would put "Choir.wav"
    // before "amen.wav", whereas the list sorts by lower-cased name and expects amen first.
    ASSERT_TRUE (convertWithSox (sonicPiSample ("ambi_choir"), media.getChildFile ("Choir.wav")));
    const auto root = temp.get().getChildFile ("libraries");
    const auto database = buildLibrary (media, "Moved", root);
    ASSERT_TRUE (database.existsAsFile());

    const auto moved = temp.get().getChildFile ("moved media");
    // Moving the folder after the build leaves the database with paths that no longer exist, which
    // is the state the checks below start from.
    ASSERT_TRUE (media.moveFileTo (moved));
    const auto samplesPath = root.getChildFile ("Moved/NewSamplesPath.txt");

    // What could not be used is named by the files' names, in file-list order.
    juce::StringArray unusable;
    // Runs open and the file check on a new object each time, so each result reflects the disk at
    // that moment. The missing files go out through the parameter, the unusable ones through the
    // captured variable.
    const auto check = [&] (juce::StringArray& missing)
    {
        ClusteringSearch search;
        std::map<int, juce::String> idToPath;
        EXPECT_TRUE (search.open (database.getFullPathName()));
        const auto ok = search.checkAudioFiles (database.getFullPathName(), idToPath);
        missing = search.getMissingFiles();
        unusable = search.getUnusableFiles();
        return std::make_pair (ok, idToPath);
    };

    juce::StringArray missing;
    // Still pointing at the old folder: nothing is found.
    EXPECT_FALSE (check (missing).first);
    EXPECT_EQ (missing.size(), 2);
    EXPECT_EQ (unusable, juce::StringArray ("amen.wav", "Choir.wav"));

    ASSERT_TRUE (samplesPath.replaceWithText (moved.getFullPathName()));
    const auto [ok, idToPath] = check (missing);
    EXPECT_TRUE (ok);
    // Missing and unusable are different things. Missing lists stored places that hold no file,
    // even when the samples folder supplied a replacement; unusable lists sounds for which no
    // valid file was found anywhere. Here both sounds are missing from their old place, yet the
    // check succeeds.
    EXPECT_EQ (missing, juce::StringArray (media.getChildFile ("amen.wav").getFullPathName(), media.getChildFile ("Choir.wav").getFullPathName()));
    EXPECT_TRUE (unusable.isEmpty()) << unusable.joinIntoString (", ");
    ASSERT_EQ (idToPath.size(), 2u);
    for (const auto& entry : idToPath)
        EXPECT_TRUE (juce::File (entry.second).getParentDirectory() == moved) << entry.second;

    // A changed file in the samples folder does not count as found.
    moved.getChildFile ("Choir.wav").appendText ("changed");
    EXPECT_FALSE (check (missing).first);
    EXPECT_EQ (unusable, juce::StringArray ("Choir.wav"));

    // Back in their place, one of them cut to 10 bytes: it is there, but not the library's file.
    ASSERT_TRUE (samplesPath.deleteFile());
    ASSERT_TRUE (moved.moveFileTo (media));
    ASSERT_TRUE (media.getChildFile ("amen.wav").replaceWithText ("0123456789"));
    EXPECT_FALSE (check (missing).first);
    EXPECT_TRUE (missing.isEmpty()) << missing.joinIntoString (", ");
    // Both names are expected although only amen.wav was cut just now: Choir.wav still carries the
    // text appended earlier. Missing is empty because both files exist at their stored places.
    EXPECT_EQ (unusable, juce::StringArray ("amen.wav", "Choir.wav"));
}

TEST (ClusteringSearchTest, ASoundWholeAtItsFirstPlaceIsReadThereAndFindsCopyOnlyStandsInAsTheVerySound)
{
    // A library built from "first" (two real sounds); its samples path then names "found", as Find
    // stores it. amen.wav is read from its first place while it is the very sound there; Find's
    // copy stands in only for a first place missing, damaged or changed, and only when the copy is
    // the very sound. The voices' check, their list of files and the library browser agree.
    const auto halve = [] (const juce::File& file)
    {
        // Cuts the file to half its bytes, so it still exists under its name but is no longer
        // whole. Read and write failures are returned, so a case cannot run on a file that was
        // left unaltered.
        juce::MemoryBlock bytes;
        return file.loadFileAsData (bytes) && file.replaceWithData (bytes.getData(), bytes.getSize() / 2);
    };
    // Makes a complete, playable file with other samples, unlike halve, which leaves a broken one.
    // The result is written beside the original and moved over it, since sox should not write to
    // the file it is still reading. The -R option keeps the output repeatable.
    const auto normalise = [] (const juce::File& file)
    {
        const auto louder = file.getSiblingFile ("louder.wav");
        return runProcess ({"sox", "-R", file.getFullPathName(), louder.getFullPathName(), "gain", "-n", "-1"}).exitCode == 0 && louder.moveFileTo (file);
    };
    const auto remove = [] (const juce::File& file)
    { return file.deleteFile(); };
    const auto keep = [] (const juce::File&)
    { return true; };
    using Make = std::function<bool (const juce::File&)>;
    // Each row names what happens to amen.wav in both places and what must follow from it.
    // choir.wav stays untouched in both, so any reported name comes from amen.wav alone.
    const struct
    {
        const char* first;
        Make atFirst;
        const char* found;
        Make atFound;
        // With no valid copy anywhere, a file that exists at the first place is still the one
        // named, so damaged in both places gives "first". Only a first place without a file and a
        // copy that doesn't match give the empty string.
        const char* amenReadFrom; // "first", "found" or "" (nowhere: missing)
        bool isOk;
        // In these rows a changed file is also an unusable one. It is expected only when the first
        // place holds a whole file that is not the library's sound; a damaged file counts as
        // unusable but not as changed.
        juce::StringArray unusable, changed;
    } cases[] = {
        {"whole", keep, "whole", keep, "first", true, {}, {}},
        {"whole", keep, "damaged", halve, "first", true, {}, {}},
        {"whole", keep, "another sound", normalise, "first", true, {}, {}},
        {"whole", keep, "not there", remove, "first", true, {}, {}},
        {"missing", remove, "whole", keep, "found", true, {}, {}},
        {"missing", remove, "damaged", halve, "", false, {"amen.wav"}, {}},
        {"missing", remove, "another sound", normalise, "", false, {"amen.wav"}, {}},
        {"damaged", halve, "whole", keep, "found", true, {}, {}},
        {"damaged", halve, "damaged", halve, "first", false, {"amen.wav"}, {}},
        {"damaged", halve, "another sound", normalise, "first", false, {"amen.wav"}, {}},
        {"damaged", halve, "not there", remove, "first", false, {"amen.wav"}, {}},
        {"another sound", normalise, "whole", keep, "found", true, {}, {}},
        {"another sound", normalise, "damaged", halve, "first", false, {"amen.wav"}, {"amen.wav"}},
    };

    for (const auto& c : cases)
    {
        const auto what = juce::String ("first place ") + c.first + ", Find's copy " + c.found;
        SCOPED_TRACE (what);
        sonaplex::test::ScopedTempFolder temp;
        const auto first = temp.get().getChildFile ("first");
        const auto found = temp.get().getChildFile ("found");
        first.createDirectory();
        ASSERT_TRUE (convertWithSox (sonicPiSample ("loop_amen"), first.getChildFile ("amen.wav")));
        ASSERT_TRUE (convertWithSox (sonicPiSample ("ambi_choir"), first.getChildFile ("choir.wav")));
        const auto root = temp.get().getChildFile ("libraries");
        const auto database = buildLibrary (first, "Found", root);
        ASSERT_TRUE (database.existsAsFile());
        // The copy is made while the first folder is still whole, so both places start out
        // identical and only the case's two actions make them differ.
        ASSERT_TRUE (first.copyDirectoryTo (found));
        ASSERT_TRUE (root.getChildFile ("Found/NewSamplesPath.txt").replaceWithText (found.getFullPathName()));
        ASSERT_TRUE (c.atFirst (first.getChildFile ("amen.wav")));
        ASSERT_TRUE (c.atFound (found.getChildFile ("amen.wav")));
        const auto amen = juce::String (c.amenReadFrom).isEmpty() ? juce::String() : temp.get().getChildFile (c.amenReadFrom).getChildFile ("amen.wav").getFullPathName();

        ClusteringSearch search;
        std::map<int, juce::String> idToPath;
        ASSERT_TRUE (search.open (database.getFullPathName()));
        EXPECT_EQ (search.checkAudioFiles (database.getFullPathName(), idToPath), c.isOk);
        EXPECT_EQ (search.getUnusableFiles().joinIntoString (", "), c.unusable.joinIntoString (", "));
        EXPECT_EQ (search.getChangedFiles().joinIntoString (", "), c.changed.joinIntoString (", "));
        // Paths are compared only for rows that pass. They are sorted first because the map runs
        // in order of sound id, which has nothing to do with the order of the paths.
        if (c.isOk)
        {
            juce::StringArray readFrom;
            for (const auto& [id, path] : idToPath)
                readFrom.add (path);
            juce::StringArray expected (amen, first.getChildFile ("choir.wav").getFullPathName());
            readFrom.sort (false);
            expected.sort (false);
            EXPECT_EQ (readFrom.joinIntoString ("\n"), expected.joinIntoString ("\n"));
        }

        // The list the voices load from names the same file, or none for a sound found nowhere.
        ClusteringSearch listed;
        std::map<int, juce::String> storedFiles;
        ASSERT_TRUE (listed.open (database.getFullPathName()));
        // Must succeed in every row, including those where the check fails: reading the list picks
        // a place for each sound but does not reject the library because a file is unusable.
        ASSERT_TRUE (listed.readFileList (database.getFullPathName(), storedFiles));
        // Collects every match instead of stopping at the first, so a sound listed twice would
        // give two lines and fail the comparison.
        juce::StringArray listedAmen;
        for (const auto& [id, path] : storedFiles)
            if (path.endsWith ("amen.wav"))
                listedAmen.add (path);
        EXPECT_EQ (listedAmen.joinIntoString ("\n"), amen);
    }
}

// Writes a one-sound library for each case and varies the hash, the file name and where the right
// content lies. A file counts only if its hash matches and, for the samples folder, if its name
// stays directly inside that folder.
TEST (ClusteringSearchTest, FileChecksTrustOnlyMatchingHashesInsideTheSamplesFolder)
{
    struct Case
    {
        const char* label;
        juce::String hashLiteral; // as SQL
        juce::String fileName;
        bool storedExists; // the stored location holds the right content
        bool samplesHolds; // the samples folder holds fileName with the right content
        bool expectedOk;
        bool expectInSamples;
    };
    const juce::String rightHash = "'" + juce::String (digitHash) + "'";
    {
        // Confirms first that the content really has the digit-only MD5. If it did not, the cases
        // that expect success would fail for a reason unrelated to file lookup.
        sonaplex::test::ScopedTempFolder temp;
        const auto file = temp.get().getChildFile ("digits.wav");
        file.replaceWithText (digitHashContent);
        ASSERT_EQ (FileHashCheck::md5Of (file).value_or (""), digitHash);
    }

    const std::vector<Case> cases{
        {"stored file, text hash", rightHash, "sound.wav", true, false, true, false},
        {"stored file, wrong hash", "'0123456789abcdef0123456789abcdef'", "sound.wav", true, false, false, false},
        {"moved file", rightHash, "sound.wav", false, true, true, true},
        {"moved file, wrong hash", "'0123456789abcdef0123456789abcdef'", "sound.wav", false, true, false, false},
        {"all-zero hash and no file", "'00000000000000000000000000000000'", "sound.wav", false, false, false, false},
        {"name climbing out", rightHash, "../outside.wav", false, false, false, false},
        {"name with a folder", rightHash, "inner/sound.wav", false, false, false, false},
        {"home-relative name", rightHash, "~", false, false, false, false},
        {"digits stored as a number", digitHash, "sound.wav", true, false, true, false},
        {"digits stored as a number, moved", digitHash, "sound.wav", false, true, true, true},
        {"NULL hash", "NULL", "sound.wav", true, false, false, false},
        {"NULL file name", rightHash, "", false, false, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        sonaplex::test::ScopedTempFolder temp;
        const auto library = temp.get().getChildFile ("Lib");
        const auto samples = temp.get().getChildFile ("samples");
        samples.getChildFile ("inner").createDirectory();
        const auto stored = temp.get().getChildFile ("original/sound.wav");
        if (c.storedExists)
        {
            stored.getParentDirectory().createDirectory();
            stored.replaceWithText (digitHashContent);
        }
        if (c.samplesHolds)
            samples.getChildFile (c.fileName).replaceWithText (digitHashContent);
        // Files a careless join would reach.
        temp.get().getChildFile ("outside.wav").replaceWithText (digitHashContent);
        samples.getChildFile ("inner/sound.wav").replaceWithText (digitHashContent);

        // An empty name here means NULL, but the helper would store it as an empty string. The row
        // is therefore inserted with a NULL hash and then updated to the NULL name and the case's
        // hash.
        const auto database = oneSoundDatabase (library, c.fileName.isEmpty() ? "NULL" : c.hashLiteral, c.fileName, stored.getFullPathName());
        ASSERT_TRUE (database.existsAsFile());
        if (c.fileName.isEmpty())
            runSqlite (database, "UPDATE hashcodeTOfilename SET filename = NULL, hashcode = " + c.hashLiteral + ";");
        library.getChildFile ("NewSamplesPath.txt").replaceWithText (samples.getFullPathName());
        if (c.hashLiteral == digitHash)
        {
            // Proves that the bare digits were stored as a floating-point number; otherwise the
            // two number cases would only repeat the text cases.
            EXPECT_EQ (runSqlite (database, "SELECT typeof(hashcode) FROM hashcodeTOfilename;").output.trim(), "real");
        }

        ClusteringSearch search;
        ASSERT_TRUE (search.open (database.getFullPathName()));
        std::map<int, juce::String> idToPath;
        EXPECT_EQ (search.checkAudioFiles (database.getFullPathName(), idToPath), c.expectedOk);
        // The sound is listed even when its file is rejected, so the list of ids must not be taken
        // as a list of usable files.
        EXPECT_EQ (search.getSoundIds(), std::vector<int32_t>{2000001});
        if (c.expectInSamples)
        {
            EXPECT_EQ (idToPath[2000001], samples.getChildFile (c.fileName).getFullPathName());
        }
        // Applies to failing cases too: whatever path is returned may only be the stored location
        // or a direct child of the samples folder. The files outside.wav and inner/sound.wav have
        // the right content, so only the name rule keeps them out.
        for (const auto& entry : idToPath)
            EXPECT_TRUE (juce::File (entry.second) == stored || juce::File (entry.second).getParentDirectory() == samples) << entry.second;
    }
}

// Tests the hash comparison on its own, with hashes that might match by mistake: zeros against an
// unreadable file, a partly equal digest, a rounded number and an empty value.
TEST (ClusteringSearchTest, HashChecksNeverPassByAccident)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto database = oneSoundDatabase (temp.get(), "'00000000000000000000000000000000'", "x.wav", "");
    sonaplex::audio::ReadOnlyDatabase connection;
    ASSERT_TRUE (connection.open (database.getFullPathName()));
    FileHashCheck check (connection);

    FileHashCheck::StoredHash zeros;
    zeros.type = 3; // text
    zeros.text = "00000000000000000000000000000000";
    // A file that cannot be read has no digest. If the failure were turned into a zero digest
    // instead, this stored hash would match it; the same holds for the folder on the next line.
    EXPECT_FALSE (check.matches (zeros, temp.get().getChildFile ("missing.wav")));
    EXPECT_FALSE (check.matches (zeros, temp.get()));
    EXPECT_FALSE (FileHashCheck::md5Of (temp.get()).has_value());

    FileHashCheck::StoredHash other;
    other.type = 3;
    other.text = "0123456789abcdef0123456789abcdef";
    // Only the first eight digits differ, 00000009 against 01234567, so agreement in the remaining
    // 24 is not enough.
    EXPECT_FALSE (check.digestMatches (other, "0000000989abcdef0123456789abcdef"));
    // The same digits in capitals must match, because hexadecimal letters mean the same in either
    // case.
    EXPECT_TRUE (check.digestMatches (other, "0123456789ABCDEF0123456789ABCDEF"));

    // The digits as the hash column stores them: a real number.
    const auto numeric = oneSoundDatabase (temp.get().getChildFile ("numeric"), digitHash, "x.wav", "");
    sonaplex::audio::ReadOnlyDatabase numericConnection;
    ASSERT_TRUE (numericConnection.open (numeric.getFullPathName()));
    sonaplex::audio::DatabaseQuery stored (numericConnection, "SELECT hashcode FROM hashcodeTOfilename;");
    ASSERT_TRUE (stored.next());
    const auto number = FileHashCheck::StoredHash::fromColumn (stored, 0);
    // Type 2 is SQLite's code for a floating-point column, as 3 is for text. The comparison has to
    // follow this type, since the exact digits can't be recovered from the stored number.
    EXPECT_EQ (number.type, 2);
    EXPECT_TRUE (check.digestMatches (number, digitHash));
    // Differs in the leading digit, about 1.455e31 against 2.455e31, which a double keeps apart. A
    // change in the last digit would vanish in the rounding.
    EXPECT_FALSE (check.digestMatches (number, "14552075470296192140076858750015"));
    // A default StoredHash holds no hash and must match nothing, not even a valid digest.
    EXPECT_FALSE (check.digestMatches (FileHashCheck::StoredHash{}, digitHash));
}

// Loads tables that are empty, lack columns, hold NULLs or don't exist, and checks what remains
// usable: the points, the transient notification, the average and a search.
TEST (ClusteringSearchTest, OddTablesNeverCrashOrMislead)
{
    struct Case
    {
        const char* label;
        // Empty means that the database gets no AllTablesSC table at all, only an unrelated one.
        juce::String columns;
        juce::String rows;
        bool expectedLoad;
        size_t points;
        // The notification depends on the columns, not on the rows or on success: an empty table
        // with the full columns reports true although loading fails, and a table with q but
        // without s reports false.
        std::vector<bool> transientFlag;
        // The average covers each y that is not NULL, even in rows dropped as points. In the NULL
        // case 0, 100, 200, 400, 500 and 600 give 1800 / 6 = 300, whereas the four points kept, at
        // 0, 400, 500 and 600, would give 375.
        float average;
    };
    const juce::String sevenColumns = "ID INT, name INT, x REAL, y REAL, z REAL, w TEXT, p REAL";
    const juce::String fullColumns = "ID INT, name INT, x REAL, y REAL, z REAL, w TEXT, p REAL, q INT, r REAL, s INT";
    const std::vector<Case> cases{
        {"empty table", fullColumns, "", false, 0, {true}, 0.0f},
        {"no transient columns", sevenColumns, "INSERT INTO AllTablesSC VALUES (0,1111111,0,0,0,'',0),(0,2000001,0.5,100,0.2,'',0),(256,2000001,0.5,300,0.2,'',0);", true, 3, {false}, 400.0f / 3.0f},
        {"eight columns without s", "ID INT, name INT, x REAL, y REAL, z REAL, w TEXT, p REAL, q INT", "INSERT INTO AllTablesSC VALUES (0,2000001,0.5,100,0.2,'',0,0);", true, 1, {false}, 100.0f},
        {"NULLs in rows", fullColumns, "INSERT INTO AllTablesSC VALUES (0,1111111,0,0,0,'',0,-1,0,0),(NULL,2000001,0.5,100,0.2,'',0,0,1,10),(256,NULL,0.5,200,0.2,'',0,0,1,10),"
                                       "(512,2000001,0.5,NULL,0.2,'',0,0,1,10),(768,2000001,0.5,400,0.2,'',0,NULL,1,10),(1024,2000001,0.5,500,0.2,'',0,1024,NULL,10),(1280,2000001,0.9,600,0.2,'',0,1280,1,NULL);",
         true,
         4,
         {true},
         300.0f},
        {"no table", "", "", false, 0, {false}, 0.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        sonaplex::test::ScopedTempFolder temp;
        juce::File database;
        if (c.columns.isEmpty())
        {
            database = temp.get().getChildFile ("empty.db");
            runSqlite (database, "CREATE TABLE other (a INT);");
        }
        else
        {
            database = makeDatabase (temp.get(), c.rows, c.columns);
        }
        ASSERT_TRUE (database.existsAsFile());

        ClusteringSearch search;
        TransientFlag flag;
        search.addListener (&flag);
        std::map<int, juce::String> idToPath;
        // The result is ignored on purpose because it differs between cases. The call is here to
        // show that a failed or odd file check does not disturb the load that follows.
        search.checkAudioFiles (database.getFullPathName(), idToPath);
        EXPECT_EQ (search.loadDatabase (database.getFullPathName()), c.expectedLoad);
        EXPECT_EQ (search.getPoints().size(), c.points);
        // Holds for the NULL case too: each of its sound rows has a NULL in one of the fields a
        // transient needs, so none qualifies.
        EXPECT_TRUE (search.getTransients().empty());
        EXPECT_EQ (flag.calls, c.transientFlag);
        EXPECT_NEAR (search.getAverageCentroid(), c.average, 1e-3);

        // The searches stay safe on whatever was loaded.
        const auto nearest = search.findNearest (0.5f, 100.0f, 0.2f, 50.0f);
        // Name and position must agree: silence is the answer exactly when nothing was loaded or
        // when the nearest point is the silence row at y = 0. Which point wins is left open.
        EXPECT_EQ (nearest.name == kSilenceId, c.points == 0 || nearest.y == 0.0f);
    }
}

TEST (ClusteringSearchTest, ATransientNeedsLevelAndALengthAndComesFromItsOwnRows)
{
    sonaplex::test::ScopedTempFolder temp;
    // Four sound rows, of which one qualifies. The first has x = 0.19952, just under the limit of
    // 0.19952624, so it also shows that the limit is not rounded to a coarser value.
    const auto database = makeDatabase (temp.get(),
                                        "INSERT INTO AllTablesSC VALUES (0,1111111,0,0,0,'',0,-1,0,0),"
                                        "(0,2000001,0.19952,100,0.2,'',0,10,1,300)," // too quiet
                                        "(256,2000001,0.2,150,0.2,'',0,300,0.5,-4)," // negative length
                                        "(512,2000001,0.9,200,0.2,'',0,-1,0,0),"     // no transient
                                        "(768,2000001,0.3,250,0.2,'',0,800,0.25,99.9);");
    ClusteringSearch search;
    // Called without open or checkAudioFiles before it: loading the points needs neither, only the
    // path.
    EXPECT_TRUE (search.loadDatabase (database.getFullPathName()));
    ASSERT_EQ (search.getTransients().size(), 1u);
    const auto& t = search.getTransients()[0];
    EXPECT_EQ (t.id, 768);
    EXPECT_EQ (t.q, 800);
    EXPECT_EQ (t.r, 0.25f);
    // The stored length 99.9 is cut to 99, not rounded to 100.
    EXPECT_EQ (t.s, 99);
    // With one transient both ends of its range are 250. The points reach from 0 to 250, so a
    // minimum taken from them by mistake would show here.
    EXPECT_EQ (search.getMinTransientY(), 250.0f);
    EXPECT_EQ (search.getMaxTransientY(), 250.0f);
}

// Checks that remembering a file's hash does not weaken the check: a change of content must be
// noticed even when size and modification time look the same as before.
TEST (ClusteringSearchTest, ARememberedHashNeverHidesAFileChangedSinceEvenWithItsSizeAndTimeKept)
{
    // A library of its own sounds, so changing one leaves the shared real library alone.
    const auto media = getLibrariesFolder().getSiblingFile ("media Rewritten");
    media.createDirectory();
    const auto sound = media.getChildFile ("glass.wav");
    ASSERT_TRUE (convertWithSox (sonicPiSample ("ambi_glass_rub"), sound));
    const auto database = buildLibrary (media, "Rewritten", getLibrariesFolder());
    ASSERT_TRUE (database.existsAsFile());

    // Builds a new object for each call, so whatever is remembered between calls has to live
    // outside the ClusteringSearch instance.
    const auto check = [&]
    {
        ClusteringSearch search;
        std::map<int, juce::String> idToPath;
        return search.open (database.getFullPathName()) && search.checkAudioFiles (database.getFullPathName(), idToPath);
    };
    ASSERT_TRUE (check());
    ASSERT_TRUE (check()); // now from memory

    // Other bytes of the same length, with the old modification time put back.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (sound.loadFileAsData (bytes));
    const auto modified = sound.getLastModificationTime();
    // Flips some bits of the last byte only, which keeps the length. Applying the same
    // exclusive-or again restores the byte, and the last step below relies on that.
    static_cast<char*> (bytes.getData())[bytes.getSize() - 1] ^= 0x5a;
    ASSERT_TRUE (sound.replaceWithData (bytes.getData(), bytes.getSize()));
    ASSERT_TRUE (sound.setLastModificationTime (modified));
    ASSERT_EQ (sound.getSize(), (juce::int64) bytes.getSize());
    EXPECT_FALSE (check());

    // Put back as it was, it passes again.
    static_cast<char*> (bytes.getData())[bytes.getSize() - 1] ^= 0x5a;
    // The content is restored but the modification time is not, so the file passes on its bytes
    // alone; a different time must not make it fail.
    ASSERT_TRUE (sound.replaceWithData (bytes.getData(), bytes.getSize()));
    EXPECT_TRUE (check());
}

TEST (ClusteringSearchTest, TheFileListHoldsTheSoundsWithFramesAsSqlMatchesTheirIds)
{
    // Ids and frame names of every storage class a library can hold: the list keeps what the join
    // of the two tables keeps, as the sqlite3 tool reads it, in the list's order.
    sonaplex::test::ScopedTempFolder temp;
    // The frames name 2000001 twice, 2000002 as text and 2000004 as a real number. Sound 2000003
    // has no frames and drops out, and so does the NULL id, since NULL never equals NULL in SQL.
    // The silence row matches but is excluded by its id.
    const auto database = makeDatabase (temp.get(),
                                        "INSERT INTO hashcodeTOfilename VALUES (2000004, 1, 'd.wav', '/x/d.wav'), (2000001, 1, 'a.wav', '/x/a.wav'),"
                                        " (2000003, 1, 'c.wav', '/x/c.wav'), ('2000002', 1, 'b.wav', '/x/b.wav'), (2000005.5, 1, 'e.wav', '/x/e.wav'),"
                                        " (7.0, 1, 'f.wav', '/x/f.wav'), ('word', 1, 'g.wav', '/x/g.wav'), (NULL, 1, 'h.wav', '/x/h.wav'), (1111111, 1, 's.wav', '/x/s.wav');"
                                        "INSERT INTO AllTablesSC VALUES (0, 1111111, 0, 0, 0, '', 0, -1, 0, 0), (0, 2000001, 0.5, 100, 0.2, '', 0, -1, 0, 0),"
                                        " (256, 2000001, 0.6, 200, 0.3, '', 0, -1, 0, 0), (0, '2000002', 0.5, 100, 0.2, '', 0, -1, 0, 0),"
                                        " (0, 2000004.0, 0.5, 100, 0.2, '', 0, -1, 0, 0), (0, 2000005.5, 0.5, 100, 0.2, '', 0, -1, 0, 0),"
                                        " (0, 7, 0.5, 100, 0.2, '', 0, -1, 0, 0), (0, 'word', 0.5, 100, 0.2, '', 0, -1, 0, 0), (0, NULL, 0.5, 100, 0.2, '', 0, -1, 0, 0);");
    ASSERT_TRUE (database.existsAsFile());

    // Holds the ids in order of lower-cased file name, a, b, d, e, f, g. The cast turns 2000005.5
    // into 2000005, 7.0 into 7 and 'word' into 0, while the join itself still compares the uncast
    // values.
    juce::StringArray expected;
    for (const auto& row : sqliteRows (database, "SELECT CAST(c.hashcodeInt AS INTEGER) FROM hashcodeTOfilename c"
                                                 " INNER JOIN (SELECT DISTINCT name FROM AllTablesSC) d ON c.hashcodeInt = d.name"
                                                 " WHERE c.hashcodeInt != "
                                                     + juce::String (kSilenceId) + " ORDER BY LOWER(c.filename), c.rowid;"))
        expected.add (row[0]);
    // A text id reads as 0, as it always has.
    ASSERT_EQ (expected.joinIntoString (" "), "2000001 2000002 2000004 2000005 7 0");

    ClusteringSearch search;
    ASSERT_TRUE (search.open (database.getFullPathName())) << search.getLastError();
    std::map<int, juce::String> files;
    // Succeeds although none of the files exist, since reading the list does not require them; the
    // file check further down fails for that reason.
    ASSERT_TRUE (search.readFileList (database.getFullPathName(), files)) << search.getLastError();
    juce::StringArray listed;
    for (const auto id : search.getSoundIds())
        listed.add (juce::String (id));
    EXPECT_EQ (listed.joinIntoString (" "), expected.joinIntoString (" "));

    // The file check lists the same sounds (their files are missing here).
    std::map<int, juce::String> idToPath;
    EXPECT_FALSE (search.checkAudioFiles (database.getFullPathName(), idToPath));
    // The search object is used again without being reset, so the second comparison also shows
    // that checkAudioFiles replaces the earlier list of ids and does not append to it.
    listed.clear();
    for (const auto id : search.getSoundIds())
        listed.add (juce::String (id));
    EXPECT_EQ (listed.joinIntoString (" "), expected.joinIntoString (" ")) << search.getLastError();
}
