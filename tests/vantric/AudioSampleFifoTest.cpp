/*
 * Checks a ring buffer of float samples: its capacity, short reads, wrap-around, reset and use by
 * two threads at once. Both write and read return how many samples they moved, which may be fewer
 * than asked for, and the tests rely on that count. The single-threaded tests use rings small
 * enough to trace by hand.
 */
#include <vantric/AudioSampleFifo.h>

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

namespace
{

TEST (AudioSampleFifoTest, HoldsOneLessThanItsSizeAndDropsTheRest)
{
    vantric::AudioSampleFifo fifo (8);
    const std::array<float, 10> source{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

    // A ring of 8 holds 7, so of the 10 samples the first 7 go in and the last 3 count as dropped.
    EXPECT_EQ (fifo.write (source.data(), 10), 7);
    EXPECT_EQ (fifo.getNumReady(), 7);
    EXPECT_EQ (fifo.getNumDropped(), 3);

    std::array<float, 10> out{};
    EXPECT_EQ (fifo.read (out.data(), 10), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (out[static_cast<size_t> (i)], source[static_cast<size_t> (i)]);
}

TEST (AudioSampleFifoTest, ShortReadLeavesTheRestOfTheDestination)
{
    vantric::AudioSampleFifo fifo (8);
    const std::array<float, 3> source{1, 2, 3};
    fifo.write (source.data(), 3);

    // The -1 values show whether a short read writes past the samples it got.
    std::array<float, 5> out{-1, -1, -1, -1, -1};
    EXPECT_EQ (fifo.read (out.data(), 5), 3);
    EXPECT_EQ (out, (std::array<float, 5>{1, 2, 3, -1, -1}));
    EXPECT_EQ (fifo.getNumReady(), 0);
}

TEST (AudioSampleFifoTest, WriteAcrossTheEndWrapsToSlotZero)
{
    vantric::AudioSampleFifo fifo (8);
    std::array<float, 6> six{1, 2, 3, 4, 5, 6};
    std::array<float, 6> sink{};
    // Six samples in and out leave the ring empty but its positions at 6, so the next five need
    // slots 6 and 7 and then 0 to 2.
    fifo.write (six.data(), 6);
    fifo.read (sink.data(), 6);

    const std::array<float, 5> five{10, 11, 12, 13, 14};
    EXPECT_EQ (fifo.write (five.data(), 5), 5);
    EXPECT_EQ (fifo.getNumReady(), 5);

    std::array<float, 5> out{};
    EXPECT_EQ (fifo.read (out.data(), 5), 5);
    EXPECT_EQ (out, five);
}

TEST (AudioSampleFifoTest, ResetEmptiesTheRing)
{
    vantric::AudioSampleFifo fifo (16);
    const std::array<float, 4> source{1, 2, 3, 4};
    fifo.write (source.data(), 4);
    fifo.reset();
    EXPECT_EQ (fifo.getNumReady(), 0);

    std::array<float, 2> out{9, 9};
    EXPECT_EQ (fifo.read (out.data(), 2), 0);
}

TEST (AudioSampleFifoTest, OneWriterAndOneReaderThreadKeepTheOrder)
{
    // Floats hold whole numbers exactly up to 16777216, so each sample can carry its own index.
    constexpr int total = 200000;
    vantric::AudioSampleFifo fifo (1024);

    std::thread writer ([&fifo]
                        {
        // Blocks of 37 and 53 do not divide 1024, so block ends keep falling at other places in
        // the ring.
        std::array<float, 37> block {};
        int next = 0;
        while (next < total)
        {
            const int n = std::min (37, total - next);
            for (int i = 0; i < n; ++i)
                block[static_cast<size_t> (i)] = static_cast<float> (next + i);

            int done = 0;
            // A full ring takes only part of a block; the loop offers the rest again until the
            // reader has made room.
            while (done < n)
                done += fifo.write (block.data() + done, n - done);
            next += n;
        } });

    std::vector<float> received;
    received.reserve (total);
    std::array<float, 53> block{};
    while (static_cast<int> (received.size()) < total)
    {
        const int got = fifo.read (block.data(), 53);
        received.insert (received.end(), block.begin(), block.begin() + got);
    }
    // Joined before the checks, because a failing ASSERT returns at once and destroying a thread
    // that is still joinable ends the program.
    writer.join();

    for (int i = 0; i < total; ++i)
        ASSERT_EQ (received[static_cast<size_t> (i)], static_cast<float> (i)) << "at " << i;
}

} // namespace
