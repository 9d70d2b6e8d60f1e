/*
 * Checks a decibel envelope follower and the transient shaper that uses such followers to set its
 * gain. Four-lane and per-sample routes are compared with each other or with the standard math
 * functions, and shaper output is compared with clamped input, a known gain or a second shaper.
 * Followers carry their level from sample to sample, so two routes can only be compared on
 * separate objects fed the same sequence.
 */
#include <vantric/EnvelopeFollower.h>
#include <vantric/TransientShaper2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{

TEST (EnvelopeFollowerTest, FourLaneDecibelsMatchTheLibraryLogarithm)
{
    // The count has to stay a multiple of four, because the loop hands over four values at a time.
    // The signs check that the magnitude is taken, and 1.0e-5, which is -100 dB, checks the floor
    // at -60.
    const float values[] = {1.0f, 0.5f, -0.25f, 1.0e-3f, 0.999f, 3.7f, -1.0e-2f, 0.7071f, 2.0e-3f, 1.0e-5f, 0.123456f, -0.9f};

    for (size_t i = 0; i < std::size (values); i += 4)
    {
        float out[4];
        vantric::EnvelopeFollower::toDecibels4 (values + i, out);
        for (size_t lane = 0; lane < 4; ++lane)
        {
            const float expected = std::max (20.0f * std::log10 (std::abs (values[i + lane])), -60.0f);
            EXPECT_NEAR (out[lane], expected, 1.0e-4f) << values[i + lane];
        }
    }

    // The logarithm of zero is minus infinity, so zeros of both signs, a denormal and a tiny
    // normal number must all end at the floor.
    const float zeros[4] = {0.0f, -0.0f, 1.0e-40f, 1.0e-30f};
    float out[4];
    vantric::EnvelopeFollower::toDecibels4 (zeros, out);
    for (float dB : out)
        EXPECT_EQ (dB, -60.0f);

    const float powers[4] = {10.0f, 100.0f, 0.1f, 1.0f};
    vantric::EnvelopeFollower::toLog10x4 (powers, out);
    EXPECT_NEAR (out[0], 1.0f, 1.0e-6f);
    EXPECT_NEAR (out[1], 2.0f, 1.0e-6f);
    EXPECT_NEAR (out[2], -1.0f, 1.0e-6f);
    EXPECT_NEAR (out[3], 0.0f, 1.0e-6f);
}

TEST (EnvelopeFollowerTest, CoefficientsSpanOneToNinetyNinePercentInTheirTime)
{
    vantric::EnvelopeFollower follower (48000.0f, 0.005f, 1.0f);
    // 5 ms at 48 kHz is 240 samples. Going from 1 to 99 percent shrinks the remaining distance
    // from 0.99 to 0.01, a factor of 99, so the coefficient raised to the power 240 must be 1/99.
    EXPECT_FLOAT_EQ (follower.getAttackCoefficient(), std::exp (-std::log (99.0f) / 240.0f));
    EXPECT_FLOAT_EQ (follower.getReleaseCoefficient(), std::exp (-std::log (99.0f) / 48000.0f));

    follower.setSampleRate (96000.0f);
    // The time stays at 5 ms when the rate doubles, so the sample count becomes 480 and the
    // coefficient has to be worked out again.
    EXPECT_FLOAT_EQ (follower.getAttackCoefficient(), std::exp (-std::log (99.0f) / 480.0f));
}

TEST (EnvelopeFollowerTest, BlockAndSamplePathsAgree)
{
    vantric::EnvelopeFollower bySample (48000.0f, 0.005f, 0.5f);
    vantric::EnvelopeFollower byBlock (48000.0f, 0.005f, 0.5f);

    std::mt19937 generator (5);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    // 1001 samples are 250 groups of four and one left over, so a tail shorter than a group is
    // covered too.
    std::vector<float> input (1001);
    for (auto& x : input)
        x = distribution (generator);

    std::vector<float> output (input.size());
    byBlock.processBlock (input.data(), output.data(), static_cast<int> (input.size()));

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (output[i], bySample.processSample (input[i]), 1.0e-3f) << i;
}

juce::AudioBuffer<float> buffer (std::initializer_list<float> samples)
{
    juce::AudioBuffer<float> b (1, static_cast<int> (samples.size()));
    int i = 0;
    for (float x : samples)
        b.setSample (0, i++, x);
    return b;
}

TEST (TransientShaper2Test, WithNoAmountsItOnlyClamps)
{
    // Six samples take the per-sample path, eight the four-lane path.
    for (auto input : {buffer ({0.5f, -0.25f, 1.5f, -2.0f, 1.0f, 0.0f}),
                       buffer ({0.5f, -0.25f, 1.5f, -2.0f, 1.0f, 0.0f, -1.0f, 0.999f})})
    {
        vantric::TransientShaper2 shaper (48000.0f);
        auto output = input;
        shaper.process (output);

        // Samples within the range must come back bit for bit, so the default gain has to be
        // exactly 1; 1.5 becomes 1 and -2 becomes -1.
        for (int i = 0; i < input.getNumSamples(); ++i)
            EXPECT_EQ (output.getSample (0, i), juce::jlimit (-1.0f, 1.0f, input.getSample (0, i))) << i;
    }
}

TEST (TransientShaper2Test, SilenceLeavesOnlyTheOutputGain)
{
    vantric::TransientShaper2 shaper (48000.0f);
    shaper.setParameter (0, 100.0f);
    shaper.setParameter (1, -50.0f);
    shaper.setParameter (2, 6.0f);

    // Percentages are divided by 50: 100 gives 2 and -50 gives -1. The output gain of 6 dB is a
    // factor of 10 to the power 0.3, about 2.
    EXPECT_FLOAT_EQ (shaper.getAttackAmount(), 2.0f);
    EXPECT_FLOAT_EQ (shaper.getSustainAmount(), -1.0f);
    EXPECT_FLOAT_EQ (shaper.getSampleGain (0.0f), std::pow (10.0f, 0.3f));
    EXPECT_EQ (shaper.effectKind, 7);
}

TEST (TransientShaper2Test, FullAttackBoostsTheStartOfAStep)
{
    vantric::TransientShaper2 shaper (48000.0f);
    shaper.prepare (48000.0, 512);
    shaper.setParameter (0, 100.0f);

    juce::AudioBuffer<float> step (1, 4800);
    juce::FloatVectorOperations::fill (step.getWritePointer (0), 0.1f, 4800);
    shaper.process (step);

    // The fast follower leads the slow one: the first milliseconds rise, and the boost fades as they meet.
    const float early = step.getMagnitude (0, 48, 192);
    const float late = step.getSample (0, 4799);
    EXPECT_GT (early, 0.1f * std::pow (10.0f, 6.0f / 20.0f));
    EXPECT_LT (late, early);
    EXPECT_LE (step.getMagnitude (0, 0, 4800), 1.0f);
}

TEST (TransientShaper2Test, FollowersRunOnFromOneChannelToTheNext)
{
    vantric::TransientShaper2 stereo (48000.0f), mono (48000.0f);
    for (auto* shaper : {&stereo, &mono})
    {
        shaper->setParameter (0, 80.0f);
        shaper->setParameter (1, 40.0f);
    }

    std::mt19937 generator (9);
    std::uniform_real_distribution<float> distribution (-0.8f, 0.8f);
    juce::AudioBuffer<float> two (2, 64), one (1, 128);
    for (int i = 0; i < 128; ++i)
    {
        // The first 32 samples are a hundred times quieter, so the level jumps within the first
        // channel. Sample 70 goes to channel 1, position 6; restarting the followers at that
        // channel would break the exact match with the mono run.
        const float x = distribution (generator) * (i < 32 ? 0.01f : 1.0f);
        two.setSample (i / 64, i % 64, x);
        one.setSample (0, i, x);
    }

    stereo.process (two);
    mono.process (one);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (two.getSample (i / 64, i % 64), one.getSample (0, i)) << i;
}

} // namespace
