// A folder chosen as the new place of a library's sounds is taken only when it holds them.
#include "AudioTestLibraries.h"
#include "TestEnvironment.h"

#include <CommonSource/Audio/Library/FileHashCheck.h>
#include <CommonSource/Audio/Library/SoundFolderCheck.h>
#include <Source/Constants/LibraryFolders.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

using namespace sonaplex::audio;
using namespace sonaplex::audio::test;

namespace
{
// A library "Find Kit" listing kick.wav and hat.wav at places that are gone and snare.wav at one
// that is there; the folders a test chooses lie in the temporary folder.
struct FindKit
{
    // The order counts: the stored sound must be written before its digest is taken, and the
    // database comes last because its rows quote that digest and the sound's path. The library
    // folder is cleared first, since a test that stopped at a failed assertion leaves it behind.
    FindKit()
    {
        library = getLibrariesFolder().getChildFile ("Find Kit");
        library.deleteRecursively();
        stored = temp.get().getChildFile ("stored");
        stored.createDirectory();
        writeShortSound (stored.getChildFile ("snare.wav"));
        // Every sound a test writes is the same recording: each is listed with its digest.
        const auto digest = FileHashCheck::md5Of (stored.getChildFile ("snare.wav")).value_or ("");
        // Builds one row of the INSERT: the first call gives (2000001, 'digest', 'kick.wav',
        // '/gone/kick.wav') with the real digest in its place. The texts go between single quotes
        // as they are, so a name or place given here must hold none.
        const auto row = [&digest] (int id, const juce::String& name, const juce::String& place)
        { return "(" + juce::String (id) + ", '" + digest + "', '" + name + "', '" + place + "')"; };
        database = makeDatabase (library, "INSERT INTO hashcodeTOfilename VALUES " + row (2000001, "kick.wav", "/gone/kick.wav") + ", " + row (2000002, "snare.wav", stored.getChildFile ("snare.wav").getFullPathName()) + ", " + row (2000003, "hat.wav", "/gone/hat.wav") + ";");
    }

    // Every file written here matches the listed digest, so its name alone decides which listed
    // sound it can stand for. An empty list gives an empty folder for a case to fill itself.
    juce::File folderWith (const juce::String& name, const juce::StringArray& files) const
    {
        const auto folder = temp.get().getChildFile (name);
        folder.createDirectory();
        for (const auto& file : files)
            writeShortSound (folder.getChildFile (file));
        return folder;
    }

    sonaplex::test::ScopedTempFolder temp;
    // The library folder is made in the libraries folder rather than under temp, so each test
    // deletes it at its end.
    juce::File library, stored, database;
};
} // namespace

// Two sounds are missing at first, kick.wav and hat.wav, and a folder with just one of them is
// enough while the library has no other place to look. Once a samples path is set, the folder is
// weighed against what that place gives.
TEST (SoundFolderCheckTest, AFolderIsTakenOnlyWhenItHoldsTheMissingSoundsAndNoFewerThanThePlaceItReplaces)
{
    const struct
    {
        const char* what;
        // A function, since the folder can only be made once the case's own kit exists.
        std::function<juce::File (FindKit&)> chosen;
        juce::StringArray current; // the files in the folder the samples path names (none: no such file)
        bool isTaken;
        // Counts the looked-for sounds found in the chosen folder, not its files: the folder
        // "none" holds two files and counts 0, as snare.wav is found at its stored place and
        // other.wav is not listed.
        int inChosen;
        std::vector<const char*> said;
    } cases[] = {
        {"a folder with every missing sound", [] (FindKit& k)
         { return k.folderWith ("all", {"kick.wav", "hat.wav"}); },
         {},
         true,
         2,
         {}},
        {"a folder with some of them, where the library looks nowhere", [] (FindKit& k)
         { return k.folderWith ("some", {"kick.wav"}); },
         {},
         true,
         1,
         {}},
        {"a folder with none of them", [] (FindKit& k)
         { return k.folderWith ("none", {"snare.wav", "other.wav"}); },
         {},
         false,
         0,
         {"/none\" holds none of the 2 sounds \"Find Kit\" looks for (hat.wav, kick.wav)."}},
        {"a folder with other sounds under the missing sounds' names", [] (FindKit& k)
         {
             const auto folder = k.folderWith ("others", {});
             // A tenth of a second of another recording, mixed to one channel, gets each missing
             // sound's name. Its digest differs from the listed one, so the name alone must not
             // count.
             for (const auto* name : {"kick.wav", "hat.wav"})
                 sonaplex::test::runProcess ({"sox", "-R", sonaplex::test::sonicPiSample ("drum_bass_hard").getFullPathName(), "-c", "1", folder.getChildFile (name).getFullPathName(), "trim", "0", "0.1"});
             return folder;
         },
         {},
         false,
         0,
         {"/others\" holds none of the 2 sounds \"Find Kit\" looks for (hat.wav, kick.wav)."}},
        {"the library's own folder", [] (FindKit& k)
         { return k.library; },
         {},
         false,
         0,
         {"holds none of the 2 sounds", "It is the library's own folder, which holds its analysis data: choose the folder that holds its sound files."}},
        {"a folder with fewer than the place it would replace", [] (FindKit& k)
         { return k.folderWith ("fewer", {"kick.wav"}); },
         {"kick.wav", "hat.wav"},
         false,
         1,
         {"/fewer\" holds 1 of the 3 sounds \"Find Kit\" looks for but not hat.wav, which it finds now: choose the folder that holds them all."}},
        {"a folder with more than the place it would replace", [] (FindKit& k)
         { return k.folderWith ("more", {"kick.wav", "hat.wav"}); },
         {"hat.wav"},
         true,
         1,
         {}},
        {"the folder the library looks in already, which mends nothing", [] (FindKit& k)
         { return k.temp.get().getChildFile ("current"); },
         {"kick.wav"},
         false,
         0,
         {"/current\" does not hold the sound \"Find Kit\" looks for (hat.wav)."}},
        {"a folder whose sound is a named pipe", [] (FindKit& k)
         {
             // Opening a pipe for reading normally blocks until something opens it for writing,
             // and nothing here does, so a check that opened kick.wav that way would not return.
             const auto folder = k.folderWith ("piped", {});
             ::mkfifo (folder.getChildFile ("kick.wav").getFullPathName().toRawUTF8(), 0600);
             return folder;
         },
         {},
         false,
         0,
         {"holds none of the 2 sounds"}},
        {"a named pipe", [] (FindKit& k)
         {
             const auto pipe = k.temp.get().getChildFile ("pipe");
             ::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600);
             return pipe;
         },
         {},
         false,
         0,
         {"/pipe\" is a named pipe (FIFO), not a folder."}},
        {"a folder that is not there", [] (FindKit& k)
         { return k.temp.get().getChildFile ("gone"); },
         {},
         false,
         0,
         {"/gone\" does not exist."}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new kit for each case: its constructor clears the library folder, so a samples path
        // from the case before cannot decide this one.
        FindKit kit;
        ASSERT_TRUE (kit.database.existsAsFile());
        // Written only when a case names files. With kick.wav and hat.wav here nothing is missing,
        // so all 3 sounds are looked for and a folder with 1 is refused; with hat.wav alone only
        // kick.wav is missing, so 1 is looked for and 1 is enough.
        if (!c.current.isEmpty())
            kit.library.getChildFile ("NewSamplesPath.txt").replaceWithText (kit.folderWith ("current", c.current).getFullPathName());
        const auto chosen = c.chosen (kit);
        const auto result = SoundFolderCheck::check (kit.library, chosen, {});
        EXPECT_EQ (result.isTaken, c.isTaken) << result.why;
        EXPECT_EQ (result.inChosen, c.inChosen);
        EXPECT_FALSE (result.wasStopped);
        EXPECT_EQ (result.why.isEmpty(), c.isTaken) << result.why;
        for (const auto* text : c.said)
            EXPECT_TRUE (result.why.contains (text)) << text << " not in: " << result.why;
        kit.library.deleteRecursively();
    }
}

TEST (SoundFolderCheckTest, ARefusalCountsTheSoundsInWordsThatAgreeWithTheirNumber)
{
    // One sound missing, then all three looked for: the refusal reads as its count does.
    FindKit kit;
    ASSERT_TRUE (kit.database.existsAsFile());
    // The row of hat.wav now points at the snare.wav file. That holds the same recording, so the
    // digest matches and hat.wav counts as found, which leaves kick.wav as the one missing sound.
    ASSERT_EQ (runSqlite (kit.database, "UPDATE hashcodeTOfilename SET fileURL = '" + kit.stored.getChildFile ("snare.wav").getFullPathName() + "' WHERE filename = 'hat.wav';").exitCode, 0);
    // The file other.wav has the right digest but a name the library does not list, so it must not
    // stand in for kick.wav.
    const auto elsewhere = kit.folderWith ("elsewhere", {"other.wav"});
    auto result = SoundFolderCheck::check (kit.library, elsewhere, {});
    EXPECT_EQ (result.looked, 1);
    EXPECT_EQ (result.why, "\"" + elsewhere.getFullPathName() + "\" does not hold the sound \"Find Kit\" looks for (kick.wav).");

    // With every row at a file that is there, nothing is missing and the check turns to the whole
    // list, so looked goes from 1 to 3.
    ASSERT_EQ (runSqlite (kit.database, "UPDATE hashcodeTOfilename SET fileURL = '" + kit.stored.getChildFile ("snare.wav").getFullPathName() + "';").exitCode, 0);
    result = SoundFolderCheck::check (kit.library, elsewhere, {});
    EXPECT_EQ (result.looked, 3);
    // The names come sorted, not in the order the rows were inserted: kick.wav, snare.wav,
    // hat.wav.
    EXPECT_EQ (result.why, "\"" + elsewhere.getFullPathName() + "\" holds none of the 3 sounds \"Find Kit\" looks for (hat.wav, kick.wav, snare.wav).");
    kit.library.deleteRecursively();
}

TEST (SoundFolderCheckTest, ALibraryWithNothingMissingOrNothingToListIsCheckedAsAWhole)
{
    FindKit kit;
    ASSERT_TRUE (kit.database.existsAsFile());
    const auto copies = kit.folderWith ("copies", {"kick.wav", "snare.wav", "hat.wav"});

    // Every sound at its stored place: all three are looked for.
    ASSERT_TRUE (runSqlite (kit.database, "UPDATE hashcodeTOfilename SET fileURL = '" + kit.stored.getChildFile ("snare.wav").getFullPathName() + "';").exitCode == 0);
    auto result = SoundFolderCheck::check (kit.library, copies, {});
    EXPECT_TRUE (result.isTaken) << result.why;
    EXPECT_EQ (result.looked, 3);
    EXPECT_EQ (result.listed, 3);

    // No analysis data to list the sounds by: nothing is taken, and the window says why.
    kit.database.deleteFile();
    result = SoundFolderCheck::check (kit.library, copies, {});
    EXPECT_FALSE (result.isTaken);
    EXPECT_EQ (result.why, "The sounds of \"Find Kit\" could not be listed (its analysis data cannot be read), so no folder can be checked for them.");

    // Asked to stop, it decides nothing.
    result = SoundFolderCheck::check (kit.library, copies, []
                                      { return true; });
    // The database is still gone, so isTaken would be false either way; wasStopped is what tells a
    // stop from a refusal.
    EXPECT_TRUE (result.wasStopped);
    EXPECT_FALSE (result.isTaken);
    kit.library.deleteRecursively();
}

TEST (SoundFolderCheckTest, ASoundDamagedAtItsPlaceIsLookedForAndAWholeCopyOfItIsTaken)
{
    // Every sound at its stored place, one of them cut short there: it alone is looked for, and a
    // folder counts it only as a whole copy; the sounds read whole where they are stay so.
    const auto halve = [] (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        return file.loadFileAsData (bytes) && file.replaceWithData (bytes.getData(), bytes.getSize() / 2);
    };
    const struct
    {
        const char* what;
        juce::StringArray whole, cut; // the chosen folder's sounds
        bool isTaken;
        // Only the damaged snare.wav is counted, so whole copies of all three sounds still give 1.
        int inChosen;
        const char* said;
    } cases[] = {
        {"a whole copy of the damaged sound alone", {"snare.wav"}, {}, true, 1, ""},
        {"whole copies of every sound", {"kick.wav", "snare.wav", "hat.wav"}, {}, true, 1, ""},
        {"a copy of it cut short too", {"kick.wav"}, {"snare.wav"}, false, 0, "\" does not hold the sound \"Find Kit\" looks for (snare.wav)."},
        {"whole copies of the other sounds", {"kick.wav", "hat.wav"}, {}, false, 0, "\" does not hold the sound \"Find Kit\" looks for (snare.wav)."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FindKit kit;
        ASSERT_TRUE (kit.database.existsAsFile());
        for (const auto* name : {"kick.wav", "hat.wav"})
            ASSERT_TRUE (writeShortSound (kit.stored.getChildFile (name)));
        // Each row gets a file of its own, for example kick.wav the stored folder's path plus
        // /kick.wav. Were the rows to share snare.wav, as in the tests above, cutting it would
        // damage all three.
        ASSERT_EQ (runSqlite (kit.database, "UPDATE hashcodeTOfilename SET fileURL = '" + kit.stored.getFullPathName() + "/' || filename;").exitCode, 0);
        // The digest was taken from the whole file in the kit's constructor, so the half left here
        // no longer matches it.
        ASSERT_TRUE (halve (kit.stored.getChildFile ("snare.wav")));
        const auto chosen = kit.folderWith ("chosen", c.whole);
        for (const auto& name : c.cut)
            ASSERT_TRUE (writeShortSound (chosen.getChildFile (name)) && halve (chosen.getChildFile (name)));

        const auto result = SoundFolderCheck::check (kit.library, chosen, {});
        EXPECT_EQ (result.looked, 1);
        EXPECT_EQ (result.isTaken, c.isTaken) << result.why;
        EXPECT_EQ (result.inChosen, c.inChosen);
        EXPECT_TRUE (result.why.endsWith (c.said)) << result.why;
        kit.library.deleteRecursively();
    }
}
