#include <gtest/gtest.h>
#include <vesk_core/messaging/JobFifo.h>

#include <array>
#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
// A job with a payload of Words 64-bit words, all derived from its sequence number.
template <int Words>
struct SizedJob
{
    std::array<std::uint64_t, (size_t) Words> payload;
    std::uint64_t sequence;
    std::vector<std::uint64_t>* ran;

    explicit SizedJob (std::uint64_t seq, std::vector<std::uint64_t>& ranTo)
        : sequence (seq)
        , ran (&ranTo)
    {
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = seq * 31 + i;
    }

    void operator()() const
    {
        for (size_t i = 0; i < payload.size(); ++i)
            if (payload[i] != sequence * 31 + i)
            {
                ran->push_back (~std::uint64_t{}); // a torn record
                return;
            }

        ran->push_back (sequence);
    }
};

template <int Words>
bool pushSized (vesk::JobFifo& fifo, std::uint64_t sequence, std::vector<std::uint64_t>& ran)
{
    return fifo.push (SizedJob<Words> (sequence, ran));
}

// Pushes a job of one of five sizes (32 to 136 bytes per record), chosen by kind.
bool pushOfKind (int kind, vesk::JobFifo& fifo, std::uint64_t sequence, std::vector<std::uint64_t>& ran)
{
    switch (kind)
    {
        case 0:
            return pushSized<0> (fifo, sequence, ran);
        case 1:
            return pushSized<1> (fifo, sequence, ran);
        case 2:
            return pushSized<3> (fifo, sequence, ran);
        case 3:
            return pushSized<7> (fifo, sequence, ran);
        default:
            return pushSized<14> (fifo, sequence, ran);
    }
}

// A job that counts its runs and holds a reference, so destruction without running shows.
struct CountedJob
{
    std::shared_ptr<int> held;
    int* runs;

    void operator()() const { ++*runs; }
};
} // namespace

TEST (JobFifoTest, RecordSizesAreMultiplesOfEightWithTheFunctionAddressFirst)
{
    EXPECT_EQ (vesk::JobFifo::recordSizeFor<char>(), 16);
    EXPECT_EQ (vesk::JobFifo::recordSizeFor<std::uint64_t>(), 16);
    EXPECT_EQ ((vesk::JobFifo::recordSizeFor<std::array<char, 9>>()), 24);
    EXPECT_EQ (vesk::JobFifo::recordSizeFor<SizedJob<1>>(), 32);
}

TEST (JobFifoTest, EmptyFifoRunsNothing)
{
    vesk::JobFifo fifo (1024);
    EXPECT_FALSE (fifo.runPending());
    EXPECT_EQ (fifo.getNumQueuedBytes(), 0);
}

TEST (JobFifoTest, FullFifoRefusesUnchangedAndCountsUntilDrained)
{
    vesk::JobFifo fifo (256);
    std::vector<std::uint64_t> ran;
    constexpr auto recordSize = vesk::JobFifo::recordSizeFor<SizedJob<1>>(); // 32

    // 255 usable bytes hold 7 records of 32.
    for (std::uint64_t i = 0; i < 7; ++i)
        ASSERT_TRUE (pushSized<1> (fifo, i, ran));

    EXPECT_EQ (fifo.getNumQueuedBytes(), 7 * recordSize);
    EXPECT_FALSE (pushSized<1> (fifo, 7, ran));
    EXPECT_FALSE (pushSized<14> (fifo, 8, ran));
    EXPECT_EQ (fifo.getNumQueuedBytes(), 7 * recordSize);
    EXPECT_EQ (fifo.getNumDroppedJobs(), 2u);
    EXPECT_TRUE (fifo.push ([&ran]
                            { ran.push_back (9); }))
        << "a 16-byte record still fits into the 31 bytes left";

    EXPECT_TRUE (fifo.runPending());
    EXPECT_EQ (ran, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 9}));
    EXPECT_TRUE (pushSized<14> (fifo, 10, ran));
    EXPECT_EQ (fifo.takeNumDroppedJobs(), 2u);
    EXPECT_EQ (fifo.getNumDroppedJobs(), 0u);
}

TEST (JobFifoTest, RecordNearTheEndRunsOnIntoTheSecondHalfWhole)
{
    vesk::JobFifo fifo (256);
    std::vector<std::uint64_t> ran;

    // Advance the write position to 224, 32 bytes before the end.
    for (std::uint64_t i = 0; i < 7; ++i)
        ASSERT_TRUE (pushSized<1> (fifo, i, ran));

    fifo.runPending();
    ran.clear();

    // 136 bytes starting at 224: they run to byte 360 of the 512-byte buffer.
    constexpr auto bigSize = vesk::JobFifo::recordSizeFor<SizedJob<14>>();
    ASSERT_EQ (bigSize, 136);
    ASSERT_TRUE (pushSized<14> (fifo, 100, ran));
    EXPECT_EQ (fifo.getNumQueuedBytes(), bigSize);

    // The next record starts at 360 - 256 = 104; with the big one still queued only 255 - 136 bytes are free.
    ASSERT_TRUE (pushSized<7> (fifo, 101, ran));
    EXPECT_FALSE (pushSized<7> (fifo, 102, ran));

    EXPECT_TRUE (fifo.runPending());
    EXPECT_EQ (ran, (std::vector<std::uint64_t>{100, 101}));

    for (std::uint64_t i = 0; i < 100; ++i) // many laps over the wrap point
    {
        ASSERT_TRUE (pushOfKind ((int) (i % 5), fifo, i, ran));
        ASSERT_TRUE (pushOfKind ((int) ((i + 2) % 5), fifo, i + 1000, ran));
        fifo.runPending();
        ASSERT_EQ (ran.back(), i + 1000);
    }
}

TEST (JobFifoTest, JobPushedWhileRunningRunsInTheSameCall)
{
    vesk::JobFifo fifo (1024);
    std::vector<int> order;

    fifo.push ([&fifo, &order]
               {
        order.push_back (1);
        fifo.push ([&order] { order.push_back (2); }); });

    EXPECT_TRUE (fifo.runPending());
    EXPECT_EQ (order, (std::vector<int>{1, 2}));
    EXPECT_FALSE (fifo.runPending());
}

TEST (JobFifoTest, DisabledFifoRefusesButStillRunsWhatWasQueued)
{
    vesk::JobFifo fifo (1024);
    int runs = 0;
    ASSERT_TRUE (fifo.push ([&runs]
                            { ++runs; }));

    fifo.enabled = false;
    EXPECT_FALSE (fifo.push ([&runs]
                             { runs += 100; }));
    EXPECT_EQ (fifo.getNumDroppedJobs(), 0u) << "refusals while shutting down are not drops";

    EXPECT_TRUE (fifo.runPending());
    EXPECT_EQ (runs, 1);
}

TEST (JobFifoTest, KindsAndSizesInterleaveInPushOrder)
{
    vesk::JobFifo fifo (4096);
    std::vector<std::uint64_t> ran;
    std::vector<std::uint64_t> expected;
    juce::var text ("a string payload");

    for (std::uint64_t i = 0; i < 20; ++i)
    {
        ASSERT_TRUE (pushOfKind ((int) (i * 7 % 5), fifo, i, ran));
        expected.push_back (i);
    }

    ASSERT_TRUE (fifo.push ([text, &ran]
                            { ran.push_back ((std::uint64_t) text.toString().length()); }));
    expected.push_back ((std::uint64_t) text.toString().length());

    fifo.runPending();
    EXPECT_EQ (ran, expected);
}

TEST (JobFifoTest, QueuedJobsAreDestroyedNotRunWithTheFifo)
{
    auto held = std::make_shared<int> (0);
    int runs = 0;
    {
        vesk::JobFifo fifo (1024);

        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE (fifo.push (CountedJob{held, &runs}));

        ASSERT_TRUE (fifo.push (CountedJob{held, &runs}));
        fifo.runPending();
        EXPECT_EQ (runs, 6);
        EXPECT_EQ (held.use_count(), 1) << "a run job releases what it holds";

        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE (fifo.push (CountedJob{held, &runs}));

        EXPECT_EQ (held.use_count(), 4);
    }

    EXPECT_EQ (runs, 6);
    EXPECT_EQ (held.use_count(), 1);
}

TEST (JobFifoTest, TwoThreadStressDeliversEveryAcceptedJobOnceInOrder)
{
    constexpr std::uint64_t numJobs = 200000;
    const auto seed = 20240611u;
    SCOPED_TRACE ("seed " + std::to_string (seed));

    vesk::JobFifo fifo (512); // small, so it fills and wraps constantly
    std::vector<std::uint64_t> accepted;
    std::vector<std::uint64_t> ran; // written by jobs, on the consumer thread only
    accepted.reserve (numJobs);
    ran.reserve (numJobs);
    std::atomic<bool> producerDone{false};
    std::uint64_t refused = 0;

    std::thread producer ([&]
                          {
        std::mt19937 random (seed);

        for (std::uint64_t i = 0; i < numJobs; ++i)
        {
            if (pushOfKind ((int) (random() % 5), fifo, i, ran))
                accepted.push_back (i);
            else
                ++refused;
        }

        producerDone = true; });

    std::thread consumer ([&]
                          {
        std::mt19937 random (seed + 1);

        for (;;)
        {
            const auto done = producerDone.load();
            fifo.runPending();

            if (done && fifo.getNumQueuedBytes() == 0)
                break;

            if (random() % 64 == 0) // let the producer run into a full buffer now and then
                std::this_thread::yield();
        } });

    producer.join();
    consumer.join();

    EXPECT_EQ (ran, accepted);
    EXPECT_EQ (fifo.getNumDroppedJobs(), refused);
    EXPECT_GT (accepted.size(), 0u);
    RecordProperty ("refused", std::to_string (refused));
}
