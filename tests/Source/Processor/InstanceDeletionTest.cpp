// Instances made and deleted while others run, as a busy session does. Deleted while the process
// is starved of CPU, every thread an instance owns is asked to stop and waited for, however long
// it takes to run; none is killed (JUCE's kill of a thread aborts the whole host). Made and deleted
// at once while their library fails, they write its failure once, under one start of the log.
#include "ProcessorTestSupport.h"

#include <AudioTestLibraries.h>
#include <CpuStarvation.h>
#include <ErrorLogFixture.h>
#include <MessagePump.h>

#include <CommonSource/Audio/Library/LibraryIdentity.h>
#include <CommonSource/Audio/Library/LoadFailureRecord.h>
#include <CommonSource/Audio/Library/LoadReport.h>
#include <vesk_core/messaging/MessageTimer.h>
#include <vesk_plugin/common/TolvaneInstance.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Keeps what JUCE logs, where it says that it killed a thread.
class LogCapture : public juce::Logger
{
public:
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }

    juce::StringArray getLines()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return lines;
    }

private:
    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        lines.add (message);
    }

    std::mutex lock;
    juce::StringArray lines;
};

void play (Vesk_templateAudioProcessor& processor, int blocks)
{
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < blocks; ++i)
    {
        block.clear();
        block.setSample (0, 0, 0.5f);
        processor.processBlock (block, midi);
        sonaplex::test::pumpMessages (0);
    }
}

bool hasSettled (Vesk_templateAudioProcessor& processor)
{
    for (int v = 0; v < SonaplexProSubProcessor::numVoices; ++v)
    {
        const auto& voice = sonaplex::test::engineOf (processor).getVoice (v);
        if (voice.isLoaderBusy() || voice.isAwaitingOutcome())
            return false;
    }
    return true;
}
} // namespace

TEST (InstanceDeletion, InstancesDeletedOnAStarvedMachineWhileTheirLibrariesLoadStopEveryThreadWithoutAKill)
{
    const auto library = sonaplex::audio::test::copyOfRealLibrary ("Deleted While Starved");
    ASSERT_TRUE (library.isDirectory());
    LogCapture log;
    sonaplex::host::CpuStarvation starvation;

    constexpr int rounds = 3;
    constexpr int instancesPerRound = 4;
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round + 1));
        std::vector<std::unique_ptr<Vesk_templateAudioProcessor>> instances;
        for (int i = 0; i < instancesPerRound; ++i)
        {
            // Caught at another moment of its load each: restored and never prepared, within its
            // first block, a little further on, restored before the prepare.
            auto processor = std::make_unique<Vesk_templateAudioProcessor>();
            const auto moment = (round + i) % 4;
            if (moment != 0 && moment != 3)
                processor->prepareToPlay (48000.0, 256);
            sonaplex::test::restoreStateNamingLibrary (*processor, library.getFullPathName());
            if (moment == 3)
                processor->prepareToPlay (48000.0, 256);
            if (moment != 0)
                play (*processor, moment == 2 ? 20 : 1);
            instances.push_back (std::move (processor));
        }

        starvation.begin();
        if (round % 2 == 1)
            std::reverse (instances.begin(), instances.end());
        instances.clear();
        starvation.end();
    }

    for (const auto& line : log.getLines())
        EXPECT_FALSE (line.contains ("killing thread")) << line;
}

// A host without an editor (a render, a headless session) never gets JUCE's timer thread from the
// plug-in: only JUCE's shutdown stops that thread, and it kills it after 4 s, which on a starved
// machine aborts the host as it unloads the plug-in.
TEST (InstanceDeletion, AnInstancePlayingALibraryWithoutAnEditorStartsNoJuceTimerThread)
{
    const auto library = sonaplex::audio::test::copyOfRealLibrary ("Played Without An Editor");
    ASSERT_TRUE (library.isDirectory());
    {
        Vesk_templateAudioProcessor processor;
        sonaplex::test::restoreStateNamingLibrary (processor, library.getFullPathName());
        processor.prepareToPlay (48000.0, 256);
        // Its load told on the message thread, by its timers.
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&processor]
                                                {
                                                    play (processor, 1);
                                                    return hasSettled (processor) && !sonaplex::test::engineOf (processor).getVoice (0).isOutcomeRoundOpen()
                                                           && sonaplex::host::hasThreadNamed (vesk::MessageTimer::threadName); },
                                                sonaplex::test::waitLimitMs));
        play (processor, 20);
        EXPECT_TRUE (processor.isProcessorTimerRunning());
    }
    EXPECT_FALSE (sonaplex::host::hasThreadNamed ("JUCE Timer"));
}

// A host deletes its instance on a thread of its own (JUCE's LV2 host does in a prepare that
// changes the rate) while the message thread still tells the instance's engine what a load of its
// library found: the engine takes it with the instance it belongs to, the host's object gone.
TEST (InstanceDeletion, AnOutcomeToldAfterTheHostDeletedItsProcessorOnAnotherThreadIsTakenWithoutIt)
{
    const auto library = sonaplex::audio::test::copyOfRealLibrary ("Told After The Deletion");
    ASSERT_TRUE (library.isDirectory());

    auto processor = std::make_unique<Vesk_templateAudioProcessor>();
    sonaplex::test::restoreStateNamingLibrary (*processor, library.getFullPathName());
    processor->prepareToPlay (48000.0, 256);

    // What a load of it reports, on its way to the message thread as the host deletes.
    sonaplex::audio::LoadReport outcome;
    outcome.kind = sonaplex::audio::LoadReport::Kind::outcome;
    outcome.flag = true;
    outcome.isCurrent = true;
    outcome.libraryPath = library.getFullPathName();
    outcome.soundsDigest = sonaplex::audio::LibraryIdentity::digestOfLibrary (library, []
                                                                             { return false; });
    ASSERT_TRUE (outcome.soundsDigest.isNotEmpty());

    auto& engine = sonaplex::test::engineOf (*processor);
    std::thread host ([&processor]
                      { processor.reset(); });
    host.join();

    // The message thread's work of the instance runs on while the host's thread deletes it (a
    // callback begun before that): here once the deletion has returned, before the engine goes.
    for (int v = 0; v < SonaplexProSubProcessor::numVoices; ++v)
        engine.libraryOutcome (v, outcome);

    EXPECT_TRUE (sonaplex::test::pumpUntil ([]
                                            { return vesk::TolvaneInstance::getNumAlive() == 0; },
                                            sonaplex::test::waitLimitMs));
}

namespace
{
using InstancesWritingTheLog = vesk_test::ErrorLogFixture;

} // namespace

TEST_F (InstancesWritingTheLog, InstancesMadeAndDeletedAtOnceWriteTheirLibrarysFailureOnceUnderOneStart)
{
    const auto log = createLogFile();
    const auto library = sonaplex::audio::test::copyOfRealLibrary ("Failing For Many");
    ASSERT_TRUE (library.getChildFile ("Clustering").deleteRecursively()) << "no analysis data: a failure the rate has no part in";
    sonaplex::audio::LoadFailureRecord::shared().forget();

    // A dozen instances, three or four alive at a time: each made while the others load and
    // report, restored before or after its prepare, one of the others deleted meanwhile.
    std::vector<std::unique_ptr<Vesk_templateAudioProcessor>> alive;
    for (int i = 0; i < 12; ++i)
    {
        auto processor = std::make_unique<Vesk_templateAudioProcessor>();
        if (i % 2 == 0)
            processor->prepareToPlay (48000.0, 256);
        sonaplex::test::restoreStateNamingLibrary (*processor, library.getFullPathName());
        if (i % 2 == 1)
            processor->prepareToPlay (48000.0, 256);
        alive.push_back (std::move (processor));
        for (auto& instance : alive)
            play (*instance, 1);
        if (alive.size() > 3)
            alive.erase (alive.begin() + (i % 3));
    }

    const auto isFailureLogged = [&log]
    { return log.loadFileAsString().contains ("(162)"); };
    const auto settled = sonaplex::test::pumpUntil ([&alive, &isFailureLogged]
                                                    {
                                                        auto all = true;
                                                        for (auto& instance : alive)
                                                        {
                                                            play (*instance, 1);
                                                            all = all && hasSettled (*instance);
                                                        }
                                                        return all && isFailureLogged(); },
                                                    sonaplex::test::waitLimitMs);
    EXPECT_TRUE (settled);
    for (auto& instance : alive)
        for (int v = 0; v < SonaplexProSubProcessor::numVoices; ++v)
            sonaplex::test::engineOf (*instance).getVoice (v).deliverReports();
    alive.clear();

    const auto lines = readRecordLines();
    int failures = 0;
    for (const auto& line : lines)
        failures += line.contains ("(162)") ? 1 : 0;
    EXPECT_EQ (failures, 1) << log.loadFileAsString();
    EXPECT_EQ (countBanners(), 1) << log.loadFileAsString();
}
