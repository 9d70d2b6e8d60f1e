// A voice's loader when things go wrong around a read: a budget too small for two libraries at
// once, a load that ends by an exception, a host that changes or gives its rate while a library
// is read.
#include "AudioTestLibraries.h"
#include "LoaderStepLog.h"
#include "MessagePump.h"
#include "VoiceTestRig.h"

#include <CommonSource/Audio/Library/LibraryAudioDecoder.h>
#include <Source/Constants/LibraryFolders.h>
#include <corpusmaker/engine/LibraryBuilder.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace sonaplex::audio;
using namespace sonaplex::audio::test;
using Step = LibraryLoader::Step;

namespace
{
bool sounds (VoiceTestRig& rig)
{
    const auto out = rig.render (noise (1.0, 0.3f, 5));
    return rmsOf (out, out.size() / 2, out.size() / 2) > 1.0e-4;
}

// The bytes of decoded audio a voice holds once it plays the library.
int64_t decodedBytesOf (const juce::String& path)
{
    VoiceTestRig rig;
    return rig.loadAndPlay (path) ? rig.voice->getDecodedBytes() : 0;
}

const juce::File& otherLibrary()
{
    static const auto folder = []
    {
        corpusmaker::DBManager manager (getLibrariesFolder());
        const std::vector<int> rates{44100};
        const auto built = corpusmaker::LibraryBuilder (manager).build ({getOtherRealMedia(), "Other Sounds Kit", rates, getLibrariesFolder(), 71});
        return built.outcome == corpusmaker::LibraryBuilder::Outcome::done ? getLibrariesFolder().getChildFile ("Other Sounds Kit") : juce::File();
    }();
    return folder;
}

// Throws as the loader hands a read to the voice, while armed.
struct ThrowAtInstall : LibraryLoader::StepObserver
{
    void stepStarted (Step step, bool) override
    {
        if (step == Step::install && armed.exchange (false))
            throw std::runtime_error ("the hand-over broke");
    }
    std::atomic<bool> armed{true};
};
} // namespace

TEST (LibraryLoaderFaults, TwoLibrariesChosenOneAfterTheOtherEachLoadWithABudgetThatHoldsOneAtATime)
{
    const auto first = realLibraryAtRates ("Budget First Kit", {44100}).getFullPathName();
    ASSERT_TRUE (otherLibrary().isDirectory());
    const auto second = otherLibrary().getFullPathName();
    const auto firstBytes = decodedBytesOf (first), secondBytes = decodedBytesOf (second);
    ASSERT_GT (firstBytes, 0);
    ASSERT_GT (secondBytes, 0);

    // The first is chosen (read aside, as before audio runs); the second follows as a choice, or
    // as the audio thread's request.
    for (const auto secondByChoice : {true, false})
    {
        SCOPED_TRACE (secondByChoice ? "chosen, then another chosen" : "chosen, then another asked for by the audio thread");
        VoiceTestRig rig;
        rig.voice->getBudget().setLimitBytes (std::max (firstBytes, secondBytes) + std::min (firstBytes, secondBytes) / 2);
        ASSERT_TRUE (rig.chooseAndWait (first));
        EXPECT_EQ (rig.events.outcomes, std::vector<bool>{true});
        rig.events = {};
        if (secondByChoice)
        {
            ASSERT_TRUE (rig.chooseAndWait (second));
            EXPECT_EQ (rig.events.outcomes, std::vector<bool>{true}) << rig.events.outcomeMessages.joinIntoString ("\n");
        }
        ASSERT_TRUE (rig.loadAndPlay (second)) << rig.events.messages.joinIntoString ("\n");
        EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
        EXPECT_TRUE (sounds (rig));
    }
}

TEST (LibraryLoaderFaults, ALoadThatEndsByAnExceptionIsAFailedLoadThatAClickReadsAgain)
{
    const auto path = realLibraryAtRates ("Thrown Kit", {44100}).getFullPathName();
    ThrowAtInstall observer; // outlives the voice, whose loader calls it
    VoiceTestRig rig;
    rig.voice->getLoader().setStepObserver (&observer);
    rig.setLibraryPath (path);
    ASSERT_TRUE (rig.runUntil ([&]
                               { return rig.voice->getNumLoadsFinished() > 0 && !rig.voice->isLoaderBusy() && !rig.events.lines.isEmpty(); }));
    EXPECT_EQ (rig.events.lines, juce::StringArray ("280"));
    EXPECT_TRUE (rig.events.messages[0].contains ("the hand-over broke")) << rig.events.messages[0];
    EXPECT_EQ (rig.voice->getState(), TessivDSP::stopped);
    EXPECT_EQ (rig.voice->getBudget().getUsedBytes(), 0) << "audio of the failed load is still held";

    // The tile clicked again: read, and the voice asks for it and plays it.
    rig.events = {};
    EXPECT_TRUE (rig.voice->getLoader().chooseAgain (path, {}, {}));
    ASSERT_TRUE (rig.playUntilPlaying()) << "a failed load read again for a click never plays";
    EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
    EXPECT_TRUE (sounds (rig));
    rig.voice->getLoader().setStepObserver (nullptr);
}

TEST (LibraryLoaderFaults, AnExceptionWhileAReadHoldsTheAudioOfAnotherRateGivesItsBudgetBack)
{
    // Played at 44.1 kHz, then read at 48 kHz on the host's new rate: the read takes the audio the
    // voice played, held meanwhile, and the hand-over throws.
    const auto path = realLibraryAtRates ("Thrown Rates Kit", {44100, 48000}).getFullPathName();
    ThrowAtInstall observer; // outlives the voice, whose loader calls it
    observer.armed = false;
    VoiceTestRig rig;
    rig.voice->getLoader().setStepObserver (&observer);
    ASSERT_TRUE (rig.loadAndPlay (path));
    ASSERT_GT (rig.voice->getBudget().getUsedBytes(), 0);

    observer.armed = true;
    const auto finished = rig.voice->getNumLoadsFinished();
    rig.voice->prepare (48000.0, 256);
    ASSERT_TRUE (rig.runUntil ([&]
                               { return rig.voice->getNumLoadsFinished() > finished && !rig.voice->isLoaderBusy(); }));
    EXPECT_EQ (rig.events.lines, juce::StringArray ("280"));
    EXPECT_EQ (rig.voice->getState(), TessivDSP::stopped);
    EXPECT_EQ (rig.voice->getBudget().getUsedBytes(), 0) << "a failed load keeps its budget";
    rig.voice->getLoader().setStepObserver (nullptr);
}

TEST (LibraryLoaderFaults, AChoiceServedAfterTheHostChangedItsRateIsReadAtTheNewRate)
{
    // A library at 44.1 kHz only, chosen while the host plays at 44.1 kHz; before the loader comes
    // to the choice (it is held in a read for the one chosen before) the host changes to 48 kHz.
    const auto busy = realLibraryAtRates ("Busy Kit", {44100}).getFullPathName();
    const auto path = realLibraryAtRates ("One Rate Kit", {44100}).getFullPathName();
    StepLog log; // outlives the voice, whose loader calls it
    VoiceTestRig rig (44100.0);
    rig.voice->getLoader().setStepObserver (&log);
    log.holdAt (Step::locate);
    rig.voice->chooseLibrary (busy, {}, {});
    ASSERT_TRUE (log.waitUntilHolding());
    rig.voice->chooseLibrary (path, {}, {});
    rig.voice->prepare (48000.0, 256);
    log.letGo();

    ASSERT_TRUE (rig.runUntil ([&]
                               { return !rig.voice->isAwaitingOutcome() && !rig.events.outcomes.empty(); }));
    rig.voice->getLoader().setStepObserver (nullptr);
    EXPECT_EQ (rig.events.outcomes.back(), false) << "read at the rate the host no longer plays at";
    EXPECT_EQ (rig.events.lines, juce::StringArray ("325")) << rig.events.messages.joinIntoString ("\n");
    EXPECT_TRUE (rig.events.messages.joinIntoString ("").contains ("no analysis data for 48000 Hz")) << rig.events.messages.joinIntoString ("\n");
}

TEST (LibraryLoaderFaults, AHostThatPreparesWhileTheFirstReadRunsTakesWhatItReadAndDecodesOnce)
{
    // Restored (chosen, or asked for by the audio thread) before the host gives a rate, a library
    // at 44.1 and 48 kHz is read at 44.1 kHz; the host prepares while its files are checked. A host
    // that prepares before the read has chosen its rate has it read at its own at once.
    const struct
    {
        const char* name;
        bool byChoice;
        double hostRate;
        Step preparedAt;
        int databasesOpened; // reads that opened a database, all told
    } cases[] = {
        {"chosen, the host at the rate being read", true, 44100.0, Step::checkFiles, 1},
        {"chosen, the host at the other rate", true, 48000.0, Step::checkFiles, 2},
        {"asked for by the audio thread, the host at the rate being read", false, 44100.0, Step::checkFiles, 1},
        {"asked for by the audio thread, the host at the other rate", false, 48000.0, Step::checkFiles, 2},
        {"chosen, the host at the higher rate before a rate was chosen", true, 48000.0, Step::findDatabase, 1},
        {"asked for by the audio thread, the host at the higher rate before a rate was chosen", false, 48000.0, Step::findDatabase, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = realLibraryAtRates ("Prepared Meanwhile Kit", {44100, 48000}).getFullPathName();
        const auto decodesBefore = LibraryAudioDecoder::getNumDecodesBegun();
        StepLog log; // outlives the voice, whose loader calls it
        {
            VoiceTestRig rig (0.0);
            rig.voice->getLoader().setStepObserver (&log);
            log.holdAt (c.preparedAt);
            rig.askFor (path, c.byChoice);
            ASSERT_TRUE (log.waitUntilHolding());
            rig.voice->prepare (c.hostRate, 256);
            juce::AudioBuffer<float> hop (2, 256);
            hop.clear();
            rig.processHop (hop);
            log.letGo();

            ASSERT_TRUE (rig.playUntilPlaying()) << log.taken().joinIntoString (" ");
            rig.voice->getLoader().setStepObserver (nullptr);
            EXPECT_TRUE (sounds (rig));
            EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
            EXPECT_EQ (LibraryAudioDecoder::getNumDecodesBegun(), decodesBefore + 1) << "the audio was decoded again";
            int opened = 0;
            for (const auto& step : log.taken())
                opened += step.endsWith ("openDatabase") ? 1 : 0;
            EXPECT_EQ (opened, c.databasesOpened) << log.taken().joinIntoString (" ");
            EXPECT_TRUE (rig.voice->getSearch().getDatabasePath().endsWith ("Clustered_" + juce::String ((int) c.hostRate) + "_256.db")) << rig.voice->getSearch().getDatabasePath();
        }
    }
}

TEST (LibraryLoaderFaults, AHostAt8000HzTellsThatALibraryMadeAt48000HzHasNoDataForItsRate)
{
    // "Clustered_48000_256.db" holds "8000" too: only a name's whole rate is the database's.
    const auto path = realLibraryAtRates ("Forty Eight Kit", {48000}).getFullPathName();
    VoiceTestRig rig (8000.0);
    ASSERT_TRUE (rig.chooseAndWait (path));
    EXPECT_EQ (rig.events.outcomes.back(), false) << "played a database made for another rate";
    EXPECT_EQ (rig.events.lines, juce::StringArray ("325")) << rig.events.messages.joinIntoString ("\n");
    EXPECT_TRUE (rig.events.messages.joinIntoString ("").contains ("no analysis data for 8000 Hz")) << rig.events.messages.joinIntoString ("\n");
}

TEST (LibraryLoaderFaults, AFailureAVoiceMetButWentBeforeTellingIsToldByTheVoiceThatReplacesIt)
{
    // An LV2 host that prepares straight after the restore replaces the instance it restored: the
    // first instance's read has met the failure, and the instance goes before the message thread
    // delivers what it met. The instance made afresh with the same state meets it again and tells it.
    const auto folder = copyOfRealLibrary ("Gone Before Told");
    ASSERT_TRUE (folder.getChildFile ("Clustering").deleteRecursively());
    const auto path = folder.getFullPathName();
    LoadFailureRecord record;
    {
        StepLog log; // outlives the voice, whose loader calls it
        VoiceTestRig first (48000.0);
        first.voice->shareFailureRecord (record);
        first.voice->getLoader().setStepObserver (&log);
        log.holdAfterRead();
        first.voice->chooseLibrary (path, {}, {});
        // Nothing runs the message loop from here until the voice is gone.
        ASSERT_TRUE (log.waitUntilHoldingUndelivered());
        log.letGo();
    }

    VoiceTestRig second (48000.0);
    second.voice->shareFailureRecord (record);
    ASSERT_TRUE (second.chooseAndWait (path));
    EXPECT_EQ (second.events.lines, juce::StringArray ("162")) << second.events.messages.joinIntoString ("\n");

    // Told once it was delivered: a third voice does not tell it again.
    VoiceTestRig third (48000.0);
    third.voice->shareFailureRecord (record);
    ASSERT_TRUE (third.chooseAndWait (path));
    EXPECT_TRUE (third.events.lines.isEmpty()) << third.events.messages.joinIntoString ("\n");
}

TEST (LibraryLoaderFaults, AChoiceStoppedByARePrepareIsAnsweredWhateverRateTheHostIsBackAt)
{
    // The host prepares at another rate while a choice is read, stopping the read; by the time the
    // loader looks at why the read stopped, the host is back at the rate the read took, or at
    // the new one still. The choice is read again at the rate the host plays at then, and answered.
    const auto folder = realLibraryAtRates ("Prepared Twice Kit", {44100, 48000});
    ASSERT_TRUE (folder.isDirectory());
    const auto path = folder.getFullPathName();
    for (const auto backAt : {44100.0, 48000.0})
    {
        SCOPED_TRACE ("the host at " + juce::String (backAt) + " Hz when the loader looks");
        StepLog log; // outlives the voice, whose loader calls it
        VoiceTestRig rig (44100.0);
        rig.voice->getLoader().setStepObserver (&log);
        log.holdAt (Step::checkFiles);
        rig.voice->chooseLibrary (path, {}, {});
        ASSERT_TRUE (log.waitUntilHolding());
        rig.voice->prepare (48000.0, 256);
        log.holdAfterRead();
        log.letGo();
        ASSERT_TRUE (log.waitUntilHoldingUndelivered());
        rig.voice->prepare (backAt, 256);
        log.letGo();

        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                {
                                                    rig.voice->deliverReports();
                                                    return !rig.voice->isAwaitingOutcome(); },
                                                sonaplex::test::waitLimitMs))
            << "the choice was never answered: " << log.taken().joinIntoString (" ");
        rig.voice->getLoader().setStepObserver (nullptr);
        EXPECT_EQ (rig.events.outcomes, std::vector<bool>{true});
        EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
    }
}

TEST (LibraryLoaderFaults, ARatesMissingDataIsNotToldOnceTheHostHasLeftThatRate)
{
    // A library made at 48 kHz only, chosen while the host plays at 44.1 kHz; the host is back at
    // 48 kHz before what the read met is delivered. Nothing is told: the voice plays at 48 kHz.
    const auto folder = realLibraryAtRates ("Rate Left Kit", {48000});
    ASSERT_TRUE (folder.isDirectory());
    const auto path = folder.getFullPathName();
    StepLog log; // outlives the voice, whose loader calls it
    VoiceTestRig rig (44100.0);
    rig.voice->getLoader().setStepObserver (&log);
    log.holdAfterRead();
    rig.voice->chooseLibrary (path, {}, {});
    ASSERT_TRUE (log.waitUntilHoldingUndelivered());
    rig.voice->prepare (48000.0, 256);
    log.letGo();
    rig.setLibraryPath (path);
    ASSERT_TRUE (rig.playUntilPlaying()) << log.taken().joinIntoString (" ");
    rig.voice->getLoader().setStepObserver (nullptr);
    ASSERT_TRUE (rig.runUntil ([&]
                               { return !rig.voice->isAwaitingOutcome() && !rig.voice->isLoaderBusy(); }));
    EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
    ASSERT_FALSE (rig.events.outcomes.empty());
    EXPECT_TRUE (rig.events.outcomes.back());
    EXPECT_TRUE (sounds (rig));
}

TEST (LibraryLoaderFaults, AReadAsideGivesItsMemoryBackWhenTheChoiceGoesBackToThePlayedLibraryOrToNone)
{
    // The voice plays one library; another is chosen and read aside; the choice goes back to the
    // played library, or to none. Nothing will take what was read aside: its memory is back.
    const auto played = getRealLibrary().libraryFolder.getFullPathName();
    ASSERT_TRUE (otherLibrary().isDirectory());
    for (const auto& backTo : {played, juce::String()})
    {
        SCOPED_TRACE (backTo.isEmpty() ? "back to no library" : "back to the played library");
        VoiceTestRig rig;
        ASSERT_TRUE (rig.chooseAndWait (played));
        ASSERT_TRUE (rig.loadAndPlay (played));
        const auto& budget = rig.voice->getBudget();
        const auto playedBytes = budget.getUsedBytes();
        ASSERT_GT (playedBytes, 0);
        ASSERT_TRUE (rig.chooseAndWait (otherLibrary().getFullPathName()));
        ASSERT_GT (budget.getUsedBytes(), playedBytes) << "the other library is read aside";

        rig.voice->chooseLibrary (backTo, {}, {});
        EXPECT_TRUE (rig.runUntil ([&]
                                   { return budget.getUsedBytes() == playedBytes && !rig.voice->isAwaitingOutcome(); }))
            << budget.getUsedBytes() << " bytes held, " << playedBytes << " played";
        EXPECT_EQ (rig.voice->getState(), TessivDSP::playing);
    }
}
