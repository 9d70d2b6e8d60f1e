/*
 * Builds sound libraries from start to end, both in process and by running the command-line tool,
 * and checks the results on disk. Each test fills its own temporary folder with recordings
 * converted by sox, generated WAV files or deliberately damaged ones. A finished build leaves one
 * SQLite database per rate under the library's Clustering folder, and the tests query these for
 * file names, identifiers and block counts. The expected counts come from one formula over the
 * sample count. Builds that are refused, stopped or find nothing usable must leave the libraries
 * root as it was.
 */
#include "PipedSoundFiles.h"
#include "RefusedLibraryNames.h"
#include "TestAudio.h"
#include "TestEnvironment.h"

#include <corpusmaker/engine/BuildMessages.h>
#include <corpusmaker/engine/LibraryBuilder.h>
#include <gtest/gtest.h>
#include <platform/LibraryNameRule.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

using corpusmaker::DBManager;
using corpusmaker::LibraryBuilder;
using corpusmaker::test::querySqlite;
using corpusmaker::test::runProcess;

namespace
{
// Missing parents are made too, so making a library folder inside the root also brings the root
// into being. A folder that exists already is kept with its contents.
juce::File makeFolder (const juce::File& parent, const juce::String& name)
{
    const auto folder = parent.getChildFile (name);
    folder.createDirectory();
    return folder;
}

// soxi counts samples per channel, so the result needs no division for a file with several
// channels.
int64_t soxSampleCount (const juce::File& file)
{
    return runProcess ({"soxi", "-s", file.getFullPathName()}).output.trim().getLargeIntValue();
}

// A block starts at every 256th sample that still has more than one second after it. At 44100, a
// length of 44100 gives 0 blocks, 44101 to 44356 give 1, 44357 gives 2, and 60000 gives 15899 /
// 256 + 1 = 63. The test for length > rate keeps the subtraction from going below zero.
int expectedBlocks (int64_t length, int rate)
{
    return length > rate ? static_cast<int> ((length - rate - 1) / 256 + 1) : 0;
}

// Block rows carry a file's identifier, not its name, so the count goes through the name table. A
// quote in the name is doubled, as SQL needs. The result is the text sqlite3 printed, which
// callers turn into a number or compare as it is.
juce::String blockCount (const juce::File& database, const juce::String& fileName)
{
    return querySqlite (database, "select count(a.ID) from AllTablesSC a join hashcodeTOfilename h on a.name = h.hashcodeInt where h.filename = '" + fileName.replace ("'", "''") + "';");
}

// Leaves out the silence entry, whose identifier is 1111111, so only real files remain. Sorting is
// case-sensitive; callers sort their expected list the same way, or write it in that order.
juce::StringArray storedFileNames (const juce::File& database)
{
    auto names = juce::StringArray::fromLines (querySqlite (database, "select filename from hashcodeTOfilename where hashcodeInt != 1111111;"));
    names.sort (false);
    return names;
}

// Member order matters: the temporary folder is initialised first because the other two paths are
// derived from it, and it is destroyed last. The root is only a path here; the build has to create
// the folder.
struct RealSounds
{
    sonaplex::test::ScopedTempFolder temp;
    juce::File media = makeFolder (temp.get(), "real media");
    juce::File root = temp.get().getChildFile ("libraries");

    // Real recordings in every format a library takes, and names that need care.
    RealSounds()
    {
        using corpusmaker::test::convertWithSox;
        using corpusmaker::test::sonicPiSample;
        convertWithSox (sonicPiSample ("ambi_choir"), media.getChildFile ("ambi_choir.wav"));
        convertWithSox (sonicPiSample ("loop_amen"), media.getChildFile ("Loop 'Amen' \xc3\xa9t\xc3\xa9.wav"));
        convertWithSox (sonicPiSample ("bass_voxy_c"), media.getChildFile ("bass voxy.aif"));
        convertWithSox (sonicPiSample ("guit_em9"), media.getChildFile ("guitar.ogg"));
        // The "48k" in the name is what the first test goes by to tell a 48 kHz file from the 44.1
        // kHz ones, so the name and the option must change together.
        convertWithSox (sonicPiSample ("loop_tabla"), media.getChildFile ("tabla48k.wav"), {"-r", "48000"});
    }
};
} // namespace

TEST (LibraryBuilderTest, ALibraryOfRealSoundsOpensWithSqlite3AsSpecifiedPerRate)
{
    RealSounds sounds;
    const auto files = sounds.media.findChildFiles (juce::File::findFiles, false);
    // The constructor does not check its conversions; one that made no file shows up here.
    ASSERT_EQ (files.size(), 5);

    DBManager manager (sounds.root);
    const auto report = LibraryBuilder (manager).build ({sounds.media, "Real Sounds", {48000, 44100}, sounds.root, 99});
    // Asserted, since everything below reads databases that exist only after a finished build.
    ASSERT_EQ (report.outcome, LibraryBuilder::Outcome::done) << report.messages.joinIntoString ("\n") << report.errorDetail;
    EXPECT_EQ (report.messages, juce::StringArray (corpusmaker::BuildMessages::done));

    const auto library = sounds.root.getChildFile ("Real Sounds");
    juce::StringArray entries;
    for (const auto& entry : library.findChildFiles (juce::File::findFilesAndDirectories, true))
        entries.add (entry.getRelativePathFrom (library));
    // Directory order is not fixed, so the list is sorted. Comparing it whole also proves that
    // nothing else, such as a journal or a working file, stays behind in the library.
    entries.sort (false);
    EXPECT_EQ (entries.joinIntoString (","), "Clustering,Clustering/44100,Clustering/44100/Clustered_44100_256.db,"
                                             "Clustering/48000,Clustering/48000/Clustered_48000_256.db,NewSamplesPath.txt");
    // Read as raw bytes, so that a newline or any other byte added after the path would fail the
    // comparison.
    juce::MemoryBlock samplesPath;
    ASSERT_TRUE (library.getChildFile ("NewSamplesPath.txt").loadFileAsData (samplesPath));
    EXPECT_EQ (samplesPath.toString(), sounds.media.getFullPathName());

    for (const int rate : {44100, 48000})
    {
        const auto db = library.getChildFile ("Clustering/" + juce::String (rate) + "/Clustered_" + juce::String (rate) + "_256.db");
        SCOPED_TRACE (db.getFullPathName());

        // sqlite_master lists indices and views as well as tables, so this also shows that the
        // database has none.
        EXPECT_EQ (querySqlite (db, "select name from sqlite_master order by name;"), "AllTablesFAV\nAllTablesSC\nAllTablesSF\nhashcodeTOfilename");
        for (const auto* table : {"AllTablesFAV", "AllTablesSC", "AllTablesSF"})
            EXPECT_EQ (querySqlite (db, juce::String ("select group_concat(name || ' ' || type, ', ') from pragma_table_info('") + table + "');"),
                       "ID INT, name INT, x REAL, y REAL, z REAL, w TEXT, p REAL, q INT, r REAL, s INT");
        EXPECT_EQ (querySqlite (db, "select group_concat(name || ' ' || type, ', ') from pragma_table_info('hashcodeTOfilename');"),
                   "hashcodeInt INT, hashcode INT, filename TEXT, fileURL TEXT");

        // Rows in ascending x, y, z by rowid; the silence entry once in each, last among the files.
        EXPECT_EQ (querySqlite (db, "select count(*) from AllTablesFAV a join AllTablesFAV b on b.rowid = a.rowid + 1 where b.x < a.x;"), "0");
        // The self-join pairs a row with the one at the next rowid and counts the pairs that
        // descend. Equal neighbours pass, because only "less than" counts. Each table has its own
        // sort column: x, y and z in turn.
        EXPECT_EQ (querySqlite (db, "select count(*) from AllTablesSC a join AllTablesSC b on b.rowid = a.rowid + 1 where b.y < a.y;"), "0");
        EXPECT_EQ (querySqlite (db, "select count(*) from AllTablesSF a join AllTablesSF b on b.rowid = a.rowid + 1 where b.z < a.z;"), "0");
        // A second silence row in a table would print a second line and fail, so this checks that
        // there is exactly one as well as its values.
        for (const auto* table : {"AllTablesFAV", "AllTablesSC", "AllTablesSF"})
            EXPECT_EQ (querySqlite (db, juce::String ("select ID, name, x, y, z, w, p, q, r, s from ") + table + " where name = 1111111;"), "0|1111111|0.0|0.0|0.0||0.0|-1|0.0|0");
        EXPECT_EQ (querySqlite (db, "select hashcodeInt, filename, fileURL from hashcodeTOfilename order by rowid desc limit 1;"), "1111111|silence|");
        // SQLite keeps a type per value, whatever the column declares, so the declarations above
        // do not settle what was stored. A single distinct line means that all block rows agree.
        EXPECT_EQ (querySqlite (db, "select distinct typeof(ID), typeof(name), typeof(x), typeof(y), typeof(z), typeof(w), typeof(p), typeof(q), typeof(r), typeof(s) from AllTablesSC where name != 1111111;"),
                   "integer|integer|real|real|real|text|real|integer|real|integer");

        EXPECT_EQ (storedFileNames (db).size(), 5);
        for (const auto& file : files)
        {
            SCOPED_TRACE (file.getFileName());
            // Doubles the quotes for SQL; "Loop 'Amen'" would end the string early without it.
            const auto quoted = file.getFileName().replace ("'", "''");
            // hashcode is the MD5 of the file's bytes and so the same in any build, while
            // hashcodeInt is an identifier given out afresh at each rate.
            EXPECT_EQ (querySqlite (db, "select hashcode || '|' || fileURL from hashcodeTOfilename where filename = '" + quoted + "';"),
                       corpusmaker::test::md5sumOf (file) + "|" + file.getFullPathName());

            // One row per 256 samples, at offsets 0, 256, 512, ...
            const auto count = blockCount (db, file.getFileName()).getIntValue();
            EXPECT_GT (count, 0);
            // The count comes from AllTablesSC and the offsets from AllTablesFAV, so the two
            // tables must agree. Distinct offsets rule out duplicates: 63 blocks would end at 62 x
            // 256 = 15872.
            EXPECT_EQ (querySqlite (db, "select count(distinct ID), max(ID), min(ID) from AllTablesFAV a join hashcodeTOfilename h on a.name = h.hashcodeInt where h.filename = '" + quoted + "';"),
                       juce::String (count) + "|" + juce::String ((count - 1) * 256) + "|0");

            const auto nativeRate = file.getFileName().contains ("48k") ? 48000 : 44100;
            // Exact counts are checked for WAV and AIFF only; here the Ogg file just has to give
            // some blocks.
            if (!file.hasFileExtension ("ogg"))
            {
                const auto length = soxSampleCount (file);
                // Multiplies before dividing and drops the fraction: 48001 samples at 48 kHz
                // become 44100 at 44.1 kHz, exactly one second and so no block, where rounding up
                // would give one.
                const auto atRate = rate == nativeRate ? length : length * rate / nativeRate;
                EXPECT_EQ (count, expectedBlocks (atRate, rate));
            }
        }
    }

    // Distinct identifiers per rate: each pass gives every file a fresh one.
    const auto ids44 = querySqlite (library.getChildFile ("Clustering/44100/Clustered_44100_256.db"), "select group_concat(hashcodeInt) from hashcodeTOfilename where hashcodeInt != 1111111;");
    const auto ids48 = querySqlite (library.getChildFile ("Clustering/48000/Clustered_48000_256.db"), "select group_concat(hashcodeInt) from hashcodeTOfilename where hashcodeInt != 1111111;");
    EXPECT_NE (ids44, ids48);
}

TEST (LibraryBuilderTest, BadInputIsWarnedAboutAndOnlyUsableFilesAreKept)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto media = makeFolder (temp.get(), "bad media");
    const auto root = temp.get().getChildFile ("libraries");
    using corpusmaker::test::convertWithSox;
    using corpusmaker::test::sonicPiSample;

    // Usable.
    ASSERT_TRUE (convertWithSox (sonicPiSample ("ambi_drone"), media.getChildFile ("good \"quoted\" name.wav")));
    ASSERT_TRUE (convertWithSox (sonicPiSample ("ambi_glass_hum"), media.getChildFile ("eight channels 96k.wav"), {"-r", "96000", "-c", "8"}));
    ASSERT_TRUE (convertWithSox (sonicPiSample ("guit_e_fifths"), media.getChildFile ("8 bit.wav"), {"-b", "8", "-e", "unsigned-integer"}));
    ASSERT_TRUE (convertWithSox (sonicPiSample ("ambi_piano"), media.getChildFile ("float.wav"), {"-b", "32", "-e", "floating-point"}));
    ASSERT_TRUE (convertWithSox (sonicPiSample ("bass_thick_c"), media.getChildFile ("\xd0\xb1\xd0\xb0\xd1\x81 \xe6\x97\xa5\xe6\x9c\xac.ogg")));
    const auto locked = media.getChildFile ("no permissions.wav");
    ASSERT_TRUE (convertWithSox (sonicPiSample ("ambi_dark_woosh"), locked));
    ASSERT_TRUE (locked.setReadOnly (true) && ::chmod (locked.getFullPathName().toRawUTF8(), 0) == 0);
    // The expected counts, messages, warnings and stored names below all branch on this, since the
    // locked file is a usable sound for a user who can read it.
    const auto lockedReadable = ::access (locked.getFullPathName().toRawUTF8(), R_OK) == 0; // root reads anyway

    // Too short.
    ASSERT_TRUE (convertWithSox (sonicPiSample ("drum_heavy_kick"), media.getChildFile ("tenth of a second.wav"), {}, {"trim", "0", "0.1"}));
    // A valid header with no samples counts as too short, not as unreadable.
    ASSERT_TRUE (corpusmaker::test::writeMonoWav (media.getChildFile ("empty header only.wav"), {}, 44100));

    // Unreadable.
    ASSERT_TRUE (media.getChildFile ("empty.wav").create());
    ASSERT_TRUE (media.getChildFile ("text.wav").replaceWithText ("this is not a sound file\n"));
    // Made only as a source of real WAV bytes for the two truncated files, and deleted once loaded
    // so that it is not counted as a sound.
    ASSERT_TRUE (convertWithSox (sonicPiSample ("loop_amen"), media.getChildFile ("source.wav")));
    juce::MemoryBlock wav;
    ASSERT_TRUE (media.getChildFile ("source.wav").loadFileAsData (wav));
    ASSERT_TRUE (media.getChildFile ("source.wav").deleteFile());
    // The format chunk of a WAV file ends at byte 36 at the earliest, so 30 bytes stop inside it.
    ASSERT_TRUE (media.getChildFile ("truncated in header.wav").replaceWithData (wav.getData(), 30));
    // Here the header is intact but promises about twice the sound data that follows.
    ASSERT_TRUE (media.getChildFile ("truncated in data.wav").replaceWithData (wav.getData(), wav.getSize() / 2));
    // A valid sound, left out for its extension alone: it counts as skipped, not as unreadable.
    ASSERT_TRUE (convertWithSox (sonicPiSample ("ambi_choir"), media.getChildFile ("long extension.aiff")));

    // Not sounds, or not directly in the folder: skipped, each named with the reason.
    ASSERT_TRUE (media.getChildFile ("notes.txt").replaceWithText ("hello"));
    ASSERT_TRUE (convertWithSox (sonicPiSample ("ambi_choir"), makeFolder (media, "sub folder").getChildFile ("nested.wav")));

    DBManager manager (root);
    juce::StringArray warnings;
    // Collects warning lines into a list it holds by reference, so the list is declared first and
    // outlives it. It has to be taken off the manager before either goes out of scope.
    struct Collector final : DBManager::Listener
    {
        explicit Collector (juce::StringArray& w)
            : lines (w)
        {
        }
        void progressChanged (float) override {}
        void fileWarning (const juce::String& line) override { lines.add (line); }
        juce::StringArray& lines;
    } collector (warnings);
    manager.addListener (&collector);
    const auto report = LibraryBuilder (manager).build ({media, "Bad Input", {44100}, root, 5});
    manager.removeListener (&collector);
    ::chmod (locked.getFullPathName().toRawUTF8(), 0644);

    // The sound files that gave frames are usable; the .aiff is skipped like the text file and the folder.
    const auto unreadable = 4 + (lockedReadable ? 0 : 1);
    ASSERT_EQ (report.outcome, LibraryBuilder::Outcome::done) << report.errorDetail;
    // Five good files, the locked one, two too short and four damaged. The .aiff, the text file
    // and the sub folder are not among the 12; they make up the skipped count of 3.
    EXPECT_EQ (report.soundFileCount, 12);
    EXPECT_EQ (report.usableCount, lockedReadable ? 6 : 5);
    EXPECT_EQ (report.tooShortCount, 2);
    EXPECT_EQ (report.unreadableCount, unreadable);
    EXPECT_EQ (report.skippedCount, 3);
    juce::StringArray expectedMessages;
    expectedMessages.add (corpusmaker::BuildMessages::done);
    // Every file left out says so, by name; nothing kept is without frames, so nothing "might" go wrong.
    // Each file that cannot be read is named with why, a line per reason.
    expectedMessages.add ("2 of your samples are less than a second and were left out: empty header only.wav, tenth of a second.wav.\n" + juce::String (unreadable)
                          + " of your samples are unreadable and were left out:\nempty.wav: it is empty.\n"
                          + (lockedReadable ? "" : "no permissions.wav: Permission denied.\n")
                          + "text.wav: it is not a WAV, AIFF or Ogg Vorbis file.\ntruncated in data.wav: it is cut short, its sound data ending before its header says.\n"
                          + "truncated in header.wav: its WAV header cannot be read.\n"
                          + "3 of the items in your folder were skipped: only .wav, .aif and .ogg files directly inside it are read.\n");
    // Compared as joined text, so a message too many or too few fails as surely as a changed word.
    EXPECT_EQ (report.messages.joinIntoString ("|"), expectedMessages.joinIntoString ("|"));

    juce::StringArray expectedWarnings{"Warning! File: empty header only.wav too short for analysis!",
                                       "Warning! File: empty.wav not recognised! (it is empty)",
                                       "Warning! File: long extension.aiff skipped: only .wav, .aif and .ogg files are read",
                                       "Warning! File: tenth of a second.wav too short for analysis!",
                                       "Warning! File: text.wav not recognised! (it is not a WAV, AIFF or Ogg Vorbis file)",
                                       "Warning! File: truncated in data.wav not recognised! (it is cut short, its sound data ending before its header says)",
                                       "Warning! File: truncated in header.wav not recognised! (its WAV header cannot be read)",
                                       "Warning! File: notes.txt skipped: only .wav, .aif and .ogg files are read",
                                       "Warning! Folder: sub folder skipped: sounds in folders inside the chosen folder are not read"};
    if (!lockedReadable)
        expectedWarnings.add ("Warning! File: no permissions.wav not recognised! (Permission denied)");
    // Both lists are sorted, so this test checks which warnings come and how often, not their
    // order.
    expectedWarnings.sort (false);
    warnings.sort (false);
    EXPECT_EQ (warnings, expectedWarnings);

    // The Cyrillic and Japanese name is wrapped as UTF-8 because a plain literal given to a
    // juce::String is taken as ASCII.
    juce::StringArray expectedNames{"8 bit.wav", "eight channels 96k.wav", "float.wav", "good \"quoted\" name.wav", juce::String (juce::CharPointer_UTF8 ("\xd0\xb1\xd0\xb0\xd1\x81 \xe6\x97\xa5\xe6\x9c\xac.ogg"))};
    if (lockedReadable)
        expectedNames.add ("no permissions.wav");
    expectedNames.sort (false);
    const auto db = root.getChildFile ("Bad Input/Clustering/44100/Clustered_44100_256.db");
    EXPECT_EQ (storedFileNames (db), expectedNames);
    // The eight channels count once: only the sample count per channel is scaled, by 44100 /
    // 96000.
    EXPECT_EQ (blockCount (db, "eight channels 96k.wav").getIntValue(),
               expectedBlocks (soxSampleCount (media.getChildFile ("eight channels 96k.wav")) * 44100 / 96000, 44100));
}

TEST (LibraryBuilderTest, RefusalsAndReportsFollowTheRules)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto root = temp.get().getChildFile ("libraries");
    const auto empty = makeFolder (temp.get(), "empty");
    const auto shortOnly = makeFolder (temp.get(), "short only");
    // 20000 samples at 44.1 kHz last 0.45 seconds, which is too short.
    ASSERT_TRUE (corpusmaker::test::writeMonoWav (shortOnly.getChildFile ("a.wav"), corpusmaker::test::noise (20000, 1), 44100));
    ASSERT_TRUE (shortOnly.getChildFile ("b.ogg").replaceWithText ("not ogg"));
    const auto huge = makeFolder (temp.get(), "huge");
    ASSERT_TRUE (huge.getChildFile ("big.wav").create());
    // Stretches the empty file to 1,000,000,000 bytes without writing them. It holds no sound, so
    // the refusal has to come from its size.
    std::filesystem::resize_file (std::filesystem::path (huge.getChildFile ("big.wav").getFullPathName().toStdString()), 1000000000);
    // Brings the root into being and stands for a library that was there before; it must outlast
    // all the builds below.
    const auto sibling = makeFolder (root, "Sibling");
    ASSERT_TRUE (sibling.getChildFile ("keep.txt").create());
    const auto missing = temp.get().getChildFile ("not there");
    const auto notAFolder = temp.get().getChildFile ("a file.wav");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));

    // Files of exactly one second are analysed but start no block: nothing to play.
    const auto oneSecond = makeFolder (temp.get(), "one second each");
    for (const auto* name : {"a.wav", "b.wav"})
        ASSERT_TRUE (corpusmaker::test::writeMonoWav (oneSecond.getChildFile (name), corpusmaker::test::noise (44100, 2), 44100));
    // 96001 samples at 96 kHz give one block at 96 kHz, and exactly 44100 samples at 44.1 kHz.
    const auto framesAtOneRate = makeFolder (temp.get(), "frames at one rate");
    ASSERT_TRUE (corpusmaker::test::writeMonoWav (framesAtOneRate.getChildFile ("a.wav"), corpusmaker::test::noise (96001, 2), 96000));

    // A refused build is turned down for its settings or for the folder as a whole, before any
    // files are counted. One that is not usable did look through the files and found nothing to
    // play.
    struct Case
    {
        const char* what;
        LibraryBuilder::Settings settings;
        LibraryBuilder::Outcome outcome;
        juce::StringArray messages;
    };
    using Outcome = LibraryBuilder::Outcome;
    namespace m = corpusmaker;
    // The first case lacks both a rate and a name, and only the missing rate is reported: the rate
    // is checked first.
    std::vector<Case> cases = {
        {"no rate, no name", {empty, "", {}, root, 1}, Outcome::refused, {m::BuildMessages::noRateChosen}},
        {"blank name", {empty, "   ", {44100}, root, 1}, Outcome::refused, {m::BuildMessages::noNameGiven}},
        {"folder of 1 GB", {huge, "Huge", {44100}, root, 1}, Outcome::refused, {m::BuildMessages::folderTooLarge}},
        {"missing folder", {missing, "Missing", {44100}, root, 1}, Outcome::refused, {"The folder " + missing.getFullPathName() + " does not exist"}},
        {"file for a folder", {notAFolder, "File", {44100}, root, 1}, Outcome::refused, {notAFolder.getFullPathName() + " is not a folder"}},
        {"no sounds", {empty, "Empty", {44100}, root, 1}, Outcome::notUsable, {m::BuildMessages::noSamples}},
        {"nothing usable", {shortOnly, "Short", {44100, 48000}, root, 1}, Outcome::notUsable, {"1 of your samples is less than a second and was left out: a.wav.\n1 of your samples is unreadable and was left out:\nb.ogg: it is not a WAV, AIFF or Ogg Vorbis file.\n\nNone of your samples are usable, this Library is not going to work"}},
        {"no frame at any rate", {oneSecond, "One Second", {44100, 48000}, root, 1}, Outcome::notUsable, {m::BuildMessages::noFrames}},
        {"no frame at one rate", {framesAtOneRate, "One Rate", {44100, 96000}, root, 1}, Outcome::notUsable, {"1 of your samples is exactly one second long: a sample needs more than one second to give a frame to play: a.wav.\n" + juce::String (m::BuildMessages::noFrames).replace ("to play", "to play at 44100 Hz")}},
    };
    // The shared list of bad names runs against the empty folder. Since each must come back
    // refused and not as "no sounds", the name is judged before the folder's contents.
    for (const auto& refused : corpusmaker::test::refusedLibraryNames())
        cases.push_back ({refused.what, {empty, refused.name, {44100}, root, 1}, Outcome::refused, {refused.message}});

    for (const auto& c : cases)
    {
        DBManager manager (root);
        const auto report = LibraryBuilder (manager).build (c.settings);
        EXPECT_EQ (report.outcome, c.outcome) << c.what;
        EXPECT_EQ (report.messages.joinIntoString ("|"), c.messages.joinIntoString ("|")) << c.what;
        EXPECT_FALSE (report.libraryKept) << c.what;
        EXPECT_EQ (report.filesCounted, c.outcome != Outcome::refused) << c.what;
        // Only names that pass the check are looked up on disk. A refused one may lead elsewhere:
        // ".." below the root is the temporary folder itself, which exists.
        if (!LibraryBuilder::checkName (c.settings.libraryName))
        {
            EXPECT_FALSE (root.getChildFile (c.settings.libraryName).exists()) << c.what;
        }
    }
    // Nothing but the library that was there before.
    EXPECT_EQ (root.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
    EXPECT_TRUE (sibling.getChildFile ("keep.txt").existsAsFile());
    // A build that ends without a library must also clear away the folder it was working in.
    EXPECT_FALSE (LibraryBuilder::stagingRootFor (root).exists());
}

TEST (LibraryBuilderTest, AnOldLibraryIsReplacedOnlyByASuccessfulBuildMadeOutsideTheRoot)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto root = temp.get().getChildFile ("libraries");
    // Only works out the path. Whether the folder exists is checked after each build, when it has
    // to be gone again.
    const auto staging = LibraryBuilder::stagingRootFor (root);
    EXPECT_FALSE (staging.isAChildOf (root));
    EXPECT_TRUE (staging.isHidden());
    const auto media = makeFolder (temp.get(), "media");
    // 60000 samples are about 1.36 seconds, long enough for 63 blocks.
    ASSERT_TRUE (corpusmaker::test::writeMonoWav (media.getChildFile ("a.wav"), corpusmaker::test::noise (60000, 5), 44100));
    const auto old = makeFolder (root, "Lib");
    ASSERT_TRUE (old.getChildFile ("old.txt").replaceWithText ("old"));

    struct Case
    {
        const char* what;
        std::function<bool()> stop;
        bool replaced;
    };
    // Shared with the stop function below: its first three calls let the build go on and the
    // fourth stops it, by which time work has begun.
    int calls = 0;
    // The order matters: the stopped build must run while the old library is still there, as the
    // finished one replaces it.
    const Case cases[] = {
        {"stopped in the pass", [&]
         { return ++calls > 3; },
         false},
        {"finished", nullptr, true},
    };
    for (const auto& c : cases)
    {
        DBManager manager (root);
        bool sawStaging = false;
        // The builder calls this function while it works and stops when it returns true. The same
        // calls serve to look at where the manager's layout points, which must be inside the
        // staging folder at least once.
        const auto report = LibraryBuilder (manager).build ({media, "Lib", {44100}, root, 1}, [&]
                                                            {
                                                               sawStaging = sawStaging || manager.getLayout().getLibraryFolder().isAChildOf (staging);
                                                               return c.stop != nullptr && c.stop(); });
        EXPECT_TRUE (sawStaging) << c.what;
        EXPECT_EQ (report.outcome, c.replaced ? LibraryBuilder::Outcome::done : LibraryBuilder::Outcome::stopped) << c.what;
        // Replaced means replaced whole: the old file goes away and the new database is not merged
        // in beside it.
        EXPECT_EQ (old.getChildFile ("old.txt").existsAsFile(), !c.replaced) << c.what;
        EXPECT_EQ (old.getChildFile ("Clustering/44100/Clustered_44100_256.db").existsAsFile(), c.replaced) << c.what;
        // Whatever the outcome, the manager ends up pointing at the library's own folder and no
        // longer at the staging one.
        EXPECT_EQ (manager.getLayout().getLibraryFolder(), old) << c.what;
        EXPECT_FALSE (staging.exists()) << c.what;
    }
}

TEST (LibraryBuilderTest, CommandLineDriverBuildsRepeatableLibraries)
{
    RealSounds sounds;
    const juce::String tool (CORPUS_BUILD_PATH);
    // Fixes the seed, so that two runs differ only in the name. With empty rates the option is
    // left out altogether, which is how the refusal for a missing rate is provoked below.
    const auto run = [&] (const juce::String& name, const juce::String& rates)
    {
        juce::StringArray arguments{tool, "--folder", sounds.media.getFullPathName(), "--name", name, "--root", sounds.root.getFullPathName(), "--seed", "31337"};
        if (rates.isNotEmpty())
            arguments.addArray ({"--rates", rates});
        return runProcess (arguments);
    };

    const auto first = run ("One", "44100");
    ASSERT_EQ (first.exitCode, 0) << first.output;
    EXPECT_TRUE (first.output.contains ("outcome: done")) << first.output;
    const auto second = run ("Two", "44100");
    ASSERT_EQ (second.exitCode, 0) << second.output;

    // Gives one line per stored file in rowid order, with its identifier, name and number of
    // blocks. Equal text therefore means the same identifiers in the same order, not just the same
    // files.
    const auto ids = [&] (const juce::String& name)
    {
        return querySqlite (sounds.root.getChildFile (name + "/Clustering/44100/Clustered_44100_256.db"),
                            "select hashcodeInt, filename, count(*) from hashcodeTOfilename h join AllTablesSC a on a.name = h.hashcodeInt group by h.rowid order by h.rowid;");
    };
    EXPECT_EQ (ids ("One"), ids ("Two"));
    // The five sounds and the silence entry.
    EXPECT_EQ (juce::StringArray::fromLines (ids ("One")).size(), 6);

    const auto refused = run ("Three", "");
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_TRUE (refused.output.contains (corpusmaker::BuildMessages::noRateChosen)) << refused.output;
    // Exit code 1 is a build that was refused, 2 a command line whose values are not accepted.
    EXPECT_EQ (run ("Four", "12345").exitCode, 2);
    for (const auto* threads : {"0", "-2", "many", ""})
    {
        // The option stands last, so that in the empty case nothing follows it that could be taken
        // for its value.
        auto arguments = juce::StringArray{tool, "--folder", sounds.media.getFullPathName(), "--name", "Five", "--rates", "44100", "--root", sounds.root.getFullPathName(), "--threads"};
        if (juce::String (threads).isNotEmpty())
            arguments.add (threads);
        const auto refusedThreads = runProcess (arguments);
        EXPECT_EQ (refusedThreads.exitCode, 2) << threads;
        EXPECT_TRUE (refusedThreads.output.contains ("--threads takes a number")) << threads << refusedThreads.output;
    }

    // A refused name names no folder: no "library:" line pointing at the root's parent or at a
    // home folder, and the message says the name is not allowed.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    // "~/Sounds" breaks two rules and is reported for its separator, so that rule is applied
    // before the one for the tilde.
    const std::pair<const char*, juce::String> refusedNames[] = {
        {"..", corpusmaker::BuildMessages::nameIsDots},
        {"~", corpusmaker::BuildMessages::nameStartsWithTilde},
        {"~root", corpusmaker::BuildMessages::nameStartsWithTilde},
        {"~/Sounds", corpusmaker::BuildMessages::nameHasSeparator},
        {".replaced", corpusmaker::BuildMessages::nameIsBuildersOwn},
        {"Lib\\0377\\0376", juce::String (corpusmaker::BuildMessages::nameNotUtf8) + "Lib\\xFF\\xFE"}, // printf writes the two bytes
    };
    for (const auto& [name, message] : refusedNames)
    {
        // Passed as raw bytes: a name that is not UTF-8 must reach the program as it is.
        const auto refusedName = runProcess ({"sh", "-c", "exec \"$0\" --folder \"$1\" --name \"$(printf '%b' \"$2\")\" --rates 44100 --root \"$3\"", tool, sounds.media.getFullPathName(), name, sounds.root.getFullPathName()});
        // The shell replaces itself with the tool through exec, so this is the tool's own exit
        // code.
        EXPECT_EQ (refusedName.exitCode, 1) << name << refusedName.output;
        EXPECT_TRUE (refusedName.output.contains (message)) << name << refusedName.output;
        EXPECT_FALSE (refusedName.output.contains ("library:")) << name << refusedName.output;
        EXPECT_FALSE (refusedName.output.contains ("usable:")) << name << refusedName.output;
        EXPECT_FALSE (refusedName.output.contains ("cannot create")) << name << refusedName.output;
        // The newline limits the match to a line that ends in the home folder; a longer path below
        // it may well appear.
        EXPECT_FALSE (refusedName.output.contains (home + "\n")) << name << refusedName.output;
    }
    EXPECT_EQ (sounds.root.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 2) << "only One and Two";

    // The name "--progress" is a name: progress printing stays off.
    const auto named = run ("--progress", "44100");
    EXPECT_EQ (named.exitCode, 0) << named.output;
    EXPECT_FALSE (named.output.contains ("progress ")) << named.output;
    EXPECT_TRUE (sounds.root.getChildFile ("--progress").isDirectory());
    // The counterpart to the run above: with the real switch the word does appear, so its absence
    // there means something.
    const auto withProgress = runProcess ({tool, "--folder", sounds.media.getFullPathName(), "--name", "Six", "--root", sounds.root.getFullPathName(), "--rates", "44100", "--progress"});
    EXPECT_TRUE (withProgress.output.contains ("progress ")) << withProgress.output;
}

// Sound files written to a pipe (sox's, and headers with the placeholder lengths other writers
// leave) are analysed whole by the command line; only the file truly cut short is left out, as
// damaged, by name.
TEST (LibraryBuilderTest, CommandLineAnalysesFilesWrittenToAPipeWholeAndNamesTheOneCutShort)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto media = temp.get().getChildFile ("piped");
    const auto root = temp.get().getChildFile ("libraries");
    const auto files = sonaplex::test::writePipedSoundFiles (media, temp.get().getChildFile ("references"));
    // Nine whole files and one cut short, which is where the counts below come from.
    ASSERT_EQ (files.size(), 10u);

    const auto built = runProcess ({CORPUS_BUILD_PATH, "--folder", media.getFullPathName(), "--name", "Piped", "--root", root.getFullPathName(), "--rates", "44100"});
    ASSERT_EQ (built.exitCode, 0) << built.output;
    EXPECT_TRUE (built.output.contains ("usable: 9, too short: 0, unreadable: 1,")) << built.output;
    EXPECT_TRUE (built.output.contains ("cut short.wav: it is cut short, its sound data ending before its header says.")) << built.output;

    const auto db = root.getChildFile ("Piped/Clustering/44100/Clustered_44100_256.db");
    juce::StringArray whole;
    for (const auto& file : files)
    {
        if (!file.isWhole)
            continue;
        whole.add (file.name);
        // Every frame analysed, at the library's rate (sox's own at 48 kHz, the others at 44.1 kHz).
        const auto length = static_cast<int64_t> (file.expected.size());
        // The name tells the rate, so files made by sox must keep their prefix. 96000 samples at
        // 48 kHz become 88200 here, which give 44099 / 256 + 1 = 173 blocks.
        const auto atLibraryRate = file.name.startsWith ("sox") ? length * 44100 / 48000 : length;
        EXPECT_EQ (blockCount (db, file.name).getIntValue(), expectedBlocks (atLibraryRate, 44100)) << file.name;
    }
    whole.sort (false);
    // The comparison is exact, so the file cut short must not have been stored at all, not even
    // without blocks.
    EXPECT_EQ (storedFileNames (db), whole);
}

TEST (LibraryBuilderTest, ANameThePluginWouldNotListIsRefusedBeforeAnythingIsBuilt)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto media = makeFolder (temp.get(), "media");
    ASSERT_TRUE (corpusmaker::test::writeMonoWav (media.getChildFile ("a.wav"), corpusmaker::test::noise (60000, 5), 44100));
    // Not created here, so that its mere existence after a refused build would show that something
    // was written.
    const auto root = temp.get().getChildFile ("libraries");
    const auto build = [&] (const juce::String& name)
    {
        return corpusmaker::test::runCorpusBuild ({"--folder", media.getFullPathName(), "--name", name, "--rates", "44100", "--root", root.getFullPathName()});
    };

    for (const auto& c : corpusmaker::test::refusedLibraryNames())
    {
        // The plug-in's browser would never list a library of this name.
        EXPECT_TRUE (sonaplex::platform::checkLibraryName (c.name).failed()) << c.what;

        // Refused with its reason and nothing else: no file was read, no folder made.
        const auto result = build (c.name);
        EXPECT_EQ (result.exitCode, 1) << c.what << result.output;
        // Compares the whole output: a single warning, count or library line beside the message
        // would fail.
        EXPECT_EQ (result.output, c.message + "\n") << c.what;
        EXPECT_FALSE (root.exists()) << c.what;
        EXPECT_FALSE (LibraryBuilder::stagingRootFor (root).exists()) << c.what;
    }

    // At the limit, the builder builds what the plug-in lists.
    const auto longest = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 100);
    // Each letter takes two bytes in UTF-8, so 100 of them make the 200 bytes asserted here.
    ASSERT_EQ (longest.getNumBytesAsUTF8(), 200u);
    EXPECT_TRUE (sonaplex::platform::checkLibraryName (longest).wasOk());
    const auto built = build (longest);
    EXPECT_EQ (built.exitCode, 0) << built.output;
    EXPECT_TRUE (root.getChildFile (longest).getChildFile ("Clustering/44100/Clustered_44100_256.db").existsAsFile());
}

TEST (LibraryBuilderTest, OneThreadAndEveryThreadBuildTheSameLibraryByteForByte)
{
    // More files than the threads analyse ahead, of every kind: real recordings at and off the
    // build's rates, short hits, and entries that are no sound or cannot be read.
    sonaplex::test::ScopedTempFolder temp;
    const auto media = makeFolder (temp.get(), "many sounds");
    using corpusmaker::test::convertWithSox;
    using corpusmaker::test::sonicPiSample;
    struct Sound
    {
        const char* sample;
        const char* extension;
        juce::StringArray options;
    };
    // Eight sounds in five copies each make 40 files. Copies share their bytes and so their fate:
    // the 10 too short and 30 usable reported below are two sounds and six.
    const Sound sounds[] = {{"loop_amen", ".wav", {"-c", "2"}},
                            {"ambi_choir", ".wav", {"-r", "48000", "-c", "1"}},
                            {"ambi_piano", ".aif", {"-r", "96000", "-c", "1"}},
                            {"bass_thick_c", ".ogg", {"-c", "2"}},
                            {"drum_heavy_kick", ".wav", {}},
                            {"loop_breakbeat", ".wav", {"-r", "48000", "-c", "2"}},
                            {"drum_cymbal_open", ".aif", {}},
                            {"elec_blip", ".ogg", {}}};
    for (const auto& sound : sounds)
    {
        const auto first = media.getChildFile (juce::String (sound.sample) + " 0" + sound.extension);
        ASSERT_TRUE (convertWithSox (sonicPiSample (sound.sample), first, sound.options));
        for (int copy = 1; copy < 5; ++copy)
            ASSERT_TRUE (first.copyFileTo (media.getChildFile (juce::String (sound.sample) + " " + juce::String (copy) + sound.extension)));
    }
    // Counts as the one unreadable file; the two after it are skipped for their extensions and
    // never opened as sounds.
    ASSERT_TRUE (media.getChildFile ("broken.wav").replaceWithText ("not a sound"));
    ASSERT_TRUE (media.getChildFile ("long extension.aiff").replaceWithText ("not loaded"));
    ASSERT_TRUE (media.getChildFile ("notes.txt").replaceWithText ("not a sound"));

    const auto root = temp.get().getChildFile ("libraries");
    // The seed is the same for all builds, since identifiers depend on it. The thread option is
    // passed in separately because one case leaves it out.
    const auto build = [&] (const juce::String& name, const juce::StringArray& threads)
    {
        auto arguments = juce::StringArray{"--folder", media.getFullPathName(), "--name", name, "--rates", "44100,48000", "--root", root.getFullPathName(), "--seed", "77"};
        arguments.addArray (threads);
        return corpusmaker::test::runCorpusBuild (arguments);
    };
    const auto database = [&] (const juce::String& name, int rate)
    {
        return root.getChildFile (name + "/Clustering/" + juce::String (rate) + "/Clustered_" + juce::String (rate) + "_256.db");
    };

    // The build on one thread is the reference that the others are compared with.
    const auto one = build ("One", {"--threads", "1"});
    ASSERT_EQ (one.exitCode, 0) << one.output;
    ASSERT_TRUE (one.output.contains ("threads: 1")) << one.output;
    struct Case
    {
        const char* name;
        juce::StringArray threads;
    };
    // "Every" gives no thread option and so runs with the tool's default; "Eight" asks for a fixed
    // number.
    const Case cases[] = {{"Every", {}}, {"Eight", {"--threads", "8"}}};
    for (const auto& c : cases)
    {
        const auto many = build (c.name, c.threads);
        ASSERT_EQ (many.exitCode, 0) << many.output;
        // The same warnings in the same order, the same report: only the name and the thread count differ.
        const auto report = [] (const juce::String& output, const juce::String& name)
        {
            // Keeps only the text before the thread count and replaces the library's name at the
            // end of its path, so that what remains has to match to the letter.
            return output.upToFirstOccurrenceOf ("threads: ", false, false).replace ("/" + name + "\n", "/NAME\n");
        };
        EXPECT_EQ (report (many.output, c.name), report (one.output, "One"));
        for (const int rate : {44100, 48000})
        {
            const auto dump = querySqlite (database (c.name, rate), ".dump");
            // Guards the comparison below: two empty dumps, as from a query that failed, would be
            // equal too.
            EXPECT_TRUE (dump.contains ("INSERT INTO AllTablesSC")) << c.name;
            // Compared inside EXPECT_TRUE, so a failure does not print two whole databases.
            EXPECT_TRUE (dump == querySqlite (database ("One", rate), ".dump")) << c.name << " at " << rate;
            // Stricter than the dump: the bytes also hold the page layout, which SQL text does not
            // show.
            EXPECT_EQ (corpusmaker::test::md5sumOf (database (c.name, rate)), corpusmaker::test::md5sumOf (database ("One", rate))) << c.name << " at " << rate;
        }
    }
    // Every file of the folder was seen, each kind at least once.
    EXPECT_TRUE (one.output.contains ("usable: 30, too short: 10, unreadable: 1, out of memory: 0, one second long: 0, skipped: 2\n")) << one.output;
    EXPECT_TRUE (one.output.contains ("Warning! File: broken.wav not recognised!")) << one.output;
    EXPECT_TRUE (one.output.contains (" too short for analysis!")) << one.output;
}

TEST (LibraryBuilderTest, EachFileIsWarnedAboutOnceAtAnyNumberOfRatesAndEveryCountIsTrue)
{
    // A mixed folder at three rates: files of exactly one second (at every rate, and at two of the
    // three) are stored without frames, and say so; excluded kinds are all skipped alike.
    sonaplex::test::ScopedTempFolder temp;
    const auto media = makeFolder (temp.get(), "mixed");
    const auto root = temp.get().getChildFile ("libraries");
    using corpusmaker::test::noise;
    using corpusmaker::test::writeMonoWav;
    // Two seconds long, so it gives frames at all three rates.
    ASSERT_TRUE (writeMonoWav (media.getChildFile ("good.wav"), noise (88200, 1), 44100));
    ASSERT_TRUE (writeMonoWav (media.getChildFile ("short.wav"), noise (20000, 2), 44100));
    ASSERT_TRUE (writeMonoWav (media.getChildFile ("one second.wav"), noise (44100, 3), 44100));
    // 96001 samples at 96 kHz: one block at 96 kHz, exactly one second at 44.1 and 48 kHz.
    ASSERT_TRUE (writeMonoWav (media.getChildFile ("one second at two rates.wav"), noise (96001, 4), 96000));
    ASSERT_TRUE (media.getChildFile ("broken.wav").replaceWithText ("not a sound"));
    for (const auto* excluded : {"sound.aiff", "sound.flac", "sound.mp3"})
        ASSERT_TRUE (corpusmaker::test::convertWithSox (corpusmaker::test::sonicPiSample ("bd_808"), media.getChildFile (excluded)));

    // Five sound files at three rates make 15 passes. good.wav gives frames in three and the 96
    // kHz file in one, so 4 / 3 is reported as 1 usable; one second long are 3 + 2 passes, and 5 /
    // 3 is reported as 1 too. The fractions are dropped.
    const auto result = corpusmaker::test::runCorpusBuild ({"--folder", media.getFullPathName(), "--name", "Mixed", "--rates", "44100,48000,96000", "--root", root.getFullPathName(), "--seed", "9"});
    ASSERT_EQ (result.exitCode, 0) << result.output;

    juce::StringArray warnings;
    for (const auto& line : juce::StringArray::fromLines (result.output))
        if (line.startsWith ("Warning! "))
            warnings.add (line);
    // The order counts here, as neither list is sorted: skipped files come first, then the sounds
    // by name. The rates are named only where a file is one second long at some of them but not at
    // all.
    const juce::StringArray expectedWarnings{
        "Warning! File: sound.aiff skipped: only .wav, .aif and .ogg files are read",
        "Warning! File: sound.flac skipped: only .wav, .aif and .ogg files are read",
        "Warning! File: sound.mp3 skipped: only .wav, .aif and .ogg files are read",
        "Warning! File: broken.wav not recognised! (it is not a WAV, AIFF or Ogg Vorbis file)",
        "Warning! File: one second at two rates.wav gives no frame to play: it is exactly one second long, and a sample needs more than one second (at 44100 and 48000 Hz)",
        "Warning! File: one second.wav gives no frame to play: it is exactly one second long, and a sample needs more than one second",
        "Warning! File: short.wav too short for analysis!"};
    EXPECT_EQ (warnings, expectedWarnings);

    // Per rate, averaged over the three: 5 sound files, of which 1 too short, 1 unreadable and
    // 5 of 15 rate passes one second long; 4 of 15 passes gave frames.
    EXPECT_TRUE (result.output.contains ("usable: 1, too short: 1, unreadable: 1, out of memory: 0, one second long: 1, skipped: 3\n")) << result.output;
    EXPECT_TRUE (result.output.contains ("library: " + root.getChildFile ("Mixed").getFullPathName() + "\n")) << result.output;
    // The message names each such file once, whatever the rates it is one second long at.
    EXPECT_TRUE (result.output.contains ("2 of your samples are exactly one second long: a sample needs more than one second to give a frame to play: one second at two rates.wav, one second.wav.\n"
                                         "They are in the library, but will never sound.\nYou might experience unexpected behaviour from this library.\n"))
        << result.output;
    EXPECT_TRUE (result.output.contains (juce::String ("3") + corpusmaker::BuildMessages::skipped.many)) << result.output;

    const auto db = root.getChildFile ("Mixed/Clustering/44100/Clustered_44100_256.db");
    // Files of exactly one second are stored although they have no blocks; those too short or
    // unreadable are not.
    EXPECT_EQ (storedFileNames (db), juce::StringArray ({"good.wav", "one second at two rates.wav", "one second.wav"}));

    // An outcome that published nothing names no library.
    const auto refusedBuild = corpusmaker::test::runCorpusBuild ({"--folder", makeFolder (temp.get(), "empty").getFullPathName(), "--name", "Mixed", "--rates", "44100", "--root", root.getFullPathName()});
    // This build uses the name of the library made above on an empty folder, so a failed build
    // that touched its target would damage that library. Exit code 1 covers "not usable" as well
    // as "refused".
    EXPECT_EQ (refusedBuild.exitCode, 1) << refusedBuild.output;
    EXPECT_TRUE (refusedBuild.output.contains ("outcome: not usable")) << refusedBuild.output;
    EXPECT_FALSE (refusedBuild.output.contains ("library:")) << refusedBuild.output;
    EXPECT_EQ (storedFileNames (db).size(), 3) << "the library stays as it was";
}

TEST (LibraryBuilderTest, AFolderThatCannotBeReadIsNamedAsSuch)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto media = makeFolder (temp.get(), "locked media");
    // Created beforehand, so that the count of 0 at the end speaks of an existing folder that
    // stayed empty.
    const auto root = makeFolder (temp.get(), "libraries");
    ASSERT_TRUE (corpusmaker::test::writeMonoWav (media.getChildFile ("a.wav"), corpusmaker::test::noise (60000, 1), 44100));
    ::chmod (media.getFullPathName().toRawUTF8(), 0);

    // Root reads any folder by its capabilities to override permissions, so where the test runs as
    // root the builder runs without them. It stays root, the owner of all else it reads: its own
    // binary and a sanitizer's suppressions, in a clone that may lie where no other user can enter.
    juce::StringArray withoutOverride;
    // Capabilities missing from the bounding set are not regained when root starts a program, so
    // the builder launched through setpriv obeys the folder's permissions. For other users the
    // prefix stays empty.
    if (::geteuid() == 0)
        withoutOverride = {"setpriv", "--bounding-set=-dac_override,-dac_read_search"};
    const auto result = corpusmaker::test::runCorpusBuild ({"--folder", media.getFullPathName(), "--name", "Locked", "--rates", "44100", "--root", root.getFullPathName()}, withoutOverride);
    ::chmod (media.getFullPathName().toRawUTF8(), 0755);

    // The folder is opened again before the first check, so it can be cleaned up whatever fails
    // from here on.
    EXPECT_EQ (result.exitCode, 1) << result.output;
    EXPECT_TRUE (result.output.contains ("The folder " + media.getFullPathName() + " cannot be read: Permission denied")) << result.output;
    // A folder that cannot be listed must not be mistaken for one without sounds.
    EXPECT_FALSE (result.output.contains (corpusmaker::BuildMessages::noSamples)) << result.output;
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// Ten minutes of mono sound: long, so it runs only on request (--gtest_also_run_disabled_tests).
TEST (LibraryBuilderTest, DISABLED_TenMinuteMonoFileBuilds)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto media = makeFolder (temp.get(), "long");
    const auto file = media.getChildFile ("ten minutes.wav");
    ASSERT_EQ (runProcess ({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", file.getFullPathName(), "synth", "600", "pinknoise", "tremolo", "3", "80"}, 120000).exitCode, 0);

    const auto root = temp.get().getChildFile ("libraries");
    DBManager manager (root);
    const auto report = LibraryBuilder (manager).build ({media, "Long", {44100}, root, 3});
    ASSERT_EQ (report.outcome, LibraryBuilder::Outcome::done);
    const auto db = root.getChildFile ("Long/Clustering/44100/Clustered_44100_256.db");
    // 44100 x 600 = 26,460,000 samples give 26,415,899 / 256 + 1 = 103,188 blocks, all within the
    // range of an int.
    EXPECT_EQ (blockCount (db, "ten minutes.wav").getIntValue(), expectedBlocks (44100 * 600, 44100));
    EXPECT_EQ (querySqlite (db, "select hashcode from hashcodeTOfilename where filename = 'ten minutes.wav';"), corpusmaker::test::md5sumOf (file));
}

TEST (LibraryBuilderTest, ASoundFileIsReadByWhatItHoldsWhicheverOfTheThreeExtensionsItIsNamedWith)
{
    // A file's name says which files are taken; its content says how it is read, as the plug-in
    // reads it: an AIFF file named ".wav" is a sound like any other, not "unreadable".
    sonaplex::test::ScopedTempFolder temp;
    const auto made = makeFolder (temp.get(), "as made");
    const auto media = makeFolder (temp.get(), "misnamed");
    const auto root = temp.get().getChildFile ("libraries");
    // Four of the files get an extension that does not match their format; tabla.wav keeps its own
    // and serves as the comparison.
    const struct
    {
        const char* sample;
        const char* madeAs;  // the name sox writes it under: its format
        const char* namedAs; // the name it is given in the folder built from
    } cases[] = {
        {"ambi_choir", "choir.aif", "choir.wav"},
        {"loop_amen", "amen.wav", "amen.aif"},
        {"guit_em9", "guitar.ogg", "guitar.wav"},
        {"bass_voxy_c", "bass.aif", "bass.ogg"},
        {"loop_tabla", "tabla.wav", "tabla.wav"},
    };
    for (const auto& c : cases)
    {
        // Made in a folder of its own, so the builder meets only the renamed copies. The block
        // counts at the end are taken from these originals, unscaled, which holds because the
        // recordings are at the library's rate of 44.1 kHz.
        const auto source = made.getChildFile (c.madeAs);
        ASSERT_TRUE (corpusmaker::test::convertWithSox (corpusmaker::test::sonicPiSample (c.sample), source)) << c.madeAs;
        ASSERT_TRUE (source.copyFileTo (media.getChildFile (c.namedAs))) << c.namedAs;
    }

    const auto result = corpusmaker::test::runCorpusBuild ({"--folder", media.getFullPathName(), "--name", "Misnamed", "--rates", "44100", "--root", root.getFullPathName()});
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("usable: 5, too short: 0, unreadable: 0,")) << result.output;
    EXPECT_FALSE (result.output.contains ("Save it again")) << result.output;
    EXPECT_FALSE (result.output.contains ("not recognised")) << result.output;
    const auto database = root.getChildFile ("Misnamed/Clustering/44100/Clustered_44100_256.db");
    // Written in sorted order, as storedFileNames returns it, and under the given names: the true
    // format does not change what is stored.
    EXPECT_EQ (storedFileNames (database), juce::StringArray ("amen.aif", "bass.ogg", "choir.wav", "guitar.wav", "tabla.wav"));
    // Each analysed whole, as its correctly named self would be.
    for (const auto& c : cases)
        EXPECT_EQ (blockCount (database, c.namedAs), juce::String (expectedBlocks (soxSampleCount (made.getChildFile (c.madeAs)), 44100))) << c.namedAs;
}
