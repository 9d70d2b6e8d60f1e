/*
 * Checks the transient detector on synthetic signals whose onsets are known in advance: decaying
 * noise bursts, silence, a periodic tone and a rumble that starts suddenly. Each detection test
 * prepares a detector for the rate, runs detect on the whole signal and then reads the positions,
 * values and lengths it holds. Those results belong to the latest run, which is why one test
 * reuses a single detector across several runs. Noise seeds are fixed so that a failure can be
 * repeated.
 */
#include "TestAudio.h"

#include <corpusmaker/engine/TransientDetector.h>
#include <gtest/gtest.h>

#include <cmath>

using corpusmaker::TransientDetector;

namespace
{
// Quiet noise with short bursts of loud noise starting at the given samples.
std::vector<float> burstsAt (int length, const std::vector<int>& starts, uint64_t seed, int burstLength = 2000)
{
    // The loud noise takes the next seed so that it is a different sequence from the quiet
    // background, not a scaled copy of it.
    auto samples = corpusmaker::test::noise (length, seed, 0.001f);
    const auto loud = corpusmaker::test::noise (length, seed + 1, 0.8f);
    // A burst replaces the background and fades by a factor e every 400 samples: after the default
    // 2000 samples the factor is exp(-5), about 0.007, so its end makes no marked step. The min
    // cuts a burst that would run past the signal.
    for (const auto start : starts)
        for (int i = start; i < std::min (length, start + burstLength); ++i)
            samples[static_cast<size_t> (i)] = loud[static_cast<size_t> (i)] * std::exp (-(i - start) / 400.0f);
    return samples;
}

std::vector<float> repeatedFrame (const std::vector<float>& frame, int times)
{
    std::vector<float> samples;
    for (int i = 0; i < times; ++i)
        samples.insert (samples.end(), frame.begin(), frame.end());
    return samples;
}

void expectSpacedAndAscending (const TransientDetector& detector, int rate)
{
    const auto& positions = detector.getPositions();
    // The three vectors are parallel, one entry per onset. A failed ASSERT here leaves this helper
    // but not the calling test.
    ASSERT_EQ (positions.size(), detector.getValues().size());
    ASSERT_EQ (positions.size(), detector.getLengths().size());
    // Starting at 1 skips the first onset, which has no predecessor, and lets empty or single
    // results pass. A positive minimum distance also proves ascending order.
    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_GE (positions[i] - positions[i - 1], TransientDetector::spacingSamples (rate));
}
} // namespace

TEST (TransientDetectorTest, SpacingAndHistoryFollowTheRate)
{
    // Columns are rate, spacing and history. The spacing is rate / 20, or 50 ms: 44100 / 20 =
    // 2205. The history matches rate / 2048 rounded up: 48000 / 2048 = 23.4 gives 24 and 96000 /
    // 2048 = 46.9 gives 47.
    const int cases[][3] = {{44100, 2205, 22}, {48000, 2400, 24}, {88200, 4410, 44}, {96000, 4800, 47}, {176400, 8820, 87}, {192000, 9600, 94}};
    for (const auto& c : cases)
    {
        EXPECT_EQ (TransientDetector::spacingSamples (c[0]), c[1]) << c[0];
        EXPECT_EQ (TransientDetector::historyFrames (c[0]), c[2]) << c[0];
    }
}

TEST (TransientDetectorTest, FindsEachBurstOnceNearItsStart)
{
    const int rate = 44100;
    const std::vector<int> starts{11000, 30000, 52000, 80000};
    const uint64_t seed = 20240611;
    const auto samples = burstsAt (110000, starts, seed);

    TransientDetector detector;
    detector.prepareForRate (rate);
    ASSERT_TRUE (detector.detect (samples.data(), static_cast<int> (samples.size()), rate));
    expectSpacedAndAscending (detector, rate);

    const auto& positions = detector.getPositions();
    // Equal counts rule out both a missed burst and one reported twice; the assertion also guards
    // the indexing in the loop below.
    ASSERT_EQ (positions.size(), starts.size()) << "seed " << seed;
    for (size_t i = 0; i < starts.size(); ++i)
    {
        EXPECT_NEAR (positions[i], starts[i], 1024) << "burst " << i << ", seed " << seed;
        EXPECT_GT (detector.getLengths()[i], 0.0f);
        if (i + 1 < starts.size())
        {
            // Lengths are in samples, so position plus length is the end of the transient, which
            // may touch the next onset but not pass it.
            EXPECT_LE (positions[i] + static_cast<int> (detector.getLengths()[i]), positions[i + 1]);
        }
    }
}

TEST (TransientDetectorTest, OnsetsCloserThanTheSpacingCountOnce)
{
    const int rate = 44100;
    // The starts are 1000 samples apart, below the 2205 required at this rate. Each burst lasts
    // 600 samples, so quiet noise from 20600 to 21000 makes the second a separate rise that the
    // spacing has to suppress.
    const auto samples = burstsAt (60000, {20000, 21000}, 5, 600);
    TransientDetector detector;
    detector.prepareForRate (rate);
    ASSERT_TRUE (detector.detect (samples.data(), static_cast<int> (samples.size()), rate));
    ASSERT_EQ (detector.getPositions().size(), 1u);
    EXPECT_NEAR (detector.getPositions()[0], 20000, 1024);
}

TEST (TransientDetectorTest, ConstantEnvelopeGivesNoEnergyOnsetsAndZeroLengths)
{
    // The envelope has no spread: the energy pass finds nothing and the envelope counts as nowhere
    // above 0. A steady tone may still be a loudness onset while the RMS history fills up.
    const int rate = 48000;
    const struct
    {
        const char* name;
        // The tone has 32 whole cycles in 512 samples, 3000 Hz with a 16-sample period, so its
        // frames join without a jump; 196 of them make 100352 samples.
        std::vector<float> samples;
        bool loudnessOnsetAllowed;
    } cases[] = {
        {"digital silence", std::vector<float> (100000, 0.0f), false},
        {"steady tone, identical frames", repeatedFrame (corpusmaker::test::sine (512, 48000.0 * 32 / 512, rate, 0.5f), 196), true},
        {"shorter than one frame", std::vector<float> (300, 0.25f), false},
        {"empty", {}, false},
    };
    for (const auto& c : cases)
    {
        TransientDetector detector;
        detector.prepareForRate (rate);
        // Input too short for a frame, or empty, still counts as a successful run with no onsets.
        ASSERT_TRUE (detector.detect (c.samples.data(), static_cast<int> (c.samples.size()), rate)) << c.name;
        if (!c.loudnessOnsetAllowed)
        {
            EXPECT_TRUE (detector.getPositions().empty()) << c.name;
        }
        for (const auto position : detector.getPositions())
            EXPECT_EQ (position % 16, 4) << c.name; // at the first crest of a 16-sample period
        for (const auto length : detector.getLengths())
            EXPECT_EQ (length, 0.0f) << c.name;
        for (const auto value : detector.getValues())
            EXPECT_TRUE (std::isfinite (value)) << c.name;
        // Asked for the empty input too, where there is no envelope to read, so index 0 must still
        // answer 0.
        EXPECT_EQ (detector.normalisedEnvelopeAt (0), 0.0f) << c.name;
    }
}

TEST (TransientDetectorTest, ResultsOfThePreviousFileNeverSurvive)
{
    const int rate = 44100;
    TransientDetector detector;
    detector.prepareForRate (rate);
    const auto clicky = burstsAt (90000, {10000, 50000}, 11);
    ASSERT_TRUE (detector.detect (clicky.data(), static_cast<int> (clicky.size()), rate));
    ASSERT_FALSE (detector.getPositions().empty());

    const std::vector<float> silent (90000, 0.0f);
    ASSERT_TRUE (detector.detect (silent.data(), static_cast<int> (silent.size()), rate));
    EXPECT_TRUE (detector.getPositions().empty());
    EXPECT_TRUE (detector.getLengths().empty());

    // Fills the results again, so that the cancelled run below has something old to clear.
    ASSERT_TRUE (detector.detect (clicky.data(), static_cast<int> (clicky.size()), rate));
    int calls = 0;
    // The callback returns false on its first call and true from the second, so detection starts
    // and is then stopped partway; detect reports this as false.
    EXPECT_FALSE (detector.detect (clicky.data(), static_cast<int> (clicky.size()), rate, [&]
                                   { return ++calls > 1; }));
    EXPECT_TRUE (detector.getPositions().empty());
}

TEST (TransientDetectorTest, LoudnessPassAddsAnOnsetTheEnergyPassMisses)
{
    // A low rumble that gets loud: no high-frequency jump worth an energy onset after the first,
    // but an RMS far above the recent history.
    const int rate = 44100;
    const uint64_t seed = 77;
    auto samples = burstsAt (120000, {5000}, seed, 3000);
    // The 0.9 sine has an RMS of about 0.64, against roughly 0.0006 for the quiet noise it
    // replaces from sample 70000 on.
    const auto rumble = corpusmaker::test::sine (120000, 60.0, rate, 0.9f);
    for (int i = 70000; i < 120000; ++i)
        samples[static_cast<size_t> (i)] = rumble[static_cast<size_t> (i)];

    TransientDetector detector;
    detector.prepareForRate (rate);
    ASSERT_TRUE (detector.detect (samples.data(), static_cast<int> (samples.size()), rate));
    expectSpacedAndAscending (detector, rate);
    const auto& positions = detector.getPositions();
    // The window opens exactly at the change, so an onset reported before sample 70000 does not
    // count.
    const auto found = std::any_of (positions.begin(), positions.end(), [] (int p)
                                    { return p >= 70000 && p < 70000 + 1024; });
    EXPECT_TRUE (found) << "seed " << seed;
}
