// A library chosen again after its load failed, or rebuilt since, is read again and played; one
// failure is told once however many reads meet it; a library that keeps changing while it loads
// is told as it is once still; a library read before the host gives a rate is decoded once, read at
// each of its rates, and handed over at the host's without a read; the message thread chooses
// while the loader is held inside a look at the disk; a library chosen while the voice stands
// idle is taken in the hop that first asks for it.
#include "AudioTestLibraries.h"
#include "LoaderStepLog.h"
#include "MessagePump.h"
#include "VoiceTestRig.h"

#include <CommonSource/Audio/Library/ClusteringSearch.h>
#include <CommonSource/Audio/Library/LibraryAudioDecoder.h>
#include <CommonSource/Audio/Library/RegularFiles.h>
#include <CommonSource/Audio/Library/SharedLibraryAudio.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <corpusmaker/engine/LibraryBuilder.h>
#include <gtest/gtest.h>
#include <vesk_plugin/store/ValueTreeFixation.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace sonaplex::audio;
using namespace sonaplex::audio::test;
using Step = LibraryLoader::Step;

namespace
{
// Builds (or rebuilds in its place, as Corpusmaker does) a library of the real sounds.
bool build (const juce::String& name, const std::vector<int>& rates, uint64_t seed, const juce::File& media = getRealLibrary().mediaFolder)
{
    corpusmaker::DBManager manager (getLibrariesFolder());
    return corpusmaker::LibraryBuilder (manager).build ({media, name, rates, getLibrariesFolder(), seed}).outcome == corpusmaker::LibraryBuilder::Outcome::done;
}

// Whether the voice sounds on noise.
bool sounds (VoiceTestRig& rig)
{
    const auto out = rig.render (noise (1.0, 0.3f, 3));
    return rmsOf (out, out.size() / 2, out.size() / 2) > 1.0e-4;
}

// Has the audio thread ask for the library, and runs until the loader has answered it.
bool requestAndAnswer (VoiceTestRig& rig, const juce::String& path)
{
    const auto before = rig.voice->getNumLoadsFinished();
    rig.setLibraryPath (path);
    return rig.runUntil ([&]
                         { return rig.voice->getNumLoadsFinished() > before && !rig.voice->isLoaderBusy(); });
}
} // namespace

TEST (LibraryChoiceTest, AFailedLibraryChosenAgainOnceMendedIsReadAndPlayedWithoutAnotherChoice)
{
    const struct
    {
        const char* name;
        std::function<juce::String()> make; // the library as it fails
        std::function<bool (const juce::File&)> mend;
        juce::StringArray lines; // told when it failed
        bool filesMissing;
    } cases[] = {
        {"analysed without the host's rate, then analysed again with it",
         []
         { return realLibraryAtRates ("Mended Rate Kit", {44100}).getFullPathName(); },
         [] (const juce::File&)
         { return build ("Mended Rate Kit", {44100, 48000}, 31); },
         {"325"},
         false},
        {"a sound moved away, then put back (the database unchanged)",
         []
         {
             const auto media = getLibrariesFolder().getSiblingFile ("mended media");
             media.deleteRecursively();
             if (!getRealLibrary().mediaFolder.copyDirectoryTo (media) || !build ("Mended Files Kit", {48000}, 32, media))
                 return juce::String();
             return media.getChildFile ("loop_amen.wav").moveFileTo (media.getChildFile ("moved away")) ? getLibrariesFolder().getChildFile ("Mended Files Kit").getFullPathName() : juce::String();
         },
         [] (const juce::File&)
         {
             const auto media = getLibrariesFolder().getSiblingFile ("mended media");
             return media.getChildFile ("moved away").moveFileTo (media.getChildFile ("loop_amen.wav"));
         },
         {},
         true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = c.make();
        ASSERT_TRUE (path.isNotEmpty());
        VoiceTestRig rig (48000.0);
        ASSERT_TRUE (rig.chooseAndWait (path));
        ASSERT_TRUE (requestAndAnswer (rig, path));
        EXPECT_EQ (rig.events.outcomes, std::vector<bool>{false});
        EXPECT_EQ (rig.events.lines, c.lines) << rig.events.messages.joinIntoString ("\n");
        EXPECT_EQ (rig.events.missingLibraries.size(), c.filesMissing ? 1 : 0);
        EXPECT_EQ (rig.voice->getState(), TessivDSP::stopped);

        // Mended as the failure's text advises; the tile clicked again: read through, and the
        // voice asks for it and plays it, with no other choice and nothing more told.
        ASSERT_TRUE (c.mend (juce::File (path)));
        rig.events = {};
        EXPECT_TRUE (rig.voice->getLoader().chooseAgain (path, {}, {}));
        ASSERT_TRUE (rig.playUntilPlaying());
        rig.voice->deliverReports();
        EXPECT_EQ (rig.events.outcomes, std::vector<bool>{true});
        EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
        EXPECT_TRUE (sounds (rig));

        // Clicked again while it plays as it is on disk: kept, nothing read.
        StepLog log; // outlives the voice, whose loader calls it
        rig.voice->getLoader().setStepObserver (&log);
        EXPECT_FALSE (rig.voice->getLoader().chooseAgain (path, {}, {}));
        ASSERT_TRUE (rig.keptOnceLookedAt());
        EXPECT_EQ (rig.events.readsAgain, 0);
        EXPECT_TRUE (sounds (rig));
        rig.voice->getLoader().setStepObserver (nullptr);
        EXPECT_TRUE (log.taken().isEmpty()) << log.taken().joinIntoString (" ");
    }
}

TEST (LibraryChoiceTest, OneFailureIsToldOnceHoweverManyReadsMeetItAndAgainWhenChosenAgain)
{
    // No analysis data at all: a failure the rate has no part in.
    const auto folder = copyOfRealLibrary ("Told Once Kit");
    ASSERT_TRUE (folder.getChildFile ("Clustering").deleteRecursively());
    const auto path = folder.getFullPathName();

    // Restored before the host gives a rate, named twice (a session restored twice), asked for
    // by the audio thread before the rate and again at it, and given other play states.
    VoiceTestRig rig (0.0);
    ASSERT_TRUE (rig.chooseAndWait (path));
    rig.voice->chooseLibrary (path, {}, {});
    ASSERT_TRUE (rig.runUntil ([&]
                               { return !rig.voice->isAwaitingOutcome(); }));
    ASSERT_TRUE (requestAndAnswer (rig, path));
    rig.voice->prepare (48000.0, 256);
    ASSERT_TRUE (rig.runUntil ([&]
                               { return rig.voice->getNumLoadsFinished() >= 2 && !rig.voice->isLoaderBusy(); }));
    rig.libraryNode.setProperty (kLibraryPropertyIds[2], "1,0", nullptr);
    ASSERT_TRUE (rig.runUntil ([&]
                               { return rig.voice->getNumLoadsFinished() >= 3 && !rig.voice->isLoaderBusy(); }));
    EXPECT_EQ (rig.events.lines, juce::StringArray ("162")) << rig.events.messages.joinIntoString ("\n");
    EXPECT_TRUE (rig.events.messages[0].contains ("The library \"Told Once Kit\" has no analysis data")) << rig.events.messages[0];

    // The user chooses it again: asked anew, told anew, once.
    EXPECT_TRUE (rig.voice->getLoader().chooseAgain (path, {}, {}));
    ASSERT_TRUE (rig.runUntil ([&]
                               { return !rig.voice->isAwaitingOutcome() && !rig.voice->isLoaderBusy(); }));
    EXPECT_EQ (rig.events.lines, juce::StringArray ({"162", "162"})) << rig.events.messages.joinIntoString ("\n");
    EXPECT_EQ (rig.voice->getState(), TessivDSP::stopped);
}

TEST (LibraryChoiceTest, ALibraryThatChangesWhileItLoadsIsToldAsItIsOnceItHoldsStill)
{
    // Rebuilt as each of the first four reads reaches its frame table, the last time without the
    // host's rate: what is there once it holds still is a library without 48 kHz data, told once,
    // and the audio thread's read of it tells nothing more.
    struct RebuildFourTimes : LibraryLoader::StepObserver
    {
        void stepStarted (Step step, bool) override
        {
            if (step != Step::readTables || rebuilds >= 4)
                return;
            ++rebuilds;
            build ("Settling Kit", rebuilds < 4 ? std::vector<int>{48000} : std::vector<int>{44100}, 500 + (uint64_t) rebuilds.load());
        }
        std::atomic<int> rebuilds{0};
    } observer;

    const auto folder = realLibraryAtRates ("Settling Kit", {48000});
    ASSERT_TRUE (folder.isDirectory());
    const PatientReadsOfAChangingLibrary untilItHoldsStill;
    const auto path = folder.getFullPathName();
    VoiceTestRig rig (48000.0);
    rig.voice->getLoader().setStepObserver (&observer);
    ASSERT_TRUE (rig.chooseAndWait (path));
    rig.voice->getLoader().setStepObserver (nullptr);
    ASSERT_TRUE (requestAndAnswer (rig, path));
    EXPECT_EQ (observer.rebuilds.load(), 4);
    EXPECT_EQ (rig.events.lines, juce::StringArray ("325")) << rig.events.messages.joinIntoString ("\n");
    EXPECT_EQ (rig.events.outcomes, std::vector<bool>{false});
    EXPECT_EQ (rig.voice->getState(), TessivDSP::stopped);
}

TEST (LibraryChoiceTest, ALibraryReadBeforeTheHostGivesARateIsDecodedOnceAndHandedOverAtTheHostsRateWithoutAnotherRead)
{
    const struct
    {
        const char* name;
        std::vector<int> rates;
        bool requestBeforeTheRate; // the audio thread asks before the host prepares, too
    } cases[] = {
        {"a library at 44.1 and 48 kHz", {44100, 48000}, false},
        {"a library at 44.1 and 48 kHz, asked for before the rate too", {44100, 48000}, true},
        {"a library at 48 kHz only", {48000}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = realLibraryAtRates ("Rates Kit", c.rates);
        ASSERT_TRUE (folder.isDirectory());
        const auto path = folder.getFullPathName();
        const auto tablesBefore = ClusteringSearch::getNumLiveTables();
        const auto decodesBefore = LibraryAudioDecoder::getNumDecodesBegun();
        {
            StepLog log; // outlives the voice, whose loader calls it
            VoiceTestRig rig (0.0);
            rig.voice->getLoader().setStepObserver (&log);
            ASSERT_TRUE (rig.chooseAndWait (path));
            EXPECT_EQ (rig.events.outcomes, std::vector<bool>{true});
            if (c.requestBeforeTheRate)
            {
                ASSERT_TRUE (requestAndAnswer (rig, path));
            }
            // Read at every rate it has, the audio decoded once for them all.
            EXPECT_EQ (LibraryAudioDecoder::getNumDecodesBegun(), decodesBefore + 1);
            EXPECT_EQ (ClusteringSearch::getNumLiveTables(), tablesBefore + (int) c.rates.size());
            const auto stepsBeforeTheRate = log.taken().size();

            rig.voice->prepare (48000.0, 256);
            rig.setLibraryPath (path);
            ASSERT_TRUE (rig.playUntilPlaying());
            rig.voice->getLoader().setStepObserver (nullptr);
            EXPECT_TRUE (sounds (rig));
            EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");

            // At the host's rate nothing is read again: what was read at it is handed over, and
            // only its frame table and the one decoded audio are held.
            const auto steps = log.taken();
            EXPECT_EQ (juce::StringArray (steps.begin() + stepsBeforeTheRate, steps.size() - stepsBeforeTheRate).joinIntoString (" "), "install");
            EXPECT_EQ (LibraryAudioDecoder::getNumDecodesBegun(), decodesBefore + 1);
            EXPECT_EQ (ClusteringSearch::getNumLiveTables(), tablesBefore + 1);
            EXPECT_EQ (SharedLibraryAudio::getInstance().getNumLiveCopies(), 1);
        }
        EXPECT_EQ (ClusteringSearch::getNumLiveTables(), tablesBefore) << "a table outlives every voice";
    }
}

namespace
{
// Holds the first thread other than the message thread that looks at a database of the library
// (a stat() for its identity) inside that look, as a stalled network mount would, until let go
// (at the latest after the tests' wait limit). Give it a longer life than the voice.
class StalledDisk
{
public:
    explicit StalledDisk (const juce::File& library)
        : folder (library.getFullPathName() + "/")
    {
        current.store (this);
        RegularFiles::setLookHook (&look);
    }

    ~StalledDisk()
    {
        RegularFiles::setLookHook (nullptr);
        letGo();
        current.store (nullptr);
    }

    void arm()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        armed = true;
    }

    /** Waits, without running the message loop, until a thread is held in its look (at most 30 s). */
    bool waitUntilHolding()
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::seconds (30), [this]
                                 { return holding; });
    }

    bool isHoldingNow()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return holding;
    }

    void letGo()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        holding = false;
        changed.notify_all();
    }

private:
    static void look (const char* path)
    {
        if (auto* disk = current.load())
            disk->hold (juce::String::fromUTF8 (path));
    }

    void hold (const juce::String& path)
    {
        if (juce::MessageManager::existsAndIsCurrentThread() || !path.startsWith (folder) || !path.endsWith (".db"))
            return;
        std::unique_lock<std::mutex> lock (mutex);
        if (!armed)
            return;
        armed = false;
        holding = true;
        changed.notify_all();
        changed.wait_for (lock, std::chrono::milliseconds (sonaplex::test::waitLimitMs), [this]
                          { return !holding; });
        holding = false;
    }

    static inline std::atomic<StalledDisk*> current{nullptr};
    const juce::String folder;
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false, holding = false;
};
} // namespace

TEST (LibraryChoiceTest, TheMessageThreadChoosesAndHearsOutcomesWhileTheLoaderIsHeldInsideALookAtTheDisk)
{
    // Each way a loader looks at a library's database on disk after it was read, with what the
    // voice has then: the look is held (a stalled mount) and the message thread goes on choosing.
    enum class Look
    {
        playedLibraryChosen,
        readAsideChosenAgain,
        playedLibraryNamedAgainByTheAudioThread
    };
    const struct
    {
        const char* name;
        Look look;
    } cases[] = {
        {"the library the voice plays, chosen", Look::playedLibraryChosen},
        {"a library read aside, chosen again", Look::readAsideChosenAgain},
        {"the library the voice plays, named again by the audio thread", Look::playedLibraryNamedAgainByTheAudioThread},
    };
    const auto stalled = copyOfRealLibrary ("Stalled Mount");
    const auto other = copyOfRealLibrary ("Chosen Meanwhile");
    ASSERT_TRUE (stalled.isDirectory() && other.isDirectory());
    const auto path = stalled.getFullPathName();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StalledDisk disk (stalled); // outlives the voice, whose loader it holds
        VoiceTestRig rig;
        if (c.look == Look::readAsideChosenAgain)
            ASSERT_TRUE (rig.chooseAndWait (path));
        else
            ASSERT_TRUE (rig.loadAndPlay (path));
        rig.voice->deliverReports();

        disk.arm();
        switch (c.look)
        {
            case Look::playedLibraryChosen:
            case Look::readAsideChosenAgain:
                rig.voice->chooseLibrary (path, {}, {});
                break;
            case Look::playedLibraryNamedAgainByTheAudioThread:
            {
                auto replacement = rig.libraryNode.createCopy();
                ASSERT_TRUE (vesk::replaceInParent (rig.libraryNode, replacement));
                rig.libraryNode = replacement;
                break;
            }
        }
        ASSERT_TRUE (disk.waitUntilHolding()) << "the loader never looked at the database";

        // The message thread chooses another library and back, chooses it again as a click does,
        // and takes what the voice carried, while the loader still waits on the disk.
        rig.voice->chooseLibrary (other.getFullPathName(), {}, {});
        rig.voice->deliverReports();
        rig.voice->chooseLibrary (path, {}, {});
        rig.voice->getLoader().chooseAgain (path, {}, {});
        rig.voice->deliverReports();
        EXPECT_TRUE (disk.isHoldingNow()) << "the message thread waited for the loader's look at the disk";

        // Let go, the loader answers the latest choice.
        disk.letGo();
        EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                                {
                                                    rig.voice->deliverReports();
                                                    return !rig.voice->isAwaitingOutcome(); },
                                                sonaplex::test::waitLimitMs));
        EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
    }
}

TEST (LibraryChoiceTest, ALibraryChosenWhileTheVoiceStandsIdleIsTakenInTheHopThatFirstAsksForIt)
{
    // A session restored and its library read before any block (a host that then renders faster
    // than real time without calling it offline): the first hop that names the library plays it,
    // with nothing read again. Asked for with other play states than the choice read, the voice
    // asks the loader, which hands over what is in place, read for those play states alone.
    const auto path = copyOfRealLibrary ("Offered Ahead").getFullPathName();
    ASSERT_TRUE (juce::File (path).isDirectory());
    const auto playStates = juce::var ("1,1,0"), positions = juce::var ("0-1,0-1,0-1");
    for (const auto samePlayStates : {true, false})
    {
        SCOPED_TRACE (samePlayStates ? "asked for as it was chosen" : "asked for with other play states");
        StepLog log; // outlives the voice, whose loader calls it
        VoiceTestRig rig;
        rig.voice->getLoader().setStepObserver (&log);
        rig.voice->chooseLibrary (path, {}, {});
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                {
                                                    rig.voice->deliverReports();
                                                    return !rig.voice->isAwaitingOutcome() && !rig.events.outcomes.empty(); },
                                                sonaplex::test::waitLimitMs));
        ASSERT_EQ (rig.events.outcomes, std::vector<bool>{true});
        const auto stepsOfTheChoice = log.taken();
        const auto finished = rig.voice->getNumLoadsFinished();

        if (!samePlayStates)
        {
            rig.libraryNode.setProperty (kLibraryPropertyIds[2], playStates, nullptr);
            rig.libraryNode.setProperty (kLibraryPropertyIds[3], positions, nullptr);
        }
        rig.setLibraryPath (path);
        const auto input = noise (0.1, 0.3f, 17);
        juce::AudioBuffer<float> hop (2, 256);
        for (int channel = 0; channel < 2; ++channel)
            hop.copyFrom (channel, 0, input.data(), 256);
        rig.processHop (hop);
        if (samePlayStates)
        {
            EXPECT_EQ (rig.voice->getState(), TessivDSP::playing) << "the first hop that asks for it does not play it";
            EXPECT_GT (hop.getRMSLevel (0, 0, 256), 0.0f);
            EXPECT_EQ (rig.voice->getNumLoadsFinished(), finished + 1);
        }
        else
        {
            ASSERT_TRUE (rig.playUntilPlaying());
        }
        EXPECT_TRUE (sounds (rig));
        EXPECT_EQ (log.taken(), stepsOfTheChoice) << "read again: " << log.taken().joinIntoString (" ");

        // The voice goes on as after any load: another library, and this one again.
        const auto other = getRealLibrary().libraryFolder.getFullPathName();
        ASSERT_TRUE (rig.loadAndPlay (other));
        ASSERT_TRUE (rig.loadAndPlay (path));
        EXPECT_TRUE (sounds (rig));
        rig.voice->deliverReports();
        EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
        rig.voice->getLoader().setStepObserver (nullptr);
    }
}
