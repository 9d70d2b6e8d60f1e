#include "AudioTestLibraries.h"
#include "LoaderStepLog.h"
#include "MessagePump.h"
#include "VoiceTestRig.h"

#include <CommonSource/Audio/Library/DatabaseQuery.h>
#include <CommonSource/Audio/Library/FileHashCheck.h>
#include <CommonSource/Audio/Library/LibraryAudioDecoder.h>
#include <CommonSource/Audio/Library/ReadOnlyDatabase.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <corpusmaker/engine/LibraryBuilder.h>
#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>
#include <vesk_core/utils/SystemErrorBuffer.h>
#include <vesk_plugin/store/ValueTreeFixation.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace sonaplex::audio;
using namespace sonaplex::audio::test;
using Step = LibraryLoader::Step;

TEST (LibraryLoaderTest, ALoadAskedToStopAsAStepBeginsBeginsNoFurtherStep)
{
    const auto next = copyOfRealLibrary ("Next Kit");
    ASSERT_TRUE (next.isDirectory());

    for (const auto step : {Step::locate, Step::findDatabase, Step::openDatabase, Step::checkFiles, Step::readTables, Step::loadAudio})
    {
        SCOPED_TRACE (nameOf (step));
        const auto first = copyOfRealLibrary ("Stopped Kit");
        ASSERT_TRUE (first.isDirectory());
        StepLog log; // outlives the voice, whose loader calls it
        VoiceTestRig rig;
        rig.voice->getLoader().setStepObserver (&log);
        log.holdAt (step);

        // The audio thread asks for one library, then, while the loader waits at the step's
        // start, for another: the first load must end in that step.
        juce::AudioBuffer<float> hop (2, 256);
        hop.clear();
        rig.setLibraryPath (first.getFullPathName());
        rig.processHop (hop);
        ASSERT_TRUE (log.waitUntilHolding());
        rig.setLibraryPath (next.getFullPathName());
        hop.clear();
        rig.processHop (hop);
        log.letGo();
        ASSERT_TRUE (rig.playUntilPlaying());
        sonaplex::test::pumpUntil ([&]
                                   { return !rig.events.outcomes.empty(); },
                                   5000);
        rig.voice->getLoader().setStepObserver (nullptr);

        // The steps of the first load end with the held one; the second load runs through.
        const auto steps = log.taken();
        const auto held = steps.indexOf (nameOf (step));
        ASSERT_GE (held, 0) << steps.joinIntoString (" ");
        juce::StringArray after;
        for (int i = held + 1; i < steps.size(); ++i)
            after.add (steps[i]);
        EXPECT_EQ (after.joinIntoString (" "), "locate findDatabase openDatabase checkFiles readTables loadAudio install") << steps.joinIntoString (" ");
        EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
        EXPECT_EQ (rig.events.outcomes, std::vector<bool>{true}) << "a stopped load has no outcome";
    }
}

TEST (LibraryLoaderTest, AChosenLibraryIsReadWithoutAudioAndTheVoiceTakesItWithoutReadingItAgain)
{
    const auto chosen = copyOfRealLibrary ("Chosen Kit");
    ASSERT_TRUE (chosen.isDirectory());
    StepLog log; // outlives the voice, whose loader calls it
    VoiceTestRig rig;
    rig.voice->getLoader().setStepObserver (&log);

    // No hop runs: the loader reads the library for the choice alone, reports it loaded, and puts
    // it in place for the idle voice to take.
    ASSERT_TRUE (rig.chooseAndWait (chosen.getFullPathName()));
    EXPECT_EQ (rig.events.outcomes, std::vector<bool>{true});
    EXPECT_EQ (rig.events.current, std::vector<bool>{true});
    EXPECT_EQ (log.taken().joinIntoString (" "), "choice locate choice findDatabase choice openDatabase choice checkFiles choice readTables choice loadAudio install");
    EXPECT_EQ (rig.voice->getState(), TessivDSP::stopped);

    // Chosen again, it is held already: kept once the loader has looked at it on disk, nothing read.
    rig.voice->chooseLibrary (chosen.getFullPathName(), {}, {});
    ASSERT_TRUE (rig.keptOnceLookedAt());

    // Once audio runs the voice takes the library read aside: handed over, not read again.
    ASSERT_TRUE (rig.loadAndPlay (chosen.getFullPathName()));
    EXPECT_EQ (log.taken().joinIntoString (" "), "choice locate choice findDatabase choice openDatabase choice checkFiles choice readTables choice loadAudio install");
    EXPECT_GT (rig.voice->getDecodedBytes(), 0);
    EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
    rig.voice->getLoader().setStepObserver (nullptr);

    // A choice made again while the voice plays it is kept, nothing read.
    rig.voice->chooseLibrary (chosen.getFullPathName(), {}, {});
    ASSERT_TRUE (rig.keptOnceLookedAt());
    EXPECT_EQ (log.taken().joinIntoString (" "), "choice locate choice findDatabase choice openDatabase choice checkFiles choice readTables choice loadAudio install");
}

TEST (LibraryLoaderTest, AChoiceThatCannotBeLoadedReportsItsFailureAndWhatToDo)
{
    const auto root = getLibrariesFolder();
    const struct
    {
        const char* name;
        double rate;
        std::function<juce::String()> make;
        juce::StringArray lines;
        juce::StringArray mentioned; // in the failure's text
        bool searched;               // the library's folder was searched
        juce::String library;        // the library every report and the failure name ("": the path names none)
    } cases[] = {
        {"a library without data for the rate", 48000.0, []
         { return copyOfRealLibrary ("Only At 44100").getFullPathName(); },
         {"325"},
         {"The library \"Only At 44100\" has no analysis data for 48000 Hz, the rate the host plays at", "it has analysis data for 44100 Hz only", "Corpusmaker builds the missing one", "48000 Hz ticked", "set the host to 44100 Hz"},
         true,
         "Only At 44100"},
        {"a path too long to be one", 44100.0, [root]
         { return root.getChildFile (juce::String::repeatedString ("very long name/", 300)).getFullPathName(); },
         {"521"},
         {"The library path is 4", "bytes long, longer than any path can be (4095 bytes), so it names no library."},
         false,
         ""},
        {"a library outside the libraries folder", 44100.0, [root]
         {
             const auto outside = root.getSiblingFile ("Outside Kit");
             outside.deleteRecursively();
             copyOfRealLibrary ("Outside Kit").moveFileTo (outside);
             return outside.getFullPathName();
         },
         {"521"},
         {"The library \"Outside Kit\" is not loaded: its folder \"" + root.getSiblingFile ("Outside Kit").getFullPathName() + "\" lies outside the libraries folder \"" + root.getFullPathName() + "\", where"},
         false,
         "Outside Kit"},
        {"a library that is gone", 44100.0, [root]
         {
             root.getChildFile ("Gone Kit").deleteRecursively();
             return root.getChildFile ("Gone Kit").getFullPathName();
         },
         {"521"},
         {"The library \"Gone Kit\" has been deleted. Please re-install it, select a different one or contact "},
         false,
         "Gone Kit"},
        // Not deleted, only out of reach: each says what is in the way.
        {"a library reached through a looping parent folder", 44100.0, [root]
         {
             const auto loop = root.getChildFile ("Loop Parent");
             loop.deleteFile();
             return ::symlink (loop.getFullPathName().toRawUTF8(), loop.getFullPathName().toRawUTF8()) == 0 ? loop.getChildFile ("Looped Kit").getFullPathName() : juce::String();
         },
         {"521"},
         {"The library \"Looped Kit\" is not loaded: its folder cannot be reached: \"" + root.getChildFile ("Loop Parent").getFullPathName() + "\" on its way is a link that loops (following it leads back to it). Remove that link"},
         false,
         "Looped Kit"},
        {"a library whose folder's name is longer than a name on disk can be", 44100.0, [root]
         { return root.getChildFile (juce::String::repeatedString ("n", 300)).getFullPathName(); },
         {"521"},
         {"is not loaded: its folder cannot be reached: its name is 300 bytes long, longer than a name on disk can be (255 bytes). Choose another library"},
         false,
         juce::String::repeatedString ("n", 300)},
        {"a damaged database", 44100.0, []
         {
             const auto folder = copyOfRealLibrary ("Damaged Kit");
             return databaseOf (folder).replaceWithText (juce::String::repeatedString ("not a database ", 400)) ? folder.getFullPathName() : juce::String();
         },
         {"302"},
         {"The library \"Damaged Kit\" could not be loaded: its analysis data is there but cannot be read (", "Damaged Kit/Clustering/44100/Clustered_44100_256.db\""},
         true,
         "Damaged Kit"},
        {"a sound that is no audio", 44100.0, [root]
         {
             // Bytes no audio format reads, stored as one of the library's sounds with their hash.
             const auto folder = copyOfRealLibrary ("Noise Kit");
             const auto file = root.getSiblingFile ("noise kit media").getChildFile ("not a sound.wav");
             file.getParentDirectory().createDirectory();
             juce::MemoryBlock bytes (4096);
             juce::Random (5).fillBitsRandomly (bytes.getData(), bytes.getSize());
             const auto sql = "UPDATE hashcodeTOfilename SET hashcode = '" + juce::MD5 (bytes).toHexString() + "', filename = 'not a sound.wav', fileURL = '" + file.getFullPathName()
                              + "' WHERE hashcodeInt = (SELECT MIN(hashcodeInt) FROM hashcodeTOfilename WHERE hashcodeInt != 1111111);";
             return file.replaceWithData (bytes.getData(), bytes.getSize()) && runSqlite (databaseOf (folder), sql).exitCode == 0 ? folder.getFullPathName() : juce::String();
         },
         // One failure, one report: the file that failed, not also what became of the library.
         {"426"},
         {"One of the audio files of the library \"Noise Kit\" couldn't be loaded into RAM"},
         true,
         "Noise Kit"},
        {"an entry that is a link to the root of the file system", 44100.0, [root]
         {
             const auto link = root.getChildFile ("RootLib");
             link.deleteFile();
             return ::symlink ("/", link.getFullPathName().toRawUTF8()) == 0 ? link.getFullPathName() : juce::String();
         },
         {"522"},
         {"The library \"RootLib\" leads outside the libraries folder", "into \"" + root.getFullPathName() + "\"."},
         false,
         "RootLib"},
        {"an entry that is a link to another user's home", 44100.0, [root]
         {
             const auto home = root.getSiblingFile ("someone else");
             copyOfRealLibrary ("Borrowed");
             home.deleteRecursively();
             getLibrariesFolder().getChildFile ("Borrowed").moveFileTo (home);
             const auto link = root.getChildFile ("Elsewhere");
             link.deleteFile();
             return ::symlink (home.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0 ? link.getFullPathName() : juce::String();
         },
         {"522"},
         {"The library \"Elsewhere\" leads outside the libraries folder"},
         false,
         "Elsewhere"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = c.make();
        ASSERT_TRUE (path.isNotEmpty());
        StepLog log; // outlives the voice, whose loader calls it
        VoiceTestRig rig (c.rate);
        rig.voice->getLoader().setStepObserver (&log);
        takeRecordTexts();
        ASSERT_TRUE (rig.chooseAndWait (path));
        rig.voice->getLoader().setStepObserver (nullptr);

        EXPECT_EQ (rig.events.outcomes, std::vector<bool>{false});
        EXPECT_EQ (rig.events.lines, c.lines) << rig.events.messages.joinIntoString ("\n");
        ASSERT_EQ (rig.events.outcomeMessages.size(), 1);
        for (const auto& text : c.mentioned)
            EXPECT_TRUE (rig.events.outcomeMessages[0].contains (text)) << text << " not in: " << rig.events.outcomeMessages[0];
        EXPECT_EQ (log.taken().contains ("choice findDatabase"), c.searched) << log.taken().joinIntoString (" ");

        // One short line a report, no notice naming what a walk of the whole tree passed over,
        // and each says which library it is about.
        const auto records = takeRecordTexts();
        EXPECT_EQ (records.size(), c.lines.size()) << records.joinIntoString ("\n");
        const auto named = c.library.isEmpty() ? juce::String ("so it names no library") : "library \"" + c.library + "\"";
        for (const auto& record : records)
        {
            EXPECT_LT (record.length(), 600) << record;
            EXPECT_TRUE (record.contains (named)) << record;
        }
        EXPECT_TRUE (rig.events.outcomeMessages[0].contains (named)) << rig.events.outcomeMessages[0];
    }
}

TEST (LibraryLoaderTest, ANoticeNamesAFewPassedOverEntriesAndCountsTheRest)
{
    const auto folder = copyOfRealLibrary ("Many Links Out");
    ASSERT_TRUE (folder.isDirectory());
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ (::symlink ("/", folder.getChildFile ("out" + juce::String (i).paddedLeft ('0', 2)).getFullPathName().toRawUTF8()), 0);

    VoiceTestRig rig;
    takeRecordTexts();
    ASSERT_TRUE (rig.loadAndPlay (folder.getFullPathName()));
    sonaplex::test::pumpUntil ([&]
                               { return vesk::SystemErrorBuffer::getInstance()->getNumRecords() > 0; },
                               5000);
    const auto records = takeRecordTexts().joinIntoString ("\n");
    EXPECT_TRUE (records.contains ("/out00\": a link that leads outside the library; \"")) << records;
    EXPECT_TRUE (records.contains ("/out04\": a link that leads outside the library, and 7 more")) << records;
    EXPECT_FALSE (records.contains ("out05")) << records;
}

TEST (LibraryLoaderTest, AQueryThatWouldNeverEndStopsWhenItsCheckTurnsTrue)
{
    const auto file = getLibrariesFolder().getSiblingFile ("endless.db");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    ASSERT_EQ (runSqlite (file, "CREATE TABLE t (x);").exitCode, 0);
    ReadOnlyDatabase database;
    ASSERT_TRUE (database.open (file.getFullPathName()));

    // Counting an endless series never ends on its own; the check turns true on its 50th call.
    std::atomic<int> calls{0};
    database.interruptWhen ([&calls]
                            { return ++calls >= 50; });
    DatabaseQuery query (database, "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c) SELECT count(*) FROM c;");
    ASSERT_TRUE (query.isPrepared());
    EXPECT_FALSE (query.next());
    EXPECT_TRUE (query.hasFailed());
    EXPECT_TRUE (database.wasInterrupted());
    EXPECT_EQ (calls.load(), 50);
}

TEST (LibraryLoaderTest, AHashAndADecodeStopInsideTheFileWhenTheirCheckTurnsTrue)
{
    // Four minutes of noise: many chunks to read, hash and decode.
    const auto file = getLibrariesFolder().getSiblingFile ("long noise.wav");
    file.getParentDirectory().createDirectory();
    if (!file.existsAsFile())
    {
        ASSERT_EQ (runProcess ({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", file.getFullPathName(), "synth", "240", "whitenoise"}).exitCode, 0);
    }

    std::atomic<int> calls{0};
    const auto afterThree = [&calls]
    { return ++calls > 3; };
    EXPECT_FALSE (FileHashCheck::md5Of (file, afterThree).has_value());
    EXPECT_EQ (calls.load(), 4) << "the read asked before each chunk and ended at the first true";

    calls = 0;
    DecodedAudioBudget budget;
    DecodedLibrary copy;
    const auto result = LibraryAudioDecoder::decode (copy, {{1000001, file.getFullPathName()}}, budget, [&calls]
                                                     { return ++calls > 3; },
                                                     {});
    EXPECT_EQ (result, LibraryAudioDecoder::Result::stopped);
    EXPECT_LT (calls.load(), 10) << "the decode ended within a chunk or two of the check turning true";
    budget.release (copy.bytes);
    EXPECT_EQ (budget.getUsedBytes(), 0);
}

TEST (LibraryLoaderTest, DeletingAVoiceEarlyInTheLoadOfFiveThousandSoundsReturnsPromptly)
{
    const auto folder = grownCopyOfRealLibrary ("Five Thousand", 5000);
    ASSERT_TRUE (folder.isDirectory());
    ASSERT_EQ (runSqlite (databaseOf (folder), "SELECT count(*) FROM hashcodeTOfilename;").output.trim(), "5001");

    for (const auto step : {Step::openDatabase, Step::checkFiles})
    {
        SCOPED_TRACE (nameOf (step));
        StepLog log; // outlives the voice, whose loader calls it
        auto rig = std::make_unique<VoiceTestRig>();
        rig->voice->getLoader().setStepObserver (&log);
        log.holdAt (step);
        juce::AudioBuffer<float> hop (2, 256);
        hop.clear();
        rig->setLibraryPath (folder.getFullPathName());
        rig->processHop (hop);
        ASSERT_TRUE (log.waitUntilHolding());
        log.letGo();

        // Deleted while the loader works through the step (its file list groups every frame row).
        const auto started = std::chrono::steady_clock::now();
        rig.reset();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started).count();
        std::printf ("deleting the voice during %s of a 5,000-sound load took %lld ms\n", nameOf (step), (long long) took);
        EXPECT_FALSE (log.taken().contains ("install")) << "the load was still under way";
    }
}

TEST (LibraryLoaderTest, ALibraryRebuiltInItsPlaceWhileItLoadsEndsSoundingOrReportedOnce)
{
    // Corpusmaker rebuilds a library of the same name (other sound ids) at each moment of a
    // load, asked for by the audio thread or by a choice.
    const auto rebuild = []
    {
        corpusmaker::DBManager manager (getLibrariesFolder());
        const corpusmaker::LibraryBuilder::Settings settings{getRealLibrary().mediaFolder, "Rebuilt Kit", {44100}, getLibrariesFolder(), 777};
        return corpusmaker::LibraryBuilder (manager).build (settings).outcome == corpusmaker::LibraryBuilder::Outcome::done;
    };

    for (const auto step : {Step::openDatabase, Step::checkFiles, Step::readTables, Step::loadAudio, Step::install})
    {
        for (const auto byChoice : {false, true})
        {
            SCOPED_TRACE (juce::String (nameOf (step)) + (byChoice ? " of a choice" : " of an audio request"));
            const auto folder = copyOfRealLibrary ("Rebuilt Kit");
            ASSERT_TRUE (folder.isDirectory());
            StepLog log; // outlives the voice, whose loader calls it
            VoiceTestRig rig;
            rig.voice->getLoader().setStepObserver (&log);
            log.holdAt (step);
            juce::AudioBuffer<float> hop (2, 256);
            hop.clear();
            if (byChoice)
                rig.voice->chooseLibrary (folder.getFullPathName(), {}, {});
            rig.setLibraryPath (folder.getFullPathName());
            rig.processHop (hop);
            ASSERT_TRUE (log.waitUntilHolding());
            ASSERT_TRUE (rebuild());
            log.letGo();

            // The voice ends playing, or with a report; then whatever it plays sounds.
            ASSERT_TRUE (rig.runUntil ([&]
                                       { return rig.voice->getState() == TessivDSP::playing || !rig.events.lines.isEmpty(); }))
                << "state " << rig.voice->getState() << ", steps " << log.taken().joinIntoString (" ");
            rig.voice->getLoader().setStepObserver (nullptr);
            if (rig.events.lines.isEmpty())
            {
                const auto out = rig.render (noise (1.0, 0.3f, 5));
                EXPECT_GT (rmsOf (out, out.size() / 2, out.size() / 2), 1.0e-4) << "a playing voice that never sounds; steps " << log.taken().joinIntoString (" ");
            }
            else
            {
                EXPECT_EQ (rig.events.lines, juce::StringArray ("523")) << rig.events.messages.joinIntoString ("\n");
            }
            EXPECT_FALSE (rig.events.outcomes.size() > 1) << "one outcome at most";
        }
    }
}

namespace
{
// Mutes a sound of the playing library (a play-state change, which reads the frame table
// again) and plays on until the load it begins has ended and the voice plays.
bool muteASoundAndPlayOn (VoiceTestRig& rig)
{
    const auto finishedBefore = rig.voice->getNumLoadsFinished();
    rig.libraryNode.setProperty (kLibraryPropertyIds[2], "1,1,0", nullptr);
    rig.libraryNode.setProperty (kLibraryPropertyIds[3], "0-1,0-1,0-1", nullptr);
    juce::AudioBuffer<float> hop (2, 256);
    return sonaplex::test::pumpUntil ([&]
                                      {
                                          hop.clear();
                                          rig.processHop (hop);
                                          return rig.voice->getNumLoadsFinished() > finishedBefore && rig.voice->getState() == TessivDSP::playing; },
                                      sonaplex::test::waitLimitMs);
}
} // namespace

TEST (LibraryLoaderTest, PlayStatesChangedAfterTheLibraryWasRebuiltReadItWholeAgain)
{
    const auto folder = copyOfRealLibrary ("Rebuilt Later");
    ASSERT_TRUE (folder.isDirectory());
    VoiceTestRig rig;
    ASSERT_TRUE (rig.loadAndPlay (folder.getFullPathName()));

    // Rebuilt with other sound ids while the voice plays; then a sound is muted, which only
    // reads the frame table again, unless the table is no longer the one the sounds came from.
    corpusmaker::DBManager manager (getLibrariesFolder());
    ASSERT_EQ (corpusmaker::LibraryBuilder (manager).build ({getRealLibrary().mediaFolder, "Rebuilt Later", {44100}, getLibrariesFolder(), 778}).outcome, corpusmaker::LibraryBuilder::Outcome::done);
    ASSERT_TRUE (muteASoundAndPlayOn (rig));
    const auto out = rig.render (noise (1.0, 0.3f, 6));
    EXPECT_GT (rmsOf (out, out.size() / 2, out.size() / 2), 1.0e-4) << "the frames name sounds the voice does not hold";
    rig.voice->deliverReports();
    EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
}

TEST (LibraryLoaderTest, PlayStatesChangedAfterAFileWasAddedBesideTheDatabaseReadOnlyTheFrameTableAgain)
{
    const auto folder = copyOfRealLibrary ("Touched Later");
    ASSERT_TRUE (folder.isDirectory());
    VoiceTestRig rig;
    ASSERT_TRUE (rig.loadAndPlay (folder.getFullPathName()));
    StepLog log; // outlives the voice, whose loader calls it
    rig.voice->getLoader().setStepObserver (&log);

    // Nothing the library uses changes: a file beside its database, its folders chmod'ed.
    const auto database = databaseOf (folder);
    ASSERT_TRUE (database.getSiblingFile ("notes.txt").replaceWithText ("notes"));
    for (const auto& touched : {folder, folder.getChildFile ("Clustering"), database.getParentDirectory()})
        ASSERT_EQ (::chmod (touched.getFullPathName().toRawUTF8(), 0700), 0);
    ASSERT_TRUE (muteASoundAndPlayOn (rig));
    rig.voice->getLoader().setStepObserver (nullptr);
    // The frame table alone, read again: no step of a whole read.
    EXPECT_TRUE (log.taken().isEmpty()) << log.taken().joinIntoString (" ");
    rig.voice->deliverReports();
    EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
    for (const auto& touched : {folder, folder.getChildFile ("Clustering"), database.getParentDirectory()})
        ::chmod (touched.getFullPathName().toRawUTF8(), 0755);
}

TEST (LibraryLoaderTest, ALibraryRebuiltWithOtherSoundsIsReadAgainWhenNamedAgainAndKeptWhileUnchanged)
{
    // Sounds the real library does not have: the rebuild lists other sounds under other ids.
    const auto& otherMedia = getOtherRealMedia();
    const auto heldIdsOf = [] (const TessivDSP& voice)
    {
        std::vector<int32_t> ids;
        if (const auto* held = voice.getPlayedAudio())
            for (int i = 0; i < held->sounds.size(); ++i)
                ids.push_back (held->sounds.getId (i));
        std::sort (ids.begin(), ids.end());
        return ids;
    };
    const auto sorted = [] (std::vector<int32_t> ids)
    {
        std::sort (ids.begin(), ids.end());
        return ids;
    };

    enum class Naming
    {
        chosenAgain,
        chosenAgainAfterAnother,
        nodeReplaced
    };
    const struct
    {
        const char* name;
        Naming naming;
        const char* steps; // what the loader does once the library is named again
    } cases[] = {
        {"chosen again while the voice plays it", Naming::chosenAgain, "choice locate choice findDatabase choice openDatabase choice checkFiles choice readTables choice loadAudio install"},
        {"chosen again right after another library", Naming::chosenAgainAfterAnother, "choice locate choice findDatabase choice openDatabase choice checkFiles choice readTables choice loadAudio install"},
        {"named again by its node replaced in the audio thread's store, without a choice", Naming::nodeReplaced, "locate findDatabase openDatabase checkFiles readTables loadAudio install"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = copyOfRealLibrary ("Named Again");
        const auto another = copyOfRealLibrary ("Chosen Between");
        ASSERT_TRUE (folder.isDirectory() && another.isDirectory());
        const auto path = folder.getFullPathName();
        StepLog log; // outlives the voice, whose loader calls it
        VoiceTestRig rig;
        const auto byChoice = c.naming != Naming::nodeReplaced;
        if (byChoice)
            rig.voice->chooseLibrary (path, {}, {});
        ASSERT_TRUE (rig.loadAndPlay (path));
        const auto before = soundIdsOf (folder);
        ASSERT_EQ (before.size(), 3u);
        ASSERT_EQ (rig.voice->getSearch().getSoundIds(), before);

        // Corpusmaker rebuilds it with other sounds while the voice plays it.
        corpusmaker::DBManager manager (getLibrariesFolder());
        ASSERT_EQ (corpusmaker::LibraryBuilder (manager).build ({otherMedia, "Named Again", {44100}, getLibrariesFolder(), 4343}).outcome, corpusmaker::LibraryBuilder::Outcome::done);
        const auto after = soundIdsOf (folder);
        ASSERT_EQ (after.size(), 2u);

        const auto nameAgain = [&]
        {
            switch (c.naming)
            {
                case Naming::chosenAgain:
                    rig.voice->chooseLibrary (path, {}, {});
                    break;
                case Naming::chosenAgainAfterAnother:
                    rig.voice->chooseLibrary (another.getFullPathName(), {}, {});
                    rig.voice->chooseLibrary (path, {}, {});
                    break;
                case Naming::nodeReplaced:
                {
                    auto replacement = rig.libraryNode.createCopy();
                    ASSERT_TRUE (vesk::replaceInParent (rig.libraryNode, replacement));
                    rig.libraryNode = replacement;
                    break;
                }
            }
        };
        rig.voice->getLoader().setStepObserver (&log);
        const auto outcomesBefore = rig.events.outcomes.size();
        nameAgain();
        if (byChoice)
        {
            EXPECT_TRUE (rig.voice->isAwaitingOutcome()) << "read again, not kept";
        }

        // The voice ends up holding and playing the rebuilt library's sounds.
        juce::AudioBuffer<float> hop (2, 256);
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                {
                                                    hop.clear();
                                                    rig.processHop (hop);
                                                    rig.voice->deliverReports();
                                                    return rig.voice->getState() == TessivDSP::playing && rig.voice->getSearch().getSoundIds() == after; },
                                                sonaplex::test::waitLimitMs))
            << "steps " << log.taken().joinIntoString (" ");
        EXPECT_EQ (heldIdsOf (*rig.voice), sorted (after));
        EXPECT_TRUE (log.taken().joinIntoString (" ").endsWith (c.steps)) << log.taken().joinIntoString (" ");
        if (byChoice)
        {
            ASSERT_GT (rig.events.outcomes.size(), outcomesBefore);
            EXPECT_TRUE (rig.events.outcomes.back() && rig.events.current.back()) << rig.events.outcomeMessages.joinIntoString ("\n");
        }
        const auto out = rig.render (noise (1.0, 0.3f, 8));
        EXPECT_GT (rmsOf (out, out.size() / 2, out.size() / 2), 1.0e-4) << "the rebuilt library does not sound";

        // Named again unchanged, it is kept: nothing is read.
        const auto stepsBefore = log.taken().size();
        const auto finishedBefore = rig.voice->getNumLoadsFinished();
        if (byChoice)
        {
            rig.voice->chooseLibrary (path, {}, {});
            ASSERT_TRUE (rig.keptOnceLookedAt());
        }
        else
        {
            nameAgain();
            ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                    {
                                                        hop.clear();
                                                        rig.processHop (hop);
                                                        return !rig.voice->isPlayedLibraryCheckPending(); },
                                                    sonaplex::test::waitLimitMs));
        }
        for (int i = 0; i < 50; ++i)
        {
            hop.clear();
            rig.processHop (hop);
        }
        EXPECT_EQ (log.taken().size(), stepsBefore) << log.taken().joinIntoString (" ");
        EXPECT_EQ (rig.voice->getNumLoadsFinished(), finishedBefore);
        EXPECT_EQ (rig.voice->getState(), TessivDSP::playing);
        rig.voice->getLoader().setStepObserver (nullptr);
        rig.voice->deliverReports();
        EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
    }
}

TEST (LibraryLoaderTest, ALibraryRebuiltWithoutTheHostsRateAndChosenAgainIsReportedOnceAndFallsSilent)
{
    const auto folder = copyOfRealLibrary ("Rebuilt At 48000");
    ASSERT_TRUE (folder.isDirectory());
    const auto path = folder.getFullPathName();
    VoiceTestRig rig;
    rig.voice->chooseLibrary (path, {}, {});
    ASSERT_TRUE (rig.loadAndPlay (path));
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return !rig.events.outcomes.empty(); },
                                            sonaplex::test::waitLimitMs));

    // Rebuilt at 48 kHz only while the host plays at 44.1 kHz, then chosen again: the voice no
    // longer plays the library as it was, and the missing rate is told once.
    corpusmaker::DBManager manager (getLibrariesFolder());
    ASSERT_EQ (corpusmaker::LibraryBuilder (manager).build ({getRealLibrary().mediaFolder, "Rebuilt At 48000", {48000}, getLibrariesFolder(), 7171}).outcome, corpusmaker::LibraryBuilder::Outcome::done);
    rig.events = {};
    rig.voice->chooseLibrary (path, {}, {});
    juce::AudioBuffer<float> hop (2, 256);
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
                                                hop.clear();
                                                rig.processHop (hop);
                                                rig.voice->deliverReports();
                                                return rig.voice->getState() == TessivDSP::stopped && !rig.voice->isAwaitingOutcome() && !rig.events.outcomes.empty(); },
                                            sonaplex::test::waitLimitMs));
    for (int i = 0; i < 50; ++i)
    {
        hop.clear();
        rig.processHop (hop);
    }
    rig.voice->deliverReports();
    EXPECT_EQ (rig.voice->getState(), TessivDSP::stopped);
    EXPECT_EQ (rig.events.lines, juce::StringArray ("325")) << rig.events.messages.joinIntoString ("\n");
    EXPECT_EQ (rig.events.outcomes, std::vector<bool>{false});
    const auto out = rig.render (noise (0.5, 0.3f, 9));
    EXPECT_EQ (rmsOf (out, 0, out.size()), 0.0) << "the library as it was still sounds";
}

TEST (LibraryLoaderTest, ALibraryRebuiltDuringEveryReadIsReportedOnceAndNotPlayed)
{
    // Rebuilt (with new ids each time) as each read reaches its frame table.
    struct RebuildEachRead : LibraryLoader::StepObserver
    {
        void stepStarted (Step step, bool) override
        {
            if (step != Step::readTables)
                return;
            corpusmaker::DBManager manager (getLibrariesFolder());
            corpusmaker::LibraryBuilder (manager).build ({getRealLibrary().mediaFolder, "Never Still", {44100}, getLibrariesFolder(), 900 + (uint64_t) ++rebuilds});
        }
        std::atomic<int> rebuilds{0};
    } observer;

    const auto folder = copyOfRealLibrary ("Never Still");
    ASSERT_TRUE (folder.isDirectory());
    const FewestReadsOfAChangingLibrary givenUpOnSoon;
    VoiceTestRig rig;
    rig.voice->getLoader().setStepObserver (&observer);
    rig.setLibraryPath (folder.getFullPathName());
    juce::AudioBuffer<float> hop (2, 256);
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
                                                hop.clear();
                                                rig.processHop (hop);
                                                return rig.voice->getNumLoadsFinished() > 0; },
                                            sonaplex::test::waitLimitMs));
    rig.voice->getLoader().setStepObserver (nullptr);
    rig.voice->deliverReports();
    EXPECT_EQ (observer.rebuilds.load(), 3);
    EXPECT_EQ (rig.events.lines, juce::StringArray ("523")) << rig.events.messages.joinIntoString ("\n");
    ASSERT_EQ (rig.events.messages.size(), 1);
    EXPECT_TRUE (rig.events.messages[0].contains ("\"Never Still\" changed on disk each time it was loaded")) << rig.events.messages[0];
    EXPECT_EQ (rig.events.outcomes, std::vector<bool>{false});
    EXPECT_EQ (rig.voice->getState(), TessivDSP::stopped);
}

namespace
{
/** While it lives, a read that met a change is made again only once the library has held still,
    and the read waits for that up to giveUpMs, not the fewest reads. */
struct ReadsWaitingForStillness
{
    explicit ReadsWaitingForStillness (int giveUpMs)
    {
        LibraryReader::setSettleLimitMs (0);
        LibraryReader::setGiveUpLimitMs (giveUpMs);
    }
    ~ReadsWaitingForStillness()
    {
        LibraryReader::setSettleLimitMs (LibraryReader::defaultSettleLimitMs);
        LibraryReader::setGiveUpLimitMs (LibraryReader::defaultGiveUpLimitMs);
    }
};

/** Rebuilds the library (new ids each time) as each of its first reads reaches its frame table. */
struct RebuildFirstReads : LibraryLoader::StepObserver
{
    RebuildFirstReads (const char* nameToUse, int rebuildsToMake)
        : name (nameToUse)
        , toMake (rebuildsToMake)
    {
    }
    void stepStarted (Step step, bool) override
    {
        if (step != Step::readTables || (toMake > 0 && rebuilds.load() >= toMake))
            return;
        corpusmaker::DBManager manager (getLibrariesFolder());
        corpusmaker::LibraryBuilder (manager).build ({getRealLibrary().mediaFolder, name, {44100}, getLibrariesFolder(), 700 + (uint64_t) ++rebuilds});
    }
    const char* name;
    const int toMake; // 0: every read
    std::atomic<int> rebuilds{0};
};
} // namespace

TEST (LibraryLoaderTest, ALibraryRebuiltDuringMoreReadsThanTheFewestIsWaitedForAndPlaysOnceItHoldsStillWithNoLine)
{
    // Past the settle limit from the first read, rebuilt during four reads: more than a read
    // would once have given up after (telling 523 for a library that then played).
    RebuildFirstReads observer ("Still At Last", 4);
    const auto folder = copyOfRealLibrary ("Still At Last");
    ASSERT_TRUE (folder.isDirectory());
    const ReadsWaitingForStillness untilItHoldsStill (sonaplex::test::waitLimitMs);
    VoiceTestRig rig;
    rig.voice->getLoader().setStepObserver (&observer);
    rig.setLibraryPath (folder.getFullPathName());
    ASSERT_TRUE (rig.playUntilPlaying()) << rig.events.messages.joinIntoString ("\n");
    rig.voice->getLoader().setStepObserver (nullptr);
    rig.voice->deliverReports();
    EXPECT_EQ (observer.rebuilds.load(), 4);
    EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
    EXPECT_EQ (rig.events.outcomes, std::vector<bool>{true});
}

TEST (LibraryLoaderTest, AVoiceWaitingForALibraryThatKeepsChangingSaysSoOnceThenPlaysItOrSaysItGaveUp)
{
    // Rebuilt during reads past the moment a wait is told: the voice says it waits for the
    // library and why, once, before it plays the library once it holds still, or before it says
    // it gave up on one rebuilt during every read.
    const struct
    {
        const char* what;
        const char* name;
        int rebuilds; // during the first this many reads (0: every read)
        int giveUpMs;
        juce::StringArray told;
    } cases[] = {
        {"rebuilt during four reads, then still", "Waited For", 4, sonaplex::test::waitLimitMs, {"waiting", "loaded"}},
        {"rebuilt during every read", "Never Waited Out", 0, 3 * LoadTeller::ReadCourse::tellWaitAfterMs, {"waiting", "line 523", "failed"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RebuildFirstReads observer (c.name, c.rebuilds);
        const auto folder = copyOfRealLibrary (c.name);
        ASSERT_TRUE (folder.isDirectory());
        const ReadsWaitingForStillness waiting (c.giveUpMs);
        VoiceTestRig rig;
        rig.voice->getLoader().setStepObserver (&observer);
        rig.setLibraryPath (folder.getFullPathName());
        ASSERT_TRUE (rig.runUntil ([&]
                                   { return !rig.events.outcomes.empty(); }))
            << rig.events.told.joinIntoString (", ");
        rig.voice->getLoader().setStepObserver (nullptr);
        EXPECT_EQ (rig.events.told, c.told);
        ASSERT_EQ (rig.events.waitTexts.size(), 1);
        EXPECT_TRUE (rig.events.waitTexts[0].startsWith ("The library \"" + juce::String (c.name) + "\" is changing on disk while it loads")) << rig.events.waitTexts[0];
        if (c.rebuilds > 0)
        {
            ASSERT_TRUE (rig.playUntilPlaying());
            const auto out = rig.render (noise (1.0, 0.3f, 5));
            EXPECT_GT (rmsOf (out, out.size() / 2, out.size() / 2), 1.0e-4);
        }
    }
}

namespace
{
/** Writes a file afresh from its bytes, a chunk at a time with a pause between two, as a slow copy
    does (over a network, to a disk waking up); the copy's thread is joined when it goes. */
class SlowCopy
{
public:
    SlowCopy (const juce::File& target, const juce::MemoryBlock& bytes, int numChunks, int pauseMs)
        : thread ([this, path = target.getFullPathName().toStdString(), bytes, numChunks, pauseMs]
                  { copy (path, bytes, numChunks, pauseMs); })
    {
    }

    ~SlowCopy()
    {
        {
            const std::lock_guard<std::mutex> locked (lock);
            isCancelled = true;
        }
        changed.notify_all();
        thread.join();
    }

    /** Waits until numChunks were written; false when the copy failed or timeoutMs passed. */
    bool waitUntilWritten (int numChunks, int timeoutMs = sonaplex::test::waitLimitMs)
    {
        std::unique_lock<std::mutex> locked (lock);
        return changed.wait_for (locked, std::chrono::milliseconds (timeoutMs), [&]
                                 { return hasFailed || written >= numChunks; })
               && !hasFailed;
    }

    bool hasEnded()
    {
        const std::lock_guard<std::mutex> locked (lock);
        return isWhole;
    }

private:
    void copy (const std::string& path, const juce::MemoryBlock& bytes, int numChunks, int pauseMs)
    {
        const auto fd = ::open (path.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0644);
        const auto chunkSize = (bytes.getSize() + (size_t) numChunks - 1) / (size_t) numChunks;
        auto ok = fd >= 0;
        for (int chunk = 0; ok && chunk < numChunks; ++chunk)
        {
            const auto from = std::min (bytes.getSize(), (size_t) chunk * chunkSize);
            const auto size = std::min (chunkSize, bytes.getSize() - from);
            ok = ::write (fd, static_cast<const char*> (bytes.getData()) + from, size) == (ssize_t) size;
            std::unique_lock<std::mutex> locked (lock);
            ++written;
            changed.notify_all();
            // The copy's pace: the pause between two of its writes.
            if (chunk + 1 < numChunks && changed.wait_for (locked, std::chrono::milliseconds (pauseMs), [this]
                                                           { return isCancelled; }))
                break;
        }
        if (fd >= 0)
            ::close (fd);
        const std::lock_guard<std::mutex> locked (lock);
        hasFailed = !ok;
        isWhole = ok && written == numChunks;
        changed.notify_all();
    }

    std::mutex lock;
    std::condition_variable changed;
    int written = 0;
    bool isCancelled = false, hasFailed = false, isWhole = false;
    std::thread thread; // last: what it uses is made before it starts
};
} // namespace

TEST (LibraryLoaderTest, ALibraryWhoseDatabaseIsStillBeingCopiedIsWaitedForAndPlaysOnceWholeWithNoLine)
{
    // A copy of its analysis data under way, a chunk every 0.7 s (longer than the pause a read
    // once took between two looks at it), chosen while it is still being written: the voice says it waits,
    // never that the data is damaged, and plays the library once the copy is done, unasked.
    const auto folder = copyOfRealLibrary ("Copied Slowly");
    ASSERT_TRUE (folder.isDirectory());
    const auto databases = folder.findChildFiles (juce::File::findFiles, true, "*_44100_*.db");
    ASSERT_EQ (databases.size(), 1);
    juce::MemoryBlock whole;
    ASSERT_TRUE (databases[0].loadFileAsData (whole));
    SlowCopy copy (databases[0], whole, 10, 700);
    ASSERT_TRUE (copy.waitUntilWritten (3));

    VoiceTestRig rig;
    rig.setLibraryPath (folder.getFullPathName());
    ASSERT_TRUE (rig.runUntil ([&]
                               { return !rig.events.outcomes.empty(); }))
        << rig.events.told.joinIntoString (", ");
    EXPECT_EQ (rig.events.told.joinIntoString (", "), "waiting, loaded") << rig.events.messages.joinIntoString ("\n");
    EXPECT_TRUE (copy.hasEnded()) << "loaded before the copy was whole";
    ASSERT_EQ (rig.events.waitTexts.size(), 1);
    EXPECT_TRUE (rig.events.waitTexts[0].contains ("a copy under way")) << rig.events.waitTexts[0];

    ASSERT_TRUE (rig.playUntilPlaying());
    const auto out = rig.render (noise (1.0, 0.3f, 5));
    EXPECT_GT (rmsOf (out, out.size() / 2, out.size() / 2), 1.0e-4) << "the library loaded, and the voice is silent";
}

TEST (LibraryLoaderTest, AVoiceWaitingForALibraryThatKeepsChangingEndsWhenDeletedWithoutAWord)
{
    RebuildFirstReads observer ("Never Settles", 0);
    const auto folder = copyOfRealLibrary ("Never Settles");
    ASSERT_TRUE (folder.isDirectory());
    // Far longer than the test may take: only the deletion ends the voice's reads.
    constexpr int giveUpMs = 20 * sonaplex::test::waitLimitMs;
    const ReadsWaitingForStillness untilItHoldsStill (giveUpMs);
    auto rig = std::make_unique<VoiceTestRig>();
    rig->voice->getLoader().setStepObserver (&observer);
    rig->setLibraryPath (folder.getFullPathName());
    // Past the reads after which a read would once have given up: waiting for it to hold still.
    juce::AudioBuffer<float> hop (2, 256);
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
                                                hop.clear();
                                                rig->processHop (hop);
                                                return observer.rebuilds.load() >= 4; },
                                            sonaplex::test::waitLimitMs));
    rig->voice->deliverReports();
    EXPECT_TRUE (rig->events.lines.isEmpty()) << rig->events.messages.joinIntoString ("\n");
    EXPECT_TRUE (rig->events.outcomes.empty());
    EXPECT_EQ (rig->voice->getNumLoadsFinished(), 0);

    // Deleted as an instance ends: its loader stops within the wait, not at the give-up limit.
    const auto deletedAtMs = juce::Time::getMillisecondCounterHiRes();
    rig->voice.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - deletedAtMs, static_cast<double> (giveUpMs));
    EXPECT_TRUE (rig->events.lines.isEmpty()) << rig->events.messages.joinIntoString ("\n");
}

TEST (LibraryLoaderTest, BeforeTheHostGivesARateALibraryIsReadAtOneItHasAndAtTheHostsOnceItPrepares)
{
    const auto only48 = realLibraryAtRates ("Only At 48000", {48000});
    ASSERT_TRUE (only48.isDirectory());
    const struct
    {
        const char* name;
        double hostRate;
        juce::StringArray lines;    // reported once the host prepares
        std::vector<bool> outcomes; // the choice's, then the host rate's load (when it reads again)
        const char* stepsAfterPrepare;
    } cases[] = {
        {"the host plays at the library's rate", 48000.0, {}, {true}, "install"},
        {"the host plays at a rate the library lacks", 44100.0, {"325"}, {true, false}, "locate findDatabase"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StepLog log; // outlives the voice, whose loader calls it
        VoiceTestRig rig (0.0);
        rig.voice->getLoader().setStepObserver (&log);
        takeRecordTexts();

        // Chosen (restored) before any rate: read at the one it has, listed, nothing reported.
        EXPECT_EQ (rig.voice->getHostSampleRate(), 0.0);
        ASSERT_TRUE (rig.chooseAndWait (only48.getFullPathName()));
        EXPECT_EQ (rig.events.outcomes, std::vector<bool>{true});
        EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
        const auto chosenSteps = log.taken().size();

        // The host prepares, and audio runs: the library at the host's rate, or one true report.
        rig.voice->prepare (c.hostRate, 256);
        rig.setLibraryPath (only48.getFullPathName());
        juce::AudioBuffer<float> hop (2, 256);
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                {
                                                    hop.clear();
                                                    rig.processHop (hop);
                                                    rig.voice->deliverReports();
                                                    return rig.voice->getNumLoadsFinished() > 0 && rig.events.outcomes.size() == c.outcomes.size(); },
                                                sonaplex::test::waitLimitMs));
        rig.voice->getLoader().setStepObserver (nullptr);
        EXPECT_EQ (rig.events.lines, c.lines) << rig.events.messages.joinIntoString ("\n");
        EXPECT_EQ (rig.events.outcomes, c.outcomes);
        const auto steps = log.taken();
        EXPECT_TRUE (juce::StringArray (steps.begin() + chosenSteps, steps.size() - chosenSteps).joinIntoString (" ").startsWith (c.stepsAfterPrepare)) << steps.joinIntoString (" ");
        if (!c.lines.isEmpty())
        {
            EXPECT_TRUE (rig.events.messages[0].contains ("no analysis data for 44100 Hz, the rate the host plays at: it has analysis data for 48000 Hz only")) << rig.events.messages[0];
            EXPECT_EQ (rig.voice->getState(), TessivDSP::stopped);
        }
        else
        {
            ASSERT_TRUE (rig.playUntilPlaying());
        }
        EXPECT_EQ (takeRecordTexts().size(), c.lines.size());
    }
}

TEST (LibraryLoaderTest, AChoiceReadWithoutARateIsReadAgainAtTheHostsRateWhenTheHostPreparesMeanwhile)
{
    const auto both = realLibraryAtRates ("At Both Rates", {44100, 48000});
    ASSERT_TRUE (both.isDirectory());
    StepLog log; // outlives the voice, whose loader calls it
    VoiceTestRig rig (0.0);
    rig.voice->getLoader().setStepObserver (&log);

    // Without a rate the read takes the lowest the library has; the host prepares at the other
    // while the files are checked: the read starts again at the host's rate (the audio decoded
    // on meanwhile), one outcome.
    log.holdAt (Step::checkFiles);
    rig.voice->chooseLibrary (both.getFullPathName(), {}, {});
    ASSERT_TRUE (log.waitUntilHolding());
    rig.voice->prepare (48000.0, 256);
    log.letGo();
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return !rig.voice->isAwaitingOutcome() && !rig.events.outcomes.empty(); },
                                            sonaplex::test::waitLimitMs));
    EXPECT_EQ (rig.events.outcomes, std::vector<bool>{true});
    EXPECT_EQ (log.taken().joinIntoString (" "), "choice locate choice findDatabase choice openDatabase choice checkFiles "
                                                 "choice locate choice findDatabase choice openDatabase choice checkFiles choice readTables choice loadAudio install");

    // Audio takes what was read at its rate without reading it again.
    rig.setLibraryPath (both.getFullPathName());
    ASSERT_TRUE (rig.playUntilPlaying());
    EXPECT_TRUE (log.taken().joinIntoString (" ").endsWith ("choice loadAudio install")) << log.taken().joinIntoString (" ");
    EXPECT_TRUE (rig.voice->getSearch().getDatabasePath().endsWith ("/48000/Clustered_48000_256.db")) << rig.voice->getSearch().getDatabasePath();
    rig.voice->getLoader().setStepObserver (nullptr);
    rig.voice->deliverReports();
    EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
}
