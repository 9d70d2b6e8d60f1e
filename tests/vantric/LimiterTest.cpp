/*
 * Checks the limiter's gain on sines and constant signals, its parameters, and the channels it
 * leaves alone. With zero attack and release the gain depends on the current sample alone, so the
 * expected output follows from each input sample. Since process overwrites its buffer, the tests
 * compare it with a dry copy or a known constant.
 */
#include <vantric/Limiter.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{

juce::AudioBuffer<float> fullScaleSine (int channels, int numSamples)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    // 997 shares no factor with 48000, so successive cycles are sampled at different points and
    // some samples come close to the peaks.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, std::sin (2.0f * juce::MathConstants<float>::pi * 997.0f * static_cast<float> (i) / 48000.0f));
    return buffer;
}

// Instant detectors: the gain is exactly threshold / |x| above the threshold.
void makeInstant (vantric::Limiter& limiter, float thresholdDb)
{
    limiter.setThreshold (thresholdDb);
    limiter.setAttack (0.0f);
    limiter.setRelease (0.0f);
    // Prepare comes last so that the limiter starts at this threshold; a change made after it
    // glides.
    limiter.prepare (48000.0, 512);
}

TEST (LimiterTest, FullScaleSineIsHeldAtTheCeiling)
{
    vantric::Limiter limiter;
    makeInstant (limiter, -6.0f);
    const auto dry = fullScaleSine (2, 4800);
    auto wet = dry;
    limiter.process (wet);

    const float ceiling = std::pow (10.0f, -0.3f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < dry.getNumSamples(); ++i)
        {
            const float x = dry.getSample (c, i);
            // Above the ceiling the magnitude becomes the ceiling and the sign stays: 0.8 gets the
            // gain 0.501 / 0.8 = 0.626.
            const float expected = std::abs (x) > ceiling ? x * (ceiling / std::abs (x)) : x;
            ASSERT_NEAR (wet.getSample (c, i), expected, 1.0e-6f) << "channel " << c << " sample " << i;
        }

    EXPECT_LE (wet.getMagnitude (0, wet.getNumSamples()), ceiling + 1.0e-6f);
}

TEST (LimiterTest, WithoutAThresholdEveryNonZeroSampleIsSilenced)
{
    vantric::Limiter limiter;
    juce::AudioBuffer<float> buffer (1, 4);
    buffer.setSample (0, 0, 0.5f);
    buffer.setSample (0, 1, 0.0f);
    buffer.setSample (0, 2, -0.25f);
    buffer.setSample (0, 3, 1.0f);
    limiter.process (buffer);

    // For the zero sample threshold / |x| has no value; it must still come out as 0, not NaN.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (buffer.getSample (0, i), 0.0f);
}

TEST (LimiterTest, ThresholdChangeGlidesOverTenMilliseconds)
{
    vantric::Limiter limiter;
    makeInstant (limiter, -20.0f);
    limiter.setThreshold (-6.0f);

    juce::AudioBuffer<float> ones (1, 600);
    juce::FloatVectorOperations::fill (ones.getWritePointer (0), 1.0f, 600);
    limiter.process (ones);

    const float from = std::pow (10.0f, -1.0f);
    const float to = std::pow (10.0f, -0.3f);
    // The input is 1, so the output is the threshold itself. It moves in a straight line in
    // amplitude, not in dB: at i = 239 it is (0.1 + 0.501) / 2 = 0.301.
    for (int i = 0; i < 480; ++i)
        ASSERT_NEAR (ones.getSample (0, i), from + (to - from) * static_cast<float> (i + 1) / 480.0f, 1.0e-5f) << i;
    for (int i = 480; i < 600; ++i)
        ASSERT_FLOAT_EQ (ones.getSample (0, i), to);
}

TEST (LimiterTest, IndexedParametersUseTheirUnits)
{
    vantric::Limiter limiter;
    limiter.setParameter (2, -12.0f);
    limiter.setParameter (3, 6.0f);
    limiter.setParameter (9, 100.0f);
    limiter.setParameter ("anything", 1);

    // Index 9 and the named parameter change neither value.
    EXPECT_FLOAT_EQ (limiter.getThresholdDb(), -12.0f);
    EXPECT_FLOAT_EQ (limiter.getOutputGain(), std::pow (10.0f, 0.3f));
    EXPECT_EQ (limiter.effectKind, 3);
    EXPECT_TRUE (limiter.initialised);
    EXPECT_TRUE (limiter.getReadout().isDouble());
}

TEST (LimiterTest, QuietSignalOnlyTakesTheOutputGain)
{
    vantric::Limiter limiter;
    makeInstant (limiter, 0.0f);
    limiter.setParameter (3, -6.0f);

    auto buffer = fullScaleSine (1, 256);
    buffer.applyGain (0.25f);
    const auto dry = buffer;
    limiter.process (buffer);

    // The peaks stay near 0.25, below the threshold of 1. The output gain, though set after
    // prepare, applies from the first sample without a glide.
    for (int i = 0; i < 256; ++i)
        ASSERT_FLOAT_EQ (buffer.getSample (0, i), dry.getSample (0, i) * limiter.getOutputGain());
}

TEST (LimiterTest, ChannelsBeyondFourPassUnchanged)
{
    vantric::Limiter limiter;
    makeInstant (limiter, -6.0f);
    const auto dry = fullScaleSine (8, 1024);
    auto wet = dry;
    limiter.process (wet);

    for (int c = 0; c < 4; ++c)
        EXPECT_LT (wet.getMagnitude (c, 0, 1024), 0.51f) << c;
    for (int c = 4; c < 8; ++c)
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (wet.getSample (c, i), dry.getSample (c, i));
}

} // namespace
