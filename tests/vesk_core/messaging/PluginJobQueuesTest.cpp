#include "../utils/ErrorLogFixture.h"
#include "MessagePump.h"

#include <vesk_core/utils/ErrorLogWriter.h>

#include <vesk_core/messaging/PluginJobQueues.h>

namespace
{
using PluginJobQueuesTest = vesk_test::ErrorLogFixture;

void fill (vesk::JobFifo& fifo, int extraJobs)
{
    while (fifo.push ([] {}))
    {
    }

    for (int i = 0; i < extraJobs; ++i)
        fifo.push ([] {});
}
} // namespace

TEST_F (PluginJobQueuesTest, TimerRunsMessageThreadJobsOnTheMessageThread)
{
    vesk::PluginJobQueues queues;
    EXPECT_TRUE (queues.isTimerRunning());
    EXPECT_EQ (queues.getTimerInterval(), 50);
    EXPECT_EQ (queues.messageThreadJobs.getCapacity(), 16384);

    bool ranOnMessageThread = false;
    std::thread audio ([&queues, &ranOnMessageThread]
                       { queues.messageThreadJobs.push ([&ranOnMessageThread]
                                                        { ranOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread(); }); });
    audio.join();

    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return queues.messageThreadJobs.getNumQueuedBytes() == 0; },
                                            sonaplex::test::waitLimitMs));
    EXPECT_TRUE (ranOnMessageThread);
}

TEST_F (PluginJobQueuesTest, DropsAreReportedOncePerBurst)
{
    createLogFile();
    vesk::PluginJobQueues queues;
    queues.stopTimer(); // the test drives the checks itself

    fill (queues.audioThreadJobs, 3);
    queues.reportDroppedJobs();
    fill (queues.audioThreadJobs, 2); // the same burst goes on
    queues.reportDroppedJobs();
    EXPECT_EQ (buffer().getNumRecords(), 0) << "drops are logged, never shown";

    auto lines = readRecordLines();
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].startsWith ("INFO - ")) << lines[0];
    EXPECT_TRUE (lines[0].contains ("audio-thread job queue was full: 4 jobs were dropped")) << lines[0];

    queues.reportDroppedJobs(); // a quiet check ends the burst
    fill (queues.parameterJobs, 0);
    fill (queues.audioThreadJobs, 0);
    advance (vesk::ErrorLogWriter::windowMs);
    queues.reportDroppedJobs();

    lines = readRecordLines();
    ASSERT_EQ (lines.size(), 3);
    EXPECT_TRUE (lines[1].contains ("audio-thread job queue was full: 1 jobs")) << lines[1];
    EXPECT_TRUE (lines[2].contains ("parameter job queue was full: 1 jobs")) << lines[2];

    queues.audioThreadJobs.runPending();
    queues.parameterJobs.runPending();
}

TEST_F (PluginJobQueuesTest, DisableAllRefusesEveryQueue)
{
    vesk::PluginJobQueues queues;
    queues.disableAll();

    for (auto* fifo : {&queues.messageThreadJobs, &queues.audioThreadJobs, &queues.parameterJobs})
    {
        EXPECT_FALSE (fifo->push ([] {}));
        EXPECT_EQ (fifo->getNumDroppedJobs(), 0u);
    }
}
