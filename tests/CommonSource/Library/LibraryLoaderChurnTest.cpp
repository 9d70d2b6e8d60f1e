#include "AudioTestLibraries.h"
#include "LoaderStepLog.h"
#include "MessagePump.h"
#include "VoiceTestRig.h"

#include <CommonSource/Audio/Library/ClusteringSearch.h>
#include <CommonSource/Audio/Library/FileIdentity.h>
#include <gtest/gtest.h>
#include <vesk_plugin/store/ValueTreeFixation.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <sys/stat.h>

using namespace sonaplex::audio;
using namespace sonaplex::audio::test;
using Step = LibraryLoader::Step;

namespace
{
// The time between swaps: 10 to 60 ms, about as long as a load of the library takes, so a
// load meets one swap, several or none; a fixed time when asked (SONAPLEX_CHURN_INTERVAL_MS).
int swapIntervalMs (juce::Random& random)
{
    const auto* asked = std::getenv ("SONAPLEX_CHURN_INTERVAL_MS");
    return asked != nullptr && std::atoi (asked) > 0 ? std::atoi (asked) : 10 + random.nextInt (51);
}

juce::String historyOf (const TessivDSP& voice)
{
    juce::StringArray states;
    for (const auto state : voice.getStateHistory())
        states.add (juce::String (state));
    return states.joinIntoString (" ");
}

// What a run leaves to read when it fails.
juce::String describe (VoiceTestRig& rig, StepLog& log, const LibraryFolderSwapper& swapper)
{
    return "state history " + historyOf (*rig.voice) + "; swaps " + juce::String (swapper.getSwaps()) + "; steps " + log.taken().joinIntoString (" ")
           + "; reports " + rig.events.lines.joinIntoString (",") + " " + rig.events.messages.joinIntoString (" | ");
}

bool sounds (VoiceTestRig& rig, int seed)
{
    const auto out = rig.render (noise (1.0, 0.3f, seed));
    return rmsOf (out, out.size() / 2, out.size() / 2) > 1.0e-4;
}

// Loads the swapped library runs times each way (asked by the audio thread, and chosen) while
// its folder is swapped; after each the swaps stop and the library is named again.
void loadWhileSwapped (int runs)
{
    const auto& builds = getSwappedLibrary();
    ASSERT_TRUE (builds.ok);
    const auto path = builds.live.getFullPathName();
    // Swapped until the load ends: on a slow machine no read may find it still in between.
    const GiveUpOnAChangingLibraryAtTheSettleLimit givenUpOnAtTheSettleLimit;
    // Each repetition of the test (--gtest_repeat) takes seeds of its own.
    static int repetition = 0;
    const auto firstSeed = 1000 + runs * repetition++;

    for (int run = 0; run < runs; ++run)
    {
        for (const auto byChoice : {false, true})
        {
            const auto seed = firstSeed + run;
            SCOPED_TRACE ("run " + juce::String (run) + " (seed " + juce::String (seed) + ")" + (byChoice ? ", chosen" : ", asked by the audio thread"));
            juce::Random random (seed);
            StepLog log; // outlives the voice, whose loader calls it
            VoiceTestRig rig;
            rig.voice->getLoader().setStepObserver (&log);
            const auto interval = swapIntervalMs (random);
            LibraryFolderSwapper swapper (builds, interval, random.nextInt (interval));

            // Named while its folder is swapped.
            if (byChoice)
                rig.voice->chooseLibrary (path, {}, {});
            rig.setLibraryPath (path);
            juce::AudioBuffer<float> hop (2, 256);
            const auto isSettled = [&]
            {
                return rig.voice->getNumLoadsFinished() > 0 && !rig.voice->isLoaderBusy() && !rig.voice->isAwaitingOutcome()
                       && (rig.voice->getState() == TessivDSP::playing || !rig.events.lines.isEmpty() || !rig.events.missingLibraries.isEmpty());
            };
            ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                    {
                                                        hop.clear();
                                                        rig.processHop (hop);
                                                        rig.voice->deliverReports();
                                                        return isSettled(); },
                                                    sonaplex::test::waitLimitMs))
                << "neither sounding nor told: " << describe (rig, log, swapper);

            // The load ends sounding, or told once.
            const auto reports = rig.events.lines.size() + rig.events.missingLibraries.size();
            if (rig.voice->getState() == TessivDSP::playing && reports == 0)
                EXPECT_TRUE (sounds (rig, seed)) << "playing without a sound: " << describe (rig, log, swapper);
            else
                EXPECT_EQ (reports, 1) << describe (rig, log, swapper);

            // The swaps stop; named again, the library in its place now plays.
            swapper.stop();
            ASSERT_FALSE (swapper.hasFailed());
            ASSERT_TRUE (builds.live.isDirectory());
            const auto idsOnDisk = soundIdsOf (builds.live);
            rig.events = {};
            if (byChoice)
                rig.voice->chooseLibrary (path, {}, {});
            auto replacement = rig.libraryNode.createCopy();
            ASSERT_TRUE (vesk::replaceInParent (rig.libraryNode, replacement));
            rig.libraryNode = replacement;
            ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                    {
                                                        hop.clear();
                                                        rig.processHop (hop);
                                                        rig.voice->deliverReports();
                                                        return rig.voice->getState() == TessivDSP::playing && !rig.voice->isLoaderBusy()
                                                               && !rig.voice->isPlayedLibraryCheckPending() && rig.voice->getSearch().getSoundIds() == idsOnDisk; },
                                                    sonaplex::test::waitLimitMs))
                << "named again, it does not play what is on disk: " << describe (rig, log, swapper);
            EXPECT_TRUE (sounds (rig, seed + 1)) << "named again, it plays without a sound: " << describe (rig, log, swapper);
            rig.voice->deliverReports();
            EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
            rig.voice->getLoader().setStepObserver (nullptr);
            if (::testing::Test::HasFailure())
                return;
        }
    }
}
} // namespace

// Each load meets swaps until it gives up at the settle limit or ends between two: several
// seconds a load. The suite makes a few each way; the soak asks for more (SONAPLEX_CHURN_RUNS).
TEST (LibraryLoaderChurnTest, ALoadWhileTheLibraryIsSwappedWithAnotherBuildEndsSoundingOrReportedOnceAndPlaysWhenNamedAgain)
{
    const auto* asked = std::getenv ("SONAPLEX_CHURN_RUNS");
    loadWhileSwapped (asked != nullptr && std::atoi (asked) > 0 ? std::atoi (asked) : 3);
}

// The same at length (run with --gtest_also_run_disabled_tests).
TEST (LibraryLoaderChurnTest, DISABLED_AHundredLoadsEachWayWhileTheLibraryIsSwappedEndSoundingOrReportedOnceAndPlayWhenNamedAgain)
{
    loadWhileSwapped (100);
}

TEST (LibraryLoaderChurnTest, ALibraryReplacedAndPutBackBetweenTheStepsOfALoadIsReadAgainAndPlaysTheBuildInPlace)
{
    const auto& builds = getSwappedLibrary();
    ASSERT_TRUE (builds.ok);
    const auto path = builds.live.getFullPathName();
    const struct
    {
        Step replacedAt, putBackAt;
    } cases[] = {
        {Step::checkFiles, Step::readTables},
        {Step::readTables, Step::loadAudio},
        {Step::checkFiles, Step::loadAudio},
    };

    for (const auto& c : cases)
    {
        for (const auto byChoice : {false, true})
        {
            SCOPED_TRACE (juce::String ("replaced as ") + nameOf (c.replacedAt) + " begins, put back as " + nameOf (c.putBackAt) + " begins"
                          + (byChoice ? ", chosen" : ", asked by the audio thread"));
            const auto idsInPlace = soundIdsOf (builds.live);
            StepLog log; // outlives the voice, whose loader calls it
            VoiceTestRig rig;
            rig.voice->getLoader().setStepObserver (&log);
            log.holdAt (c.replacedAt);
            rig.askFor (path, byChoice);

            // The other build replaces it as one step begins and is replaced by it again as a
            // later one begins: the load's first and last look find the same file.
            ASSERT_TRUE (log.waitUntilHolding());
            ASSERT_TRUE (swapBuilds (builds));
            log.holdAt (c.putBackAt);
            log.letGo();
            ASSERT_TRUE (log.waitUntilHolding());
            ASSERT_TRUE (swapBuilds (builds));
            log.letGo();

            ASSERT_TRUE (rig.runUntil ([&]
                                       { return rig.voice->getState() == TessivDSP::playing || !rig.events.lines.isEmpty(); }))
                << "steps " << log.taken().joinIntoString (" ");
            rig.voice->getLoader().setStepObserver (nullptr);
            EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
            EXPECT_EQ (rig.voice->getSearch().getSoundIds(), idsInPlace) << "steps " << log.taken().joinIntoString (" ");
            EXPECT_TRUE (sounds (rig, 31)) << "steps " << log.taken().joinIntoString (" ");
        }
    }
}

TEST (LibraryLoaderChurnTest, ALibraryAwayForAMomentAsALoadStepBeginsIsReadAgainAndPlaysTheBuildThatCameIn)
{
    // Swapped by two renames, a library is absent between them. A read that opened its database
    // then took no identity to check later steps against: each read whichever build was there.
    const auto& builds = getSwappedLibrary();
    ASSERT_TRUE (builds.ok);
    const auto path = builds.live.getFullPathName();
    for (const auto awayAt : {Step::openDatabase, Step::checkFiles, Step::readTables, Step::loadAudio})
    {
        for (const auto byChoice : {false, true})
        {
            SCOPED_TRACE (juce::String ("away as ") + nameOf (awayAt) + " begins" + (byChoice ? ", chosen" : ", asked by the audio thread"));
            StepLog log; // outlives the voice, whose loader calls it
            VoiceTestRig rig;
            rig.voice->getLoader().setStepObserver (&log);
            log.holdAt (awayAt);
            rig.askFor (path, byChoice);

            ASSERT_TRUE (log.waitUntilHolding());
            const auto parked = parkLiveBuild (builds);
            ASSERT_NE (parked, juce::File());
            // The read goes on with the library away; the one after it begins before the other
            // build comes in.
            log.holdAt (Step::locate);
            log.letGo();
            ASSERT_TRUE (rig.runUntil ([&]
                                       { return log.isHoldingNow() || !rig.events.lines.isEmpty(); }));
            ASSERT_TRUE (bringInOtherBuild (builds, parked));
            const auto idsInPlace = soundIdsOf (builds.live);
            log.letGo();

            ASSERT_TRUE (rig.runUntil ([&]
                                       { return (rig.voice->getState() == TessivDSP::playing && !rig.voice->isLoaderBusy()) || !rig.events.lines.isEmpty(); }))
                << "steps " << log.taken().joinIntoString (" ");
            rig.voice->getLoader().setStepObserver (nullptr);
            EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n") << "; steps " << log.taken().joinIntoString (" ");
            EXPECT_EQ (rig.voice->getSearch().getSoundIds(), idsInPlace) << "steps " << log.taken().joinIntoString (" ");
            EXPECT_TRUE (sounds (rig, 41)) << "steps " << log.taken().joinIntoString (" ");
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

TEST (LibraryLoaderChurnTest, ADatabaseWhoseLibraryWasSwappedAwayAndBackSinceItWasOpenedCountsAsChanged)
{
    // Between a step's look at the database and its connection's open, the library may be
    // swapped out and back in: the file at the path is the same, but the connection may have
    // opened the other build meanwhile. Its folder, renamed away and back, tells.
    const auto& builds = getSwappedLibrary();
    ASSERT_TRUE (builds.ok);
    const auto database = databaseOf (builds.live).getFullPathName();
    const auto changeTimeOf = [&]
    {
        struct stat info;
        return ::stat (builds.live.getFullPathName().toRawUTF8(), &info) == 0 ? std::to_string (info.st_ctim.tv_sec) + "." + std::to_string (info.st_ctim.tv_nsec) : std::string();
    };
    ClusteringSearch search;
    ASSERT_TRUE (search.open (database)) << search.getLastError();
    ASSERT_FALSE (search.hasDatabaseChanged());
    const auto before = changeTimeOf();
    const auto identity = search.getDatabaseIdentity();
    // Swapped out and back until the clock has moved on (it moves in steps of a few ms).
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return swapBuilds (builds) && swapBuilds (builds) && changeTimeOf() != before; },
                                            sonaplex::test::waitLimitMs));
    ASSERT_EQ (FileIdentity::identityOf (database), identity) << "the same file is back";

    EXPECT_TRUE (search.hasDatabaseChanged());
    std::map<int, juce::String> idToPath;
    EXPECT_FALSE (search.checkAudioFiles (database, idToPath));
    EXPECT_TRUE (search.getLastError().contains ("replaced")) << search.getLastError();
}

TEST (LibraryLoaderChurnTest, AChoiceThatFailedAsItsLibraryChangedOnEveryReadIsTakenAsItStandsAndToldOnce)
{
    const auto& builds = getSwappedLibrary();
    ASSERT_TRUE (builds.ok);
    const auto path = builds.live.getFullPathName();

    // The other build replaces the library as each read reaches its frame table.
    struct SwapEachRead : LibraryLoader::StepObserver
    {
        explicit SwapEachRead (const SwappedLibrary& toSwap)
            : builds (toSwap)
        {
        }
        void stepStarted (Step step, bool) override
        {
            if (step == Step::readTables && swapBuilds (builds))
                ++swaps;
        }
        const SwappedLibrary& builds;
        std::atomic<int> swaps{0};
    } observer (builds);

    const FewestReadsOfAChangingLibrary givenUpOnSoon;
    VoiceTestRig rig;
    rig.voice->getLoader().setStepObserver (&observer);
    rig.voice->chooseLibrary (path, {}, {});
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return !rig.voice->isAwaitingOutcome() && !rig.events.outcomes.empty(); },
                                            sonaplex::test::waitLimitMs));
    EXPECT_EQ (observer.swaps.load(), 3);

    // Audio starts and asks for the same library, which still changes: the choice's failure
    // stands, told once.
    rig.setLibraryPath (path);
    juce::AudioBuffer<float> hop (2, 256);
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
                                                hop.clear();
                                                rig.processHop (hop);
                                                rig.voice->deliverReports();
                                                return rig.voice->getNumLoadsFinished() > 0 && !rig.voice->isLoaderBusy(); },
                                            sonaplex::test::waitLimitMs));
    rig.voice->getLoader().setStepObserver (nullptr);
    rig.voice->deliverReports();
    EXPECT_EQ (rig.events.lines.joinIntoString (","), "523") << rig.events.messages.joinIntoString ("\n");
    EXPECT_EQ (rig.events.outcomes, std::vector<bool>{false});
    EXPECT_EQ (rig.voice->getState(), TessivDSP::stopped);
}

TEST (LibraryLoaderChurnTest, ALargeLibrarySwappedEveryFewTenthsOfASecondDuringALoadIsNeverCalledDeletedAndIsToldOnceAtMost)
{
    // Two thousand sounds, swapped with another build by two renames every 300 ms while the voice
    // loads them, away until the loader begins a step: the load spans swaps, and meets the
    // library away. It ends playing what it holds, or with one report that is true (the library
    // changed on disk each time it was read); never "has been deleted", never two reports.
    // SONAPLEX_SWAP_RUNS asks for more runs, whose counts it prints.
    const auto& builds = getGrownSwappedLibrary();
    ASSERT_TRUE (builds.ok);
    const auto path = builds.live.getFullPathName();
    const auto* asked = std::getenv ("SONAPLEX_SWAP_RUNS");
    const auto runs = asked != nullptr && std::atoi (asked) > 0 ? std::atoi (asked) : 4;
    int told = 0, toldTwice = 0, calledDeleted = 0, playing = 0;
    // Swapped until the load ends: only a read that gives up ends one that never sees it still.
    const GiveUpOnAChangingLibraryAtTheSettleLimit givenUpOnAtTheSettleLimit;

    for (int run = 0; run < runs; ++run)
    {
        const auto byChoice = run % 2 == 1;
        SCOPED_TRACE ("run " + juce::String (run) + (byChoice ? ", chosen" : ", asked by the audio thread"));
        juce::Random random (3000 + run);
        StepLog log; // outlives the voice, whose loader calls it
        VoiceTestRig rig;
        rig.voice->getLoader().setStepObserver (&log);
        // Each time away until the loader begins a step, so a read meets the library gone; back
        // within 100 ms all the same, well inside the moment a read that met it gone watches it.
        LibraryFolderSwapper swapper (builds, 300, random.nextInt (300), [&log]
                                      { log.waitForNextStep (std::chrono::milliseconds (100)); });
        rig.askFor (path, byChoice);
        ASSERT_TRUE (rig.runUntil ([&]
                                   { return rig.voice->getNumLoadsFinished() > 0 && !rig.voice->isLoaderBusy() && !rig.voice->isAwaitingOutcome()
                                            && (rig.voice->getState() == TessivDSP::playing || !rig.events.lines.isEmpty() || !rig.events.missingLibraries.isEmpty()); },
                                   5 * sonaplex::test::waitLimitMs))
            << "neither sounding nor told: " << describe (rig, log, swapper);
        // Whatever else the loader tells of this load comes within its next report rounds.
        rig.runUntil ([]
                      { return false; },
                      500);
        swapper.stop();
        ASSERT_FALSE (swapper.hasFailed());
        rig.voice->getLoader().setStepObserver (nullptr);

        const auto reports = rig.events.lines.size() + rig.events.missingLibraries.size();
        told += reports > 0 ? 1 : 0;
        toldTwice += reports > 1 ? 1 : 0;
        playing += rig.voice->getState() == TessivDSP::playing ? 1 : 0;
        for (const auto& message : rig.events.messages)
            calledDeleted += message.contains ("has been deleted") ? 1 : 0;
        EXPECT_LE (reports, 1) << describe (rig, log, swapper);
        EXPECT_FALSE (rig.events.messages.joinIntoString ("\n").contains ("has been deleted")) << describe (rig, log, swapper);
        if (reports == 1)
        {
            EXPECT_EQ (rig.voice->getState(), TessivDSP::stopped) << "told, yet playing: " << describe (rig, log, swapper);
        }
        if (::testing::Test::HasFailure())
            break;
    }
    std::cout << "swapped during the load: " << runs << " runs, " << playing << " playing, " << told << " told, " << toldTwice << " told twice, " << calledDeleted
              << " called deleted" << std::endl;
}
