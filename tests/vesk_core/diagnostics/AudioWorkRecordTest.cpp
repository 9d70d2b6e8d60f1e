/*
 * Puts known work through the static note calls and the scoped timers, and checks what the started
 * record has gathered from them: counts, units, own time and denormal findings. Each test starts a
 * local record, does its work, stops the record and then compares totals. Work done before the
 * start or after the stop must leave no trace in them.
 */
#include <vesk_core/diagnostics/AudioWorkRecord.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using vesk::AudioWorkRecord;
using Work = AudioWorkRecord::Work;

// A float multiplication of a denormal number (below 1.18e-38), and one of normal numbers.
float productOf (float x)
{
    // Volatile keeps the multiplication at run time, where it raises the processor's float flags;
    // a product worked out by the compiler would raise none.
    volatile float operand = x;
    volatile float product = operand * 3.0f;
    return product;
}

// 1.0e-40 times 3 is about 3.0e-40, still denormal yet above zero; 1.5 times 3 is 4.5, which
// involves no denormal at all.
constexpr float denormal = 1.0e-40f, normal = 1.5f;
} // namespace

TEST (AudioWorkRecord, OnlyWorkDoneWhileARecordIsStartedIsCountedWithItsUnits)
{
    AudioWorkRecord::note (Work::transientStart);
    EXPECT_EQ (AudioWorkRecord::active(), nullptr);

    AudioWorkRecord record;
    record.start();
    EXPECT_EQ (AudioWorkRecord::active(), &record);
    AudioWorkRecord::note (Work::transientStart);
    AudioWorkRecord::note (Work::transientStart);
    {
        const AudioWorkRecord::Timed search (Work::nearestSearch, 120);
        // Adds units without adding to the count: the timer brings count 1 and 120 units, and
        // these 3 make 123.
        AudioWorkRecord::noteUnits (Work::nearestSearch, 3);
    }
    record.stop();
    AudioWorkRecord::note (Work::transientStart);
    {
        const AudioWorkRecord::Timed search (Work::nearestSearch, 500);
    }

    EXPECT_EQ (AudioWorkRecord::active(), nullptr);
    EXPECT_EQ (record.get (Work::transientStart).count, 2);
    EXPECT_EQ (record.get (Work::nearestSearch).count, 1);
    EXPECT_EQ (record.get (Work::nearestSearch).units, 123);
    EXPECT_EQ (record.get (Work::grains).count, 0);

    record.clear();
    EXPECT_EQ (record.get (Work::transientStart).count, 0);
    EXPECT_EQ (record.get (Work::nearestSearch).units, 0);
}

// A piece timed inside another keeps its time: the outer piece's own time leaves it out, so the
// two own times add up to no more than the whole.
TEST (AudioWorkRecord, APieceTimedInsideAnotherKeepsItsOwnTime)
{
    AudioWorkRecord record;
    record.start();
    // Read before the outer timer starts, and again after it ends, so the whole encloses both own
    // times.
    const auto before = std::chrono::steady_clock::now();
    {
        const AudioWorkRecord::Timed hop (Work::hop);
        {
            const AudioWorkRecord::Timed grains (Work::grains);
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
        }
    }
    const auto whole = std::chrono::duration<double> (std::chrono::steady_clock::now() - before).count();
    record.stop();

    const auto& hop = record.get (Work::hop);
    const auto& grains = record.get (Work::grains);
    EXPECT_GE (grains.ownSeconds, 0.030);
    EXPECT_GE (hop.ownSeconds, 0.0);
    EXPECT_LE (hop.ownSeconds + grains.ownSeconds, whole);
}

TEST (AudioWorkRecord, ADenormalMetInAPieceIsCountedForItAndThePieceAroundIt)
{
#if !defined(__SSE__)
    GTEST_SKIP() << "the float flags are read on SSE processors only";
#else
    AudioWorkRecord record;
    record.start();
    {
        const AudioWorkRecord::Timed hop (Work::hop);
        {
            const AudioWorkRecord::Timed effects (Work::effects);
            EXPECT_GT (productOf (denormal), 0.0f);
        }
        {
            const AudioWorkRecord::Timed grains (Work::grains);
            EXPECT_GT (productOf (normal), 0.0f);
        }
    }
    // The thread's flags are raised as they would be without the record.
    EXPECT_TRUE (AudioWorkRecord::takeDenormalFlags());
    EXPECT_FALSE (AudioWorkRecord::takeDenormalFlags());
    {
        // Does no arithmetic and starts with the flags already taken, so effects reaches count 2
        // while its denormal count stays 1.
        const AudioWorkRecord::Timed effects (Work::effects);
    }
    record.stop();

    EXPECT_EQ (record.get (Work::effects).count, 2);
    EXPECT_EQ (record.get (Work::effects).denormalCounts, 1);
    EXPECT_EQ (record.get (Work::grains).denormalCounts, 0);
    EXPECT_EQ (record.get (Work::hop).denormalCounts, 1);
#endif
}
