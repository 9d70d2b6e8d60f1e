/*
 * Writes short generated or converted recordings into a temporary media folder, turns them into a
 * library, and checks the resulting SQLite files with queries. Fixture holds the folders and the
 * settings; a test then either runs LibraryBuilder::build, or calls prepareLibraryFolder and
 * analyseFolder itself when it has to see the working database before the rebuild. Staging lies
 * outside the finished library, so the tests for failed and stopped builds look in both places for
 * leftovers. Identifiers come from a seed, which lets separate managers be compared row by row and
 * lets a test foresee the identifier of the first file.
 */
#include "TestAudio.h"
#include "TestEnvironment.h"

#include <corpusmaker/engine/BuildMessages.h>
#include <corpusmaker/engine/LibraryBuilder.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <set>

using corpusmaker::DBManager;
using corpusmaker::LibraryBuilder;
using corpusmaker::test::querySqlite;

namespace
{
struct Fixture
{
    // Must stay the first member: the initialisers of media and root below call temp.get(), and
    // members are initialised in the order of their declaration.
    sonaplex::test::ScopedTempFolder temp;
    juce::File media = temp.get().getChildFile ("media");
    juce::File root = temp.get().getChildFile ("libraries");

    // Only the media folder is made here. The libraries root stays absent, so a build has to
    // create it, and a test can put a plain file in its place.
    Fixture() { media.createDirectory(); }

    // The fixed default seed gives repeated runs the same identifiers. A test that needs another
    // media folder or thread count changes the returned copy.
    LibraryBuilder::Settings settings (std::vector<int> rates = {44100}, uint64_t seed = 1) const
    {
        // The values are matched by position, so their order has to follow the order in Settings.
        return {media, "Lib", std::move (rates), root, seed};
    }

    // The finished database of one rate, not the working one. For "44100" it is
    // Lib/Clustering/44100/Clustered_44100_256.db under the root, so "Lib" here must match the
    // name given in settings().
    juce::File database (const juce::String& rate = "44100") const
    {
        return root.getChildFile ("Lib/Clustering/" + rate + "/Clustered_" + rate + "_256.db");
    }
};

// States the block rule independently of the engine: a block starts at every multiple of 256 that
// is below length - rate. At 44100 Hz a file of 44356 samples leaves 256, so only block 0 counts;
// 44357 samples leave 257, so blocks 0 and 256 count. A file of one second or less gives 0.
int expectedBlocks (int64_t length, int rate)
{
    int count = 0;
    // The comparison is strict and done in double, so a length below the rate gives a negative
    // bound and the loop does not run.
    for (int64_t id = 0; static_cast<double> (id) < static_cast<double> (length) - rate; id += 256)
        ++count;
    return count;
}

// One "name|count" line per file, sorted by name. The left join keeps files without any block, and
// count(a.ID) skips the null such a file gets, so it is listed with 0 instead of 1 or not at all.
// The entry with identifier 1111111 is left out of the list.
juce::String rowsPerFile (const juce::File& database)
{
    return querySqlite (database, "select h.filename, count(a.ID) from hashcodeTOfilename h left join AllTablesSC a on a.name = h.hashcodeInt "
                                  "where h.hashcodeInt != 1111111 group by h.filename order by h.filename;");
}

class ProgressRecorder final : public DBManager::Listener
{
public:
    void progressChanged (float percent) override
    {
        // The value is stored before the hook runs, so a hook that looks at values already finds
        // the current one.
        values.push_back (percent);
        if (onProgress)
            onProgress();
    }
    void fileWarning (const juce::String& line) override { warnings.add (line); }

    std::vector<float> values;
    juce::StringArray warnings;
    // Empty unless a test sets it. It runs inside the progress callback, which lets a test act at
    // a known point in the middle of a pass.
    std::function<void()> onProgress;
};
} // namespace

TEST (DBManagerTest, BlocksStartWhileLessThanOneSecondRemains)
{
    Fixture f;
    // The lengths sit on both sides of the block boundaries. They give 0, 1, 1, 2, 4 and 345 rows:
    // the last file has 88200 samples before its final second, and 88200 / 256 is a little over
    // 344. The letter prefixes keep this order the same as the query's sort by name.
    const std::pair<const char*, int> cases[] = {
        {"a_exactly_one_second.wav", 44100},
        {"b_one_more_sample.wav", 44101},
        {"c_plus_256.wav", 44356},
        {"d_plus_257.wav", 44357},
        {"e_plus_1024.wav", 45124},
        {"f_three_seconds.wav", 132300},
    };
    juce::String expected;
    for (const auto& [name, length] : cases)
    {
        ASSERT_TRUE (corpusmaker::test::writeMonoWav (f.media.getChildFile (name), corpusmaker::test::noise (length, 3), 44100));
        expected << name << "|" << expectedBlocks (length, 44100) << "\n";
    }

    DBManager manager (f.root);
    const auto report = LibraryBuilder (manager).build (f.settings());
    ASSERT_EQ (report.outcome, LibraryBuilder::Outcome::done);
    // The expected text ends with a line break after the last file, which trimEnd removes to match
    // the query's output.
    EXPECT_EQ (rowsPerFile (f.database()), expected.trimEnd());
    // The file of exactly one second is listed but owns no rows; the inner join confirms that
    // directly, apart from the left join used above.
    EXPECT_EQ (querySqlite (f.database(), "select count(*) from AllTablesSC a join hashcodeTOfilename h on a.name = h.hashcodeInt where h.filename = 'a_exactly_one_second.wav';"), "0");
    // The inner select sorts before group_concat joins, and the two offsets show that ID counts
    // samples, not blocks.
    EXPECT_EQ (querySqlite (f.database(), "select group_concat(ID) from (select ID from AllTablesFAV where name = (select hashcodeInt from hashcodeTOfilename where filename = 'd_plus_257.wav') order by ID);"), "0,256");
}

TEST (DBManagerTest, RowsDescribeTheFrameEndingOneBlockAfterTheirOffset)
{
    // Each 256-sample block has its own peak, so the row of ID holds the larger peak of blocks ID - 256 and ID.
    Fixture f;
    const int blocks = 200;
    // One second more than 200 blocks, so that exactly 200 rows are due: the offsets below 51200
    // are 0 to 50944 in steps of 256.
    std::vector<float> samples (static_cast<size_t> (44100 + blocks * 256), 0.0f);
    // Each block has a single non-zero sample, at position 17. The peaks are multiples of 1/128,
    // which a float holds exactly: blocks 0, 1 and 2 get 1/128, 38/128 and 75/128. The step of 37
    // makes neighbouring blocks differ, so a row that is shifted by one block cannot match.
    for (int b = 0; b < static_cast<int> (samples.size()) / 256; ++b)
        samples[static_cast<size_t> (b * 256 + 17)] = static_cast<float> ((b * 37) % 100 + 1) / 128.0f;
    ASSERT_TRUE (corpusmaker::test::writeWav (f.media.getChildFile ("peaks.wav"), {samples}, 44100, 32));

    DBManager manager (f.root);
    ASSERT_EQ (LibraryBuilder (manager).build (f.settings()).outcome, LibraryBuilder::Outcome::done);

    const auto rows = juce::StringArray::fromLines (querySqlite (f.database(), "select ID, x, p from AllTablesFAV where name != 1111111 order by ID;"));
    ASSERT_EQ (rows.size(), blocks);
    for (int i = 0; i < rows.size(); ++i)
    {
        const auto fields = juce::StringArray::fromTokens (rows[i], "|", "");
        const auto id = fields[0].getIntValue();
        // The block before the first one counts as silence, so row 0 depends on block 0 alone.
        const auto peakOf = [&] (int block)
        { return block < 0 ? 0.0f : samples[static_cast<size_t> (block * 256 + 17)]; };
        const auto expectedPeak = std::max (peakOf (id / 256 - 1), peakOf (id / 256));
        EXPECT_EQ (id, i * 256);
        EXPECT_NEAR (fields[1].getDoubleValue(), expectedPeak, 1e-5) << "row " << id;
        // With one non-zero sample per block, the energy of the 512-sample frame is the sum of two
        // squared peaks, and p is its root mean square. For row 256 that is (1 + 1444) / 16384 =
        // 0.0882, and the square root of 0.0882 / 512 is about 0.0131.
        const auto energy = peakOf (id / 256 - 1) * peakOf (id / 256 - 1) + peakOf (id / 256) * peakOf (id / 256);
        EXPECT_NEAR (fields[2].getDoubleValue(), std::sqrt (energy / 512.0), 1e-5) << "row " << id;
    }
}

TEST (DBManagerTest, StoredValuesKeepTheirTextFormsAndTypes)
{
    Fixture f;
    ASSERT_TRUE (corpusmaker::test::writeMonoWav (f.media.getChildFile ("tone.wav"), corpusmaker::test::sine (60000, 1000.0, 44100), 44100));
    DBManager manager (f.root);
    LibraryBuilder builder (manager);
    // analyseFolder is called directly below, so the folder preparation that build would do has to
    // come first; it is also what points the layout at the staging folder.
    ASSERT_TRUE (builder.prepareLibraryFolder (f.settings()));

    // Look at the working database before the rebuild removes its block tables; with no memory
    // for them, the rows are written there as they come.
    manager.setRowsInMemoryBudget (0);
    manager.setPassCount (1);
    ASSERT_EQ (manager.analyseFolder (f.media.getFullPathName(), 44100), DBManager::PassResult::completed);
    const auto working = manager.getLayout().getWorkingDatabase ("44100"); // in the staging folder
    // Each file has a block table of its own, named after its identifier. The media folder holds a
    // single file, so this query returns one identifier that can be appended as it is.
    const auto table = "tessiv" + querySqlite (working, "select hashcodeInt from hashcodeTOfilename;");
    // Distinct over all rows must collapse to a single line, so one row with a differing type
    // would already fail. Note that x is stored as text although it holds a number.
    EXPECT_EQ (querySqlite (working, "select distinct typeof(ID), typeof(name), typeof(x), typeof(y), typeof(z), typeof(w), typeof(p), typeof(q), typeof(r), typeof(s) from " + table + ";"),
               "integer|integer|text|real|real|text|real|integer|real|integer");
    EXPECT_EQ (querySqlite (working, "select typeof(hashcodeInt), typeof(hashcode), typeof(filename), typeof(fileURL) from hashcodeTOfilename;"), "integer|text|text|text");
    // Five mel values of five decimals each, joined without blanks.
    const auto w = querySqlite (working, "select w from " + table + " where ID = 2048;");
    EXPECT_EQ (juce::StringArray::fromTokens (w, ",", "").size(), 5) << w;
    for (const auto& value : juce::StringArray::fromTokens (w, ",", ""))
        EXPECT_EQ (value.fromFirstOccurrenceOf (".", false, false).length(), 5) << w;
    // The schema keeps its padded column layout.
    EXPECT_TRUE (querySqlite (working, "select sql from sqlite_master where name = '" + table + "';")
                     .contains ("(ID" + juce::String::repeatedString (" ", 20) + "INT PRIMARY KEY,name" + juce::String::repeatedString (" ", 18) + "INT,x"));
}

TEST (DBManagerTest, IdentifiersAreSevenDigitsUniqueAndNeverSilence)
{
    // Drawing identifiers needs no library on disk, so a root that does not exist is enough here.
    DBManager seeded (juce::File ("/nonexistent"));
    seeded.setIdSeed (12345);
    std::set<int32_t> seen;
    for (int i = 0; i < 5000; ++i)
    {
        const auto id = seeded.newFileId();
        EXPECT_GE (id, 1000000);
        EXPECT_LE (id, 9999999);
        EXPECT_NE (id, DBManager::kSilenceId);
        // insert reports false for a value that is already in the set, so each identifier is
        // checked against all earlier ones.
        EXPECT_TRUE (seen.insert (id).second) << "repeated " << id;
    }

    // Two managers with the same seed must start with the same identifier. The tests that compare
    // databases from separate managers, or predict an identifier, rest on this.
    DBManager a (juce::File ("/nonexistent")), b (juce::File ("/nonexistent"));
    a.setIdSeed (77);
    b.setIdSeed (77);
    EXPECT_EQ (a.newFileId(), b.newFileId());

    DBManager unseeded (juce::File ("/nonexistent"));
    EXPECT_NE (unseeded.newFileId(), unseeded.newFileId());
}

TEST (DBManagerTest, ProgressCoversAllPassesInOrder)
{
    Fixture f;
    for (const auto* name : {"a.wav", "b.wav"})
        ASSERT_TRUE (corpusmaker::test::writeMonoWav (f.media.getChildFile (name), corpusmaker::test::noise (50000, 1), 44100));

    DBManager manager (f.root);
    ProgressRecorder recorder;
    manager.addListener (&recorder);
    // Three rates and two files make six steps.
    ASSERT_EQ (LibraryBuilder (manager).build (f.settings ({44100, 48000, 96000})).outcome, LibraryBuilder::Outcome::done);
    // The recorder is declared after the manager and so is destroyed before it; without this call
    // the manager would keep a pointer to a dead listener.
    manager.removeListener (&recorder);

    // Progress is reported at the start of each step as a share of all passes together: step k of
    // 6 gives 100 * k / 6, so 0, 16.7, 33.3 and so on. The last value is 83.3 and no 100 follows.
    const std::vector<float> expected{0.0f, 50.0f / 3, 100.0f / 3, 150.0f / 3, 200.0f / 3, 250.0f / 3};
    ASSERT_EQ (recorder.values.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (recorder.values[i], expected[i], 1e-3);
}

TEST (DBManagerTest, AFileWhoseRowsCannotBeWrittenIsRolledBackAndCountedUnreadable)
{
    Fixture f;
    for (const auto* name : {"a.wav", "b.wav"})
        ASSERT_TRUE (corpusmaker::test::writeMonoWav (f.media.getChildFile (name), corpusmaker::test::noise (50000, 2), 44100));

    // With a known seed the first identifier is known, so its block table can be made to clash.
    const uint64_t seed = 4242;
    // A second manager is used up to learn the identifier. Asking the real one would consume its
    // first value, and a.wav would then get the next.
    DBManager probe (f.root);
    probe.setIdSeed (seed);
    const auto clashingId = juce::String (probe.newFileId());

    DBManager manager (f.root);
    manager.setIdSeed (seed);
    LibraryBuilder builder (manager);
    // The settings carry the same seed as the manager, in place of the fixture's default of 1, so
    // both sources agree on the first identifier.
    ASSERT_TRUE (builder.prepareLibraryFolder (f.settings ({44100}, seed)));
    const auto working = manager.getLayout().getWorkingDatabase ("44100"); // in the staging folder
    ASSERT_TRUE (working.getParentDirectory().createDirectory());
    {
        // The connection lives only in this block and is closed before the analysis starts to use
        // the same file.
        corpusmaker::SqliteConnection db;
        ASSERT_TRUE (db.open (working).isOk());
        ASSERT_TRUE (db.execute ("CREATE TABLE tessiv" + clashingId + " (ID INT PRIMARY KEY, name INT, x TEXT, y REAL, z REAL, w TEXT, p REAL, q INT, r REAL, s INT);").isOk());
        // The old row takes ID 0, which is also the offset of the file's first block. The word
        // 'old' in an INT column stays text in SQLite, so it can be told apart from an identifier
        // later on.
        ASSERT_TRUE (db.execute ("INSERT INTO tessiv" + clashingId + " (ID, name) VALUES (0, 'old');").isOk());
    }

    ProgressRecorder recorder;
    manager.addListener (&recorder);
    manager.countUsableFiles (f.media);
    EXPECT_EQ (manager.analyseFolder (f.media.getFullPathName(), 44100), DBManager::PassResult::completed);
    manager.removeListener (&recorder);

    EXPECT_EQ (manager.getUnreadableCount(), 1);
    EXPECT_EQ (recorder.warnings, juce::StringArray ("Warning! File: a.wav not recognised!"));
    // The rollback has to take the file's entry out of the name table as well, while the next file
    // is still stored.
    EXPECT_EQ (querySqlite (working, "select filename from hashcodeTOfilename;"), "b.wav");
    // The table that was there before is unchanged: one row, still with its old name, so none of
    // a.wav's rows stayed behind.
    EXPECT_EQ (querySqlite (working, "select count(*), max(name) from tessiv" + clashingId + ";"), "1|old");
}

TEST (DBManagerTest, ALockedWorkingDatabaseFailsTheBuildAndLeavesNoLibrary)
{
    Fixture f;
    for (const auto* name : {"a.wav", "b.wav"})
        ASSERT_TRUE (corpusmaker::test::writeMonoWav (f.media.getChildFile (name), corpusmaker::test::noise (50000, 4), 44100));

    DBManager manager (f.root);
    // A short wait, so that the lock turns into an error quickly instead of holding up the test.
    manager.setBusyTimeoutMs (50);
    // Also the mark that the lock has been taken: the hook runs at each progress report but opens
    // the database only while this is null.
    sqlite3* locker = nullptr;
    ProgressRecorder recorder;
    recorder.onProgress = [&]
    {
        // Another process takes the working database as the pass reaches its first file.
        if (locker == nullptr)
        {
            const auto staged = manager.getLayout().getWorkingDatabase ("44100"); // in the build's staging folder
            sqlite3_open (staged.getFullPathName().toRawUTF8(), &locker);
            // SQLite locks are held per connection, so a second connection in this process shuts
            // out the manager's just as another process would.
            sqlite3_exec (locker, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr);
        }
    };
    manager.addListener (&recorder);
    const auto report = LibraryBuilder (manager).build (f.settings());
    manager.removeListener (&recorder);
    // The lock is held until the build has returned, so retries within the build cannot succeed.
    sqlite3_exec (locker, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close (locker);

    EXPECT_EQ (report.outcome, LibraryBuilder::Outcome::failed);
    EXPECT_EQ (report.messages, juce::StringArray (corpusmaker::BuildMessages::cannotCreateDatabases));
    EXPECT_TRUE (report.errorDetail.contains ("locked")) << report.errorDetail;
    EXPECT_FALSE (f.root.getChildFile ("Lib").exists());
    EXPECT_FALSE (LibraryBuilder::stagingRootFor (f.root).exists());
}

TEST (DBManagerTest, AnUnwritableLibraryRootIsAFailedBuild)
{
    Fixture f;
    ASSERT_TRUE (corpusmaker::test::writeMonoWav (f.media.getChildFile ("a.wav"), corpusmaker::test::noise (50000, 4), 44100));
    // The fixture has not created the root, so this makes a plain file at its path.
    ASSERT_TRUE (f.root.replaceWithText ("a file where the root folder should be"));

    DBManager manager (f.root);
    const auto report = LibraryBuilder (manager).build (f.settings());
    EXPECT_EQ (report.outcome, LibraryBuilder::Outcome::failed);
    EXPECT_EQ (report.messages, juce::StringArray (corpusmaker::BuildMessages::cannotCreateDatabases));
    EXPECT_EQ (report.errorDetail, f.root.getFullPathName() + " is a file, not a folder");
    EXPECT_FALSE (report.filesCounted); // refused before any analysis
    // The user's file has to survive the refused build.
    EXPECT_TRUE (f.root.existsAsFile());
    EXPECT_FALSE (LibraryBuilder::stagingRootFor (f.root).exists());
}

TEST (DBManagerTest, AStopIsSeenInsideAFileAtEveryStageOnEveryThread)
{
    Fixture f;
    ASSERT_TRUE (corpusmaker::test::writeWav (f.media.getChildFile ("long.wav"), {corpusmaker::test::noise (48000 * 20, 9)}, 48000));
    const auto oneFile = f.temp.get().getChildFile ("one file");
    // Copied before the short files are added below, so this folder holds long.wav alone while the
    // media folder ends up with four files.
    ASSERT_TRUE (f.media.copyDirectoryTo (oneFile));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (corpusmaker::test::writeWav (f.media.getChildFile ("short " + juce::String (i) + ".wav"), {corpusmaker::test::noise (48000 * 4, 20 + static_cast<uint64_t> (i))}, 48000));

    struct Case
    {
        const char* what;
        juce::File media;
        int threads;
    };
    const Case cases[] = {{"one file", oneFile, 1}, {"four files on four threads", f.media, 4}};
    for (const auto& c : cases)
    {
        auto settings = f.settings ({44100, 48000});
        settings.mediaFolder = c.media;
        settings.threads = c.threads;

        // First count how often one whole build asks: as often whatever the threads' timing.
        int checks = 0;
        {
            DBManager manager (f.root);
            const auto report = LibraryBuilder (manager).build (settings, [&]
                                                                { ++checks; return false; });
            ASSERT_EQ (report.outcome, LibraryBuilder::Outcome::done) << c.what;
            EXPECT_EQ (manager.getHeldRowBytes(), 0) << c.what << ": rows kept after the build";
        }
        // A bound above 20 also keeps the five stopping points below distinct and in order: with
        // 21 checks they would be 2, 4, 10, 16 and 18.
        ASSERT_GT (checks, 20) << c.what << ": a stop would only be seen between files";
        // The finished library has to go, or the later checks that a stopped build leaves no Lib
        // folder would find this one.
        ASSERT_TRUE (f.root.getChildFile ("Lib").deleteRecursively());

        // Then stop at points spread over reading, resampling, hashing, analysis and writing.
        for (const int stopAt : {2, checks / 5, checks / 2, checks * 4 / 5, checks - 3})
        {
            DBManager manager (f.root);
            int calls = 0;
            // Says stop from the given call on, not just once, while calls goes on counting, so
            // any further question shows up in the count.
            const auto report = LibraryBuilder (manager).build (settings, [&]
                                                                { return ++calls >= stopAt; });
            EXPECT_EQ (report.outcome, LibraryBuilder::Outcome::stopped) << c.what << ": stop at " << stopAt << " of " << checks;
            // The builder itself asks once more whether a failed rebuild was a stop.
            EXPECT_LE (calls, stopAt + 1) << c.what << ": asked on after it said stop";
            EXPECT_TRUE (report.messages.isEmpty());
            EXPECT_FALSE (f.root.getChildFile ("Lib").exists()) << c.what << ": stop at " << stopAt;
            EXPECT_FALSE (LibraryBuilder::stagingRootFor (f.root).exists()) << c.what << ": stop at " << stopAt;
            EXPECT_EQ (manager.getHeldRowBytes(), 0) << c.what << ": rows kept after a stop at " << stopAt;
        }
    }
}

TEST (DBManagerTest, OtherRatesAreResampledAndOnlyTheFirstChannelIsAnalysed)
{
    Fixture f;
    const int length96k = 96000 * 2 + 333;
    ASSERT_TRUE (corpusmaker::test::writeMonoWav (f.media.getChildFile ("hi_rate.wav"), corpusmaker::test::sine (length96k, 440, 96000), 96000));
    // Silent first channel, loud second: every row must be silent.
    const int stereoLength = 44100 * 2;
    ASSERT_TRUE (corpusmaker::test::writeWav (f.media.getChildFile ("stereo.wav"),
                                              {std::vector<float> (stereoLength, 0.0f), corpusmaker::test::noise (stereoLength, 5, 0.9f)},
                                              44100));

    DBManager manager (f.root);
    ASSERT_EQ (LibraryBuilder (manager).build (f.settings()).outcome, LibraryBuilder::Outcome::done);

    // Widened to 64 bits before the multiplication, since 192333 * 44100 does not fit in 32 bits.
    // The division rounds down to 88352 samples, which makes 173 blocks; the stereo file also has
    // 173.
    const auto resampledLength = static_cast<int64_t> (length96k) * 44100 / 96000;
    EXPECT_EQ (rowsPerFile (f.database()),
               "hi_rate.wav|" + juce::String (expectedBlocks (resampledLength, 44100)) + "\nstereo.wav|" + juce::String (expectedBlocks (stereoLength, 44100)));
    // Each extreme is taken towards the value that sound would produce: the largest x, p and y,
    // and the smallest z, as silence has a flatness of 1. A largest q of -1 means that no row
    // holds a transient.
    EXPECT_EQ (querySqlite (f.database(), "select max(x), max(p), max(y), min(z), max(q) from AllTablesSC a join hashcodeTOfilename h on a.name = h.hashcodeInt where h.filename = 'stereo.wav';"),
               "0.0|0.0|0.0|1.0|-1");
}

TEST (DBManagerTest, TransientsOfOneFileNeverReachTheNextFilesRows)
{
    Fixture f;
    // Faint noise with four loud bursts that flip sign at every sample and fade by a factor of e
    // per 300 samples. Rows start below 88200, so the burst at 100000 lies beyond the last row at
    // 88064 and the other three are those that can show up.
    auto clicks = corpusmaker::test::noise (44100 * 3, 13, 0.001f);
    for (const int start : {10000, 40000, 70000, 100000})
        for (int i = 0; i < 1500; ++i)
            clicks[static_cast<size_t> (start + i)] = 0.8f * std::exp (-i / 300.0f) * (i % 2 == 0 ? 1.0f : -1.0f);
    ASSERT_TRUE (corpusmaker::test::writeMonoWav (f.media.getChildFile ("a_clicks.wav"), clicks, 44100));
    // The name sorts after a_clicks.wav, so the silent file follows the loud one; a detector that
    // kept its state between files would leave transients here.
    ASSERT_TRUE (corpusmaker::test::writeMonoWav (f.media.getChildFile ("b_silence.wav"), std::vector<float> (44100 * 3, 0.0f), 44100));

    DBManager manager (f.root);
    ASSERT_EQ (LibraryBuilder (manager).build (f.settings()).outcome, LibraryBuilder::Outcome::done);

    // Ends in an open comparison; each use below adds the quoted file name and the semicolon.
    const auto perFile = "select count(*) from AllTablesSC a join hashcodeTOfilename h on a.name = h.hashcodeInt where q >= 0 and h.filename = ";
    EXPECT_GE (querySqlite (f.database(), juce::String (perFile) + "'a_clicks.wav';").getIntValue(), 2);
    EXPECT_EQ (querySqlite (f.database(), juce::String (perFile) + "'b_silence.wav';"), "0");
    // A transient's offset lies inside its row's block.
    EXPECT_EQ (querySqlite (f.database(), "select count(*) from AllTablesSC where q >= 0 and (q < ID or q >= ID + 256);"), "0");
    // A silent block: x, y and p are 0 and the flatness is 1.
    EXPECT_EQ (querySqlite (f.database(), "select distinct x, y, z, p from AllTablesSC a join hashcodeTOfilename h on a.name = h.hashcodeInt where h.filename = 'b_silence.wav';"),
               "0.0|0.0|1.0|0.0");
}

TEST (DBManagerTest, TheRebuildOfRealRecordingsEqualsSqlitesOwnSortRowForRow)
{
    // The library database the build writes from the rows it kept in memory, against the ones made
    // from a working database holding every row: SQLite's own merge and sort give the same dump, the
    // rebuild's own sort the same file. Real drums and tones at both rates; the rows also go to the
    // working database part of the way, when the memory for them runs out after the first file.
    Fixture fixture;
    for (const auto* sample : {"loop_amen", "ambi_choir", "drum_heavy_kick", "bass_thick_c", "elec_blip"})
        for (const auto* variant : {"", " reversed"})
            ASSERT_TRUE (corpusmaker::test::convertWithSox (corpusmaker::test::sonicPiSample (sample), fixture.media.getChildFile (juce::String (sample) + variant + ".wav"), {"-r", "48000", "-c", "2"}, juce::String (variant).isEmpty() ? juce::StringArray{} : juce::StringArray{"reverse"}));

    // Everything but the root and the memory budget is the same in each run. The shared seed
    // matters most, as the rows hold the identifiers and the databases are compared as a whole.
    const auto analyse = [&] (const juce::File& root, int64_t rowsInMemory, DBManager& manager)
    {
        manager.setLibrariesRoot (root);
        manager.setLibraryName ("Lib");
        manager.setIdSeed (5);
        manager.setRowsInMemoryBudget (rowsInMemory);
        manager.countUsableFiles (fixture.media);
        return manager.analyseFolder (fixture.media.getFullPathName(), std::vector<int>{44100, 48000});
    };

    DBManager manager (fixture.root);
    // 128 MB is meant to hold all rows, which the two checks after this confirm: the working
    // database has only its file table, and the manager still holds row bytes.
    ASSERT_EQ (analyse (fixture.root, int64_t{128} << 20, manager), DBManager::PassResult::completed);
    EXPECT_EQ (querySqlite (manager.getLayout().getWorkingDatabase ("44100"), "select count(*) from sqlite_master;"), "1") << "only the file table is written";
    EXPECT_GT (manager.getHeldRowBytes(), 0);
    ASSERT_TRUE (manager.buildClusteredDatabases ({44100, 48000})) << manager.getLastError();

    const auto writtenRoot = fixture.temp.get().getChildFile ("written");
    DBManager written (writtenRoot);
    // With a budget of 0 the block tables go to the working database. No rebuild is run on this
    // manager, because that would remove the tables the comparison below reads.
    ASSERT_EQ (analyse (writtenRoot, 0, written), DBManager::PassResult::completed);
    const auto partRoot = fixture.temp.get().getChildFile ("part");
    DBManager part (partRoot);
    ASSERT_EQ (analyse (partRoot, 1, part), DBManager::PassResult::completed);
    ASSERT_TRUE (part.buildClusteredDatabases ({44100, 48000})) << part.getLastError();

    for (const juce::String rate : {"44100", "48000"})
    {
        const auto reference = fixture.temp.get().getChildFile ("reference " + rate + ".db");
        const auto again = fixture.temp.get().getChildFile ("again " + rate + ".db");
        corpusmaker::SqliteConnection connection;
        const auto working = written.getLayout().getWorkingDatabase (rate);
        ASSERT_GT (std::stoi (querySqlite (working, "select count(*) from sqlite_master;").toStdString()), 10);
        // Built before the sort budget is set to 0: that setting stays on the connection, and this
        // copy has to come from the in-memory sort.
        ASSERT_TRUE (connection.buildLibraryDatabase (working, again).isOk());
        EXPECT_TRUE (connection.wasSortedInMemory()) << "the analysis' own rows are sorted in memory";
        connection.setSortInMemoryBudget (0);
        // The same input sorted by SQLite itself. Its file may be laid out differently, so it is
        // compared by its dump, while the files from the in-memory sort are compared byte for byte
        // through their checksums.
        ASSERT_TRUE (connection.buildLibraryDatabase (working, reference).isOk()) << connection.getLastStatus().describe();
        const auto dump = querySqlite (fixture.database (rate), ".dump");
        EXPECT_GT (std::stoi (querySqlite (reference, "select count(*) from AllTablesFAV;").toStdString()), 1000);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole database dumps.
        EXPECT_TRUE (dump == querySqlite (reference, ".dump")) << "at " << rate;
        EXPECT_EQ (corpusmaker::test::md5sumOf (fixture.database (rate)), corpusmaker::test::md5sumOf (again)) << "at " << rate;
        EXPECT_EQ (corpusmaker::test::md5sumOf (partRoot.getChildFile ("Lib/Clustering/" + rate + "/Clustered_" + rate + "_256.db")), corpusmaker::test::md5sumOf (again)) << "at " << rate;
    }
}
