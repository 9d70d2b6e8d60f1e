/*
 * Tests a saturator in two ways. Its curves are checked point by point through applyCurve, without
 * preparing anything, while gain, tone filters, mix and oversampling are checked by processing
 * sines and measuring level, peaks or exact samples. Settings go in through setCurve or through
 * setParameter, by name or by index. Gain and filter changes glide, so their levels are measured
 * in the later part of the signal.
 */
#include "FurtherEffectSignals.h"

#include <gtest/gtest.h>
#include <vantric/Saturator.h>
#include <vantric/SaturatorCurves.h>

#include <cmath>

using vantric::Saturator;
using namespace sonaplex::test;

TEST (SaturatorTest, CurvePoints)
{
    // Expected values are written as formulas where possible. The 0.6875 of curve 15 is 1.5 * 0.5
    // - 0.5 * 0.125. Curve 17 turns a negative sample positive, and curves 0 and 18 return the
    // input unchanged, even above 1.
    const struct
    {
        int curve;
        float x, expected;
    } points[] = {
        {1, 0.5f, std::tanh (0.5f)},
        {2, 0.5f, std::erf (0.5f)},
        {3, 1.0f, 0.5f},
        {4, 0.0f, 0.0f},
        {4, -1.5f, 0.0f},
        {5, 0.0f, 0.0f},
        {5, -1.2f, 0.0f},
        {6, -1.2f, 0.0f},
        {7, 0.25f, 0.125f},
        {7, -0.25f, -0.125f},
        {8, 0.5f, 0.75f},
        {8, -3.0f, -1.0f},
        {10, 1.0f, 1.0f},
        {11, 0.5f, std::sin (0.5f * 1.57079632679f)},
        {11, 2.0f, 1.0f},
        {12, 1.0f, std::pow (std::atan (1.0f), 1.0f / 1.3f)},
        {13, 1.0f, 2.0f / 2.0f / 1.2f},
        {14, -1.0f, -(1.0f - std::exp (-1.0f))},
        {15, 0.5f, 0.6875f},
        {15, -1.5f, -1.0f},
        {16, 1.7f, 1.0f},
        {16, -0.3f, -0.3f},
        {17, -0.3f, 0.3f},
        {0, 3.0f, 3.0f},
        {18, 3.0f, 3.0f},
    };
    // One instance serves all the points, so choosing a curve must fully replace the one before.
    Saturator saturator;
    for (const auto& point : points)
    {
        saturator.setCurve (point.curve);
        EXPECT_NEAR (saturator.applyCurve (point.x, 0), point.expected, 1e-6f) << "curve " << point.curve << " at " << point.x;
    }

    // The free functions must give the same values as curves 15, 16 and 11 in the table.
    EXPECT_EQ (vantric::saturateCubic (0.5f), 0.6875f);
    EXPECT_EQ (vantric::saturateHardClip (1.7f), 1.0f);
    EXPECT_NEAR (vantric::saturateSine (1.0f), 1.0f, 1e-6f);
    EXPECT_EQ (vantric::saturatePower (0.0f), 0.0f);

    // Curves 5 and 6 pass through 0 in their first variants and are silent below -1.1 in every variant.
    for (const int curve : {5, 6})
        for (int variant = 0; variant <= 2; ++variant)
        {
            saturator.setCurve (curve);
            saturator.setCurveVariant (curve, variant);
            EXPECT_EQ (saturator.applyCurve (-1.2f, 0), 0.0f) << curve << "/" << variant;
            if (variant == 0)
            {
                EXPECT_NEAR (saturator.applyCurve (0.0f, 0), 0.0f, 1e-5f) << curve;
            }
        }
}

TEST (SaturatorTest, BrightTurnsNegativeSamplesIntoTanhOfOneAndAHalf)
{
    Saturator saturator;
    saturator.setParameter (juce::String ("BRIGHT"), juce::var (true));
    EXPECT_TRUE (saturator.isBright());
    // With bright on, -1 becomes tanh(-1.5), about -0.905, whichever of these curves is chosen,
    // even curve 17, which otherwise flips the sign.
    for (const int curve : {0, 1, 15, 16, 17})
    {
        saturator.setCurve (curve);
        EXPECT_FLOAT_EQ (saturator.applyCurve (-1.0f, 0), std::tanh (-1.5f)) << curve;
    }
    saturator.setCurve (16);
    // Positive samples still follow the chosen curve: 1.7 is clipped to 1.
    EXPECT_EQ (saturator.applyCurve (1.7f, 0), 1.0f);
}

TEST (SaturatorTest, SwitchesByName)
{
    Saturator saturator;
    saturator.setParameter (juce::String ("SAT_TYPE"), juce::var (15));
    EXPECT_EQ (saturator.getCurve(), 15);
    saturator.setParameter (juce::String ("auto_gain"), juce::var (true));
    EXPECT_TRUE (saturator.isAutoGain());
    EXPECT_EQ (saturator.getCurve(), 15);
    // This name must not change the curve, so 15 stays in place.
    saturator.setParameter (juce::String ("Type"), juce::var (3));
    EXPECT_EQ (saturator.getCurve(), 15);
}

TEST (SaturatorTest, OversamplingRequestsAreLimitedAndWaitForTheBlockEnd)
{
    Saturator saturator;
    saturator.prepare (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();

    // 9 is cut to the maximum. Until a block has been processed, the request counts as pending and
    // the factor in use stays at 1.
    saturator.setParameter (juce::String ("OVERSAMPLING"), juce::var (9));
    EXPECT_EQ (saturator.getRequestedOversampling(), Saturator::maxOversampling);
    EXPECT_TRUE (saturator.isOversamplingPending());
    EXPECT_EQ (saturator.getOversampling(), 1);
    saturator.process (buffer);
    EXPECT_EQ (saturator.getOversampling(), Saturator::maxOversampling);
    EXPECT_FALSE (saturator.isOversamplingPending());

    // 0 is raised to 1, the setting without oversampling. The lower-case name works as well.
    saturator.setParameter (juce::String ("oversampling"), juce::var (0));
    EXPECT_EQ (saturator.getRequestedOversampling(), 1);
    saturator.process (buffer);
    EXPECT_EQ (saturator.getOversampling(), 1);
}

TEST (SaturatorTest, UnshapedSignalPassesTheOpenToneFiltersAtUnityWithAndWithoutOversampling)
{
    for (const int factor : {1, 2, 4})
    {
        Saturator saturator;
        saturator.prepare (48000.0, 4800);
        saturator.setCurve (0);
        saturator.setParameter (juce::String ("OVERSAMPLING"), juce::var (factor));
        // Puts the requested factor into use at once, so the single process call below already
        // runs with it.
        saturator.applyOversampling();
        auto buffer = makeSine (2, 48000, 1000.0, 48000.0, 0.5f);
        saturator.process (buffer);
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (decibels (rmsOf (buffer, c, 24000, 24000) / (0.5 / std::sqrt (2.0))), 0.0, 0.05) << "factor " << factor;
    }
}

TEST (SaturatorTest, HardClipOfAnAmplifiedSineApproachesASquare)
{
    Saturator saturator;
    saturator.prepare (48000.0, 48000);
    saturator.setCurve (16);
    saturator.setParameter (0, 20.0f); // +20 dB, gliding from 0 dB
    saturator.setParameter (2, 5.0f);  // a high-pass low enough not to tilt the flat tops
    auto buffer = makeSine (2, 48000, 200.0, 48000.0, 0.5f);
    saturator.process (buffer); // longer than one slice: every slice is shaped
    // The first quarter second is skipped to let the gain reach +20 dB. The sine's peak is then 5,
    // so clipping at 1 cuts off most of each half wave.
    const auto range = buffer.findMinMax (0, 12000, 36000);
    EXPECT_NEAR (range.getEnd(), 1.0f, 0.08f);
    EXPECT_NEAR (range.getStart(), -1.0f, 0.08f);
    // An ideal square has an RMS of 1 and a sine of the same peak about 0.71, so 0.9 tells them
    // apart.
    EXPECT_GT (rmsOf (buffer, 0, 12000, 36000), 0.9);
    EXPECT_LT (buffer.findMinMax (0, 0, 48000).getEnd(), 1.15f);
}

TEST (SaturatorTest, MixZeroReturnsTheDrySignalExactly)
{
    Saturator saturator;
    saturator.prepare (48000.0, 512);
    saturator.setCurve (16);
    saturator.setParameter (0, 20.0f);
    // With the mix at zero, neither the 20 dB of gain nor the clipping may show. The match is
    // exact from the first sample, so there is no room for a fade from wet to dry.
    saturator.setParameter (4, 0.0f);
    auto buffer = makeSine (2, 512, 440.0, 48000.0, 0.9f);
    const auto input = buffer;
    saturator.process (buffer);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i));
}

TEST (SaturatorTest, BothChannelsFollowAToneFilterGlide)
{
    Saturator saturator;
    saturator.prepare (48000.0, 512);
    saturator.setCurve (0);
    saturator.setParameter (2, 2000.0f); // high-pass glides up from 20 Hz
    auto buffer = makeSine (2, 48000, 100.0, 48000.0, 0.5f);
    for (int start = 0; start < 48000; start += 512)
    {
        // 48000 is not a multiple of 512, so the last block has 384 samples.
        const int length = std::min (512, 48000 - start);
        // This buffer refers to the existing samples and does not copy them, so the results land
        // in the long buffer.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, length);
        saturator.process (block);
    }
    const double left = rmsOf (buffer, 0, 24000, 24000);
    const double right = rmsOf (buffer, 1, 24000, 24000);
    // 100 Hz lies a factor of 20 below the cutoff. A first-order filter would take off about 26
    // dB, so passing -40 needs a steeper slope.
    EXPECT_LT (decibels (left / (0.5 / std::sqrt (2.0))), -40.0);
    // If the glide treated the two channels differently, their levels would drift apart by more
    // than this.
    EXPECT_NEAR (decibels (right / left), 0.0, 0.01);
}
