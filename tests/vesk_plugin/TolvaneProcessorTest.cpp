#include "HostTestSupport.h"

#include <AllocationCounter.h>
#include <LocalHttpServer.h>
#include <Watchdog.h>

#include <vesk_core/diagnostics/CrashSubmitter.h>
#include <vesk_plugin/common/LookAndFeelVK.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>

namespace vesk::test
{
namespace
{
    int countValueEvents (const std::vector<HostListener::Event>& events)
    {
        return (int) std::count_if (events.begin(), events.end(), [] (const auto& e)
                                    { return e.kind == HostListener::Event::Kind::value; });
    }

    // Lets the message thread run until the processor's own timer has ticked twice at least.
    void waitForProcessorTicks()
    {
        struct Ticks : juce::Timer
        {
            std::atomic<int> count{0};
            void timerCallback() override { ++count; }
        } ticks;
        ticks.startTimer (TolvaneProcessor::timerIntervalMs);
        EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return ticks.count >= 3; },
                                                sonaplex::test::waitLimitMs));
        ticks.stopTimer();
    }

    // One block of silence on a thread of its own, as a host's audio thread plays it; its id, and
    // (when asked) what that block allocated, freed and locked.
    juce::Thread::ThreadID playOnAnotherThread (juce::AudioProcessor& processor, sonaplex::test::AllocationCounts* counts = nullptr)
    {
        juce::Thread::ThreadID id = nullptr;
        std::thread ([&]
                     {
                         id = juce::Thread::getCurrentThreadId();
                         juce::AudioBuffer<float> buffer (2, 64);
                         buffer.clear();
                         juce::MidiBuffer midi;
                         sonaplex::test::resetAllocationCounts();
                         {
                             const sonaplex::test::AllocationCountingScope counting;
                             processor.processBlock (buffer, midi);
                         }
                         if (counts != nullptr)
                             *counts = sonaplex::test::getAllocationCounts(); })
            .join();
        return id;
    }

    // The locks JUCE's telling of the slots [first, first + count) takes, with a listener like the
    // tests' (0 where the counter counts no locks).
    long locksToTell (int first = 0, int count = numHostParameters)
    {
        EngineLog log;
        TestProcessor twin (log);
        HostListener listener (twin);
        listener.reserve ((size_t) count);
        sonaplex::test::resetAllocationCounts();
        {
            const sonaplex::test::AllocationCountingScope counting;
            for (int n = first; n < first + count; ++n)
                twin.getParameters()[n]->sendValueChangedMessageToListeners (twin.getParameters()[n]->getValue());
        }
        return sonaplex::test::getAllocationCounts().locks;
    }

    // Runs the message thread until every retired instance has been destroyed there.
    bool waitForRetiredInstances()
    {
        return sonaplex::test::pumpUntil ([]
                                          { return TolvaneInstance::getNumAlive() == 0; },
                                          sonaplex::test::waitLimitMs);
    }
} // namespace

TEST (TolvaneProcessor, AllValuesAreToldOnceInTheFirstBlockOnTheAudioThread)
{
    EngineLog log;
    TestProcessor processor (log);
    HostListener listener (processor);
    processor.prepareToPlay (48000.0, 64);

    // Before the first block nothing is told, however long the message thread runs.
    waitForProcessorTicks();
    EXPECT_EQ (countValueEvents (listener.take()), 0);

    const auto audioThread = playOnAnotherThread (processor);
    const auto told = listener.take();
    ASSERT_EQ (countValueEvents (told), numHostParameters);
    std::vector<int> timesTold (numHostParameters, 0);

    for (const auto& e : told)
    {
        ++timesTold[(size_t) e.index];
        EXPECT_EQ (e.thread, audioThread) << "slot " << e.index;
    }

    EXPECT_EQ (std::count (timesTold.begin(), timesTold.end(), 1), numHostParameters);
    EXPECT_NEAR (told[0].value, 40.0f / 60.0f, 1e-6f);

    // Later blocks, and the message thread's timers between them, tell nothing again.
    playOnAnotherThread (processor);
    waitForProcessorTicks();
    playOnAnotherThread (processor);
    EXPECT_EQ (countValueEvents (listener.take()), 0);
    EXPECT_EQ (log.blocks, 3);
}

TEST (TolvaneProcessor, OnlyTheFirstBlockOfAnInstancesLifeLocksAndOnlyToTellTheValuesAndNoBlockAllocates)
{
    const auto tellingLocks = locksToTell();
    EngineLog log;
    log.blockSizes.reserve (64); // the test engine's own record of blocks allocates nothing while counted
    TestProcessor processor (log);
    // A listener as a host's wrapper has one: telling it a value takes JUCE's locks.
    HostListener listener (processor);
    listener.reserve (2 * numHostParameters);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    std::vector<sonaplex::test::AllocationCounts> counts;
    counts.reserve (24);

    for (int prepare = 0; prepare < 3; ++prepare)
    {
        processor.prepareToPlay (48000.0, 64);
        processor.getParameters()[3]->setValue (0.25f * (float) prepare);

        for (int block = 0; block < 8; ++block)
        {
            buffer.clear();
            sonaplex::test::resetAllocationCounts();
            {
                const sonaplex::test::AllocationCountingScope counting;
                processor.processBlock (buffer, midi);
            }
            counts.push_back (sonaplex::test::getAllocationCounts());
        }
    }

    for (size_t block = 0; block < counts.size(); ++block)
    {
        EXPECT_EQ (counts[block].locks, block == 0 ? tellingLocks : 0) << "block " << block << " (8 after each prepare)";
        EXPECT_EQ (counts[block].allocations, 0) << "block " << block;
        EXPECT_EQ (counts[block].frees, 0) << "block " << block;
    }

    EXPECT_EQ (countValueEvents (listener.take()), numHostParameters);
    EXPECT_EQ (log.blocks, 24);
}

// A host hears what a restore changed: told at once when it restores on the message thread; told
// by the audio thread's next block when it restores on a thread of its own (never from that
// thread, which JUCE's wrappers would race), and that block is the only one to lock for it.
TEST (TolvaneProcessor, ARestoreTellsWhatItChangedAtOnceOnTheMessageThreadElseInTheNextBlock)
{
    for (const auto onMessageThread : {true, false})
    {
        SCOPED_TRACE (onMessageThread ? "restored on the message thread" : "restored on another thread");
        EngineLog log;
        log.blockSizes.reserve (64);
        TestProcessor processor (log);
        HostListener listener (processor);
        processor.prepareToPlay (48000.0, 64);
        playOnAnotherThread (processor);
        juce::MemoryBlock savedState;

        {
            // As a control changes it, its editor open.
            const PluginParameterDatabase::ProcessorHold editorOpen (processor.getParameterDatabase());
            processor.setStoreValue (3, 40.0);
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            savedState = saved;
            processor.setStoreValue (3, 10.0);
        }
        const auto& saved = savedState;
        listener.take();
        listener.reserve (numHostParameters);

        juce::Thread::ThreadID restoringThread = nullptr;
        const auto restore = [&]
        {
            restoringThread = juce::Thread::getCurrentThreadId();
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
        };

        if (onMessageThread)
            restore();
        else
            std::thread (restore).join();

        const auto atRestore = listener.take();
        listener.reserve (numHostParameters);
        ASSERT_EQ (countValueEvents (atRestore), onMessageThread ? 1 : 0);

        sonaplex::test::AllocationCounts nextBlock, blockAfter;
        const auto audioThread = playOnAnotherThread (processor, &nextBlock);
        const auto inNextBlock = listener.take();
        playOnAnotherThread (processor, &blockAfter);
        ASSERT_EQ (countValueEvents (inNextBlock), onMessageThread ? 0 : 1);

        const auto& told = onMessageThread ? atRestore.front() : inNextBlock.front();
        EXPECT_EQ (told.index, 3);
        EXPECT_FLOAT_EQ (told.value, 0.4f);
        EXPECT_EQ (told.thread, onMessageThread ? restoringThread : audioThread);
        EXPECT_EQ (nextBlock.allocations + nextBlock.frees + blockAfter.allocations + blockAfter.frees, 0);
        EXPECT_EQ (blockAfter.locks, 0);
        EXPECT_EQ (nextBlock.locks, onMessageThread ? 0 : locksToTell (3, 1));

        // Applying the restore to the store on the message thread tells nothing more.
        sonaplex::test::pumpUntil ([&]
                                   { return !processor.isRestorePending(); },
                                   sonaplex::test::waitLimitMs);
        playOnAnotherThread (processor);
        EXPECT_EQ (countValueEvents (listener.take()), 0);
        EXPECT_DOUBLE_EQ (processor.storeValue (3), 40.0);
    }
}

TEST (TolvaneProcessor, PrepareTakesInWhatQueuedUpForTheAudioThread)
{
    EngineLog log;
    TestProcessor processor (log);
    processor.getParameters()[3]->setValue (0.5f);
    processor.setStoreValue (4, 0.75); // a store change queued for the audio thread
    ASSERT_GT (processor.getJobQueues().audioThreadJobs.getNumQueuedBytes(), 0);

    const auto batchesBefore = processor.getParameterDatabase().getNumHostValueBatches();
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.getJobQueues().audioThreadJobs.getNumQueuedBytes(), 0);
    EXPECT_EQ (processor.getParameterDatabase().getNumHostValueBatches(), batchesBefore + 1);
    EXPECT_FLOAT_EQ (processor.getParameterDatabase().getParameterTable()[3].audioValue->load(), 50.0f);

    // The first block finds nothing left to take in.
    processSilence (processor);
    EXPECT_EQ (processor.getParameterDatabase().getNumHostValueBatches(), batchesBefore + 1);
}

TEST (TolvaneProcessor, InstanceBuiltAndDeletedOnAWorkerWhileTheMessageThreadWaitsForItCompletes)
{
    // A host that makes and deletes an instance on a worker thread and blocks its message thread
    // until the worker is done, running no messages meanwhile: the worker never waits for it.
    EngineLog log;
    auto worker = std::async (std::launch::async, [&]
                              {
                                  TestProcessor processor (log);
                                  processSilence (processor); });

    const auto finishedInTime = worker.wait_for (std::chrono::milliseconds (sonaplex::test::waitLimitMs)) == std::future_status::ready;

    // A worker that hangs waiting for this thread is let go, so that the test can end.
    if (!finishedInTime)
        sonaplex::test::pumpUntil ([&]
                                   { return worker.wait_for (std::chrono::seconds (0)) == std::future_status::ready; },
                                   60000);

    EXPECT_TRUE (finishedInTime) << "the worker waited for the blocked message thread";
    EXPECT_EQ (log.blocks, 1);
    EXPECT_EQ (log.engineTicks.load(), 0) << "the instance's timers ran before it opened";

    // What the message thread runs of the instance goes there, once it runs again.
    EXPECT_TRUE (waitForRetiredInstances());
    EXPECT_TRUE (log.destroyed);
}

TEST (TolvaneProcessor, InstanceBuiltOnAWorkerRunsNothingOnTheMessageThreadUntilItStands)
{
    // The message thread goes on answering while a worker builds an instance slowly: none of the
    // instance's timers runs before the instance is whole, and they run once it has opened.
    EngineLog log;
    std::atomic<bool> building{false}, letFinish{false};
    log.onConstruct = [&] (TolvaneProcessor&)
    {
        building = true;
        while (!letFinish.load())
            std::this_thread::yield();
    };

    std::unique_ptr<TestProcessor> processor;
    auto worker = std::async (std::launch::async, [&]
                              { processor = std::make_unique<TestProcessor> (log); });
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return building.load(); },
                                            sonaplex::test::waitLimitMs));

    // A probe of this thread's ticks many times at the engine's period meanwhile.
    struct Probe : MessageTimer
    {
        std::atomic<int> ticks{0};
        void timerCallback() override { ++ticks; }
    } probe;
    probe.startTimer (5);
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return probe.ticks.load() >= 20; },
                                            sonaplex::test::waitLimitMs));
    probe.stopTimer();
    EXPECT_EQ (log.engineTicks.load(), 0) << "an instance's timer ran while it was built";

    letFinish = true;
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return worker.wait_for (std::chrono::seconds (0)) == std::future_status::ready; },
                                            sonaplex::test::waitLimitMs));
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return log.engineTicks.load() > 0; },
                                            sonaplex::test::waitLimitMs))
        << "the instance never opened";

    // Deleted on a worker: the timers stop at once, and the rest goes on this thread.
    std::async (std::launch::async, [&]
                { processor.reset(); })
        .wait();
    const auto ticksAtDeletion = log.engineTicks.load();
    EXPECT_TRUE (waitForRetiredInstances());
    EXPECT_TRUE (log.destroyed);
    EXPECT_EQ (log.engineTicks.load(), ticksAtDeletion) << "a timer ran after its instance was closed";
}

TEST (TolvaneProcessor, TurningOfflineBetweenBlocksPreparesNothingAndBlocksLargerThanPreparedGoInSlices)
{
    // Prepared for 512, then offline from the next block on with no prepare, as Ardour's export
    // does: first blocks shorter than the prepared size, then one as long, then longer ones
    // (beyond what the host prepared for).
    struct Case
    {
        int hostBlock;
        std::vector<int> engineBlocks;
    };
    const Case cases[] = {{100, {100}}, {300, {300}}, {512, {512}}, {513, {512, 1}}, {1200, {512, 512, 176}}, {4096, {512, 512, 512, 512, 512, 512, 512, 512}}};

    EngineLog log;
    log.addsOne = true;
    TestProcessor processor (log);
    processor.prepareToPlay (44100.0, 512);
    ASSERT_EQ (log.prepares.size(), 1u);
    EXPECT_EQ (log.prepares[0].sampleRate, 44100.0);
    EXPECT_EQ (log.prepares[0].blockSize, 512);
    EXPECT_FALSE (log.prepares[0].nonRealtime);
    processSilence (processor, 512);

    processor.setNonRealtime (true);

    for (const auto& c : cases)
    {
        log.blockSizes.clear();
        juce::AudioBuffer<float> buffer (2, c.hostBlock);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        EXPECT_EQ (log.blockSizes, c.engineBlocks) << "a host block of " << c.hostBlock;

        // Every sample went through the engine once: the slices cover the block, none twice.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.hostBlock; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), 1.0f) << "a host block of " << c.hostBlock << ", channel " << ch << ", sample " << i;
    }

    processor.setNonRealtime (false);
    processSilence (processor, 300);
    EXPECT_EQ (log.prepares.size(), 1u);
}

TEST (TolvaneProcessor, PreparedWhileOfflineTheEngineIsPreparedOfflineOnce)
{
    EngineLog log;
    TestProcessor processor (log);
    processor.setNonRealtime (true);
    processor.prepareToPlay (48000.0, 256);
    processSilence (processor, 128);
    processSilence (processor, 256);

    ASSERT_EQ (log.prepares.size(), 1u);
    EXPECT_EQ (log.prepares[0].blockSize, 256);
    EXPECT_TRUE (log.prepares[0].nonRealtime);
    EXPECT_EQ (log.blocks, 2);
}

TEST (TolvaneProcessor, AnswersProgramsAndNameWithConstants)
{
    EngineLog log;
    TestProcessor processor (log);
    EXPECT_EQ (processor.getName(), "Sonaplex Pro");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getPluginEditor(), nullptr);
}

TEST (TolvaneProcessor, StartUpBuildsEveryServiceBeforeTheEngine)
{
    EngineLog log;
    bool checked = false;

    log.onConstruct = [&] (TolvaneProcessor& p)
    {
        checked = true;
        // Everything the engine relies on exists, and the processor's own timer waits.
        EXPECT_TRUE (p.getStore().getDefinition().getNumChildren() > 0);
        EXPECT_EQ (p.getParameters().size(), numHostParameters);
        EXPECT_GE (p.getMidiTriggerId(), 0);
        EXPECT_GE (p.getMidiNoteId(), 0);
        EXPECT_FALSE (p.isProcessorTimerRunning());
        EXPECT_TRUE (p.getJobQueues().isTimerRunning());
    };

    log.onDestroy = [&] (TolvaneInstance& instance)
    {
        // Traffic has stopped before the engine goes; the store is still there.
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
        EXPECT_FALSE (instance.getJobQueues().audioThreadJobs.enabled.load());
        EXPECT_FALSE (instance.getJobQueues().messageThreadJobs.enabled.load());
        EXPECT_FALSE (instance.getJobQueues().parameterJobs.enabled.load());
        EXPECT_FALSE (instance.isTimerRunning());
        EXPECT_FALSE (instance.isOpen());
        EXPECT_EQ (instance.getRouter().getNumRegistrations (ServiceRequestHandler::getCurrentTimeRequest), 0);
        EXPECT_TRUE (instance.getStore().getCurrent().isValid());
    };

    {
        TestProcessor processor (log);
        EXPECT_TRUE (checked);
        EXPECT_TRUE (processor.isProcessorTimerRunning());
        EXPECT_TRUE (processor.getInstance().isOpen());
        EXPECT_EQ (processor.getMidiTriggerId(), processor.getRouter().getMessageId ("system/miditrigger"));
        EXPECT_EQ (processor.getMidiNoteId(), processor.getRouter().getMessageId ("system/midi_note"));
    }

    EXPECT_TRUE (waitForRetiredInstances());
    EXPECT_TRUE (log.destroyed);
}

TEST (TolvaneProcessor, TwoInstancesShareTheSubmitterUntilTheLastClosesAndHoldNoLookAndFeel)
{
    EngineLog logA, logB;
    juce::SharedResourcePointer<CrashSubmitter> probe;
    ASSERT_EQ (probe.getReferenceCount(), 1);
    const juce::SharedResourcePointer<LookAndFeelVK> lookAndFeel;
    const auto lookAndFeelHolders = lookAndFeel.getReferenceCount();

    auto first = std::make_unique<TestProcessor> (logA);
    auto second = std::make_unique<TestProcessor> (logB);
    EXPECT_EQ (probe.getReferenceCount(), 3);
    // The look-and-feel is the editors': a processor holds none (nor reaches juce::Desktop).
    EXPECT_EQ (lookAndFeel.getReferenceCount(), lookAndFeelHolders);

    first.reset();
    EXPECT_EQ (probe.getReferenceCount(), 2);

    second.reset();
    EXPECT_EQ (probe.getReferenceCount(), 1);
    EXPECT_TRUE (waitForRetiredInstances());
}

TEST (TolvaneProcessor, LastInstanceClosesAbandoningAReportOnAnEndpointThatNeverAnswers)
{
    // The report goes to this server on 127.0.0.1 and nowhere else, never through a proxy.
    setenv ("no_proxy", "*", 1);
    setenv ("NO_PROXY", "*", 1);
    sonaplex::test::LocalHttpServer server;
    ASSERT_TRUE (CrashSubmitter::setEndpoint (server.getBaseAddress()));
    ASSERT_LE (CrashSubmitter::getNumReportsAccepted(), CrashSubmitter::maxReports);
    server.holdReplies (true);

    EngineLog log;
    auto processor = std::make_unique<TestProcessor> (log);

    {
        const juce::SharedResourcePointer<CrashSubmitter> submitter;
        ASSERT_EQ (submitter.getReferenceCount(), 2);
        ASSERT_TRUE (submitter->addReport ("posted while the host closes"));
    }

    ASSERT_TRUE (server.waitForRequests (1, sonaplex::test::waitLimitMs));
    const auto abandonedBefore = CrashSubmitter::getNumPostsAbandoned();
    {
        const sonaplex::test::Watchdog watchdog ("closing the last instance");
        processor.reset();
    }
    EXPECT_EQ (CrashSubmitter::getNumPostsAbandoned(), abandonedBefore + 1) << "closing waited for the endpoint";

    server.holdReplies (false);
    CrashSubmitter::setEndpoint ({});
}

TEST (TolvaneProcessor, MessagePostedFromTheAudioThreadJustBeforeClosingReachesNoHandler)
{
    struct Receiver : VeskMessageHandler
    {
        int calls = 0;
        void handleMessage (const Msg&) override { ++calls; }
    } receiver;

    EngineLog log;
    auto processor = std::make_unique<TestProcessor> (log);
    const auto id = processor->getRouter().getMessageId ("test/late");
    processor->getRouter().addHandler (id, receiver);

    std::thread audio ([&]
                       { processor->getCriticalThreadRouter().postFromAudioThread (Msg{id, 1}); });
    audio.join();

    EXPECT_GT (processor->getJobQueues().messageThreadJobs.getNumQueuedBytes(), 0);
    processor.reset();
    EXPECT_TRUE (waitForRetiredInstances());
    EXPECT_EQ (receiver.calls, 0);
}

TEST (TolvaneProcessor, EngineGetsTheParameterTableAndSampleRate)
{
    EngineLog log;
    TestProcessor processor (log);
    auto* engine = dynamic_cast<LoggingSubProcessor*> (processor.getSubProcessor());
    ASSERT_NE (engine, nullptr);
    EXPECT_EQ (engine->getInit().parameterTable, processor.getParameterDatabase().getParameterTable());
    EXPECT_TRUE (engine->getInit().builtByProcessor);
    EXPECT_EQ (engine->getInit().processor, &processor);

    processor.prepareToPlay (96000.0, 128);
    EXPECT_EQ (*engine->getInit().sampleRate, 96000.0);
}
} // namespace vesk::test
