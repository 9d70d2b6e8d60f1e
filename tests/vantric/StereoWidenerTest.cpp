/*
 * Drives an all-pass filter chain and the stereo widener with sines, impulses and seeded noise,
 * and compares the output with closed formulas. Chain tests judge level or energy; the widener's
 * mixing test rebuilds the expected output from two further chains run in series. Filters remember
 * past samples, so reference and tested object must start from the same cleared state and see the
 * same samples in the same order.
 */
#include "FurtherEffectSignals.h"

#include <gtest/gtest.h>
#include <vantric/BarkAllpassChain.h>
#include <vantric/StereoWidener.h>

#include <cmath>
#include <random>

using vantric::BarkAllpassChain;
using vantric::StereoWidener;
using namespace sonaplex::test;

namespace
{
// Sends a single 1 followed by zeros and adds up the squared outputs. By Parseval's theorem a
// filter with a gain of 1 at all frequencies returns exactly 1, less whatever tail is cut off
// after length samples. The chain must hold no earlier signal, or its ringing is counted too.
double impulseEnergy (BarkAllpassChain& chain, int length)
{
    double energy = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double y = chain.processSample (i == 0 ? 1.0f : 0.0f);
        energy += y * y;
    }
    return energy;
}
} // namespace

TEST (StereoWidenerTest, ChainKeepsTheMagnitudeAtEveryFrequency)
{
    for (const double frequency : {40.0, 150.0, 440.0, 1000.0, 2500.0, 7000.0, 13500.0, 18000.0})
    {
        BarkAllpassChain chain;
        chain.design (48000.0, 0.5f);
        auto buffer = makeSine (1, 48000, frequency, 48000.0, 0.5f);
        for (int i = 0; i < 48000; ++i)
            buffer.setSample (0, i, chain.processSample (buffer.getSample (0, i)));
        // Only the second half second is measured, after the start-up transient has faded. A sine
        // with a peak of 0.5 has an RMS of about 0.354, so unity gain reads 0 dB; the 0.01 dB
        // tolerance is about 0.1 percent.
        EXPECT_NEAR (decibels (rmsOf (buffer, 0, 24000, 24000) / (0.5 / std::sqrt (2.0))), 0.0, 0.01) << frequency;
    }

    // An all-pass passes all of an impulse's energy.
    BarkAllpassChain chain;
    chain.design (48000.0, 0.5f);
    EXPECT_NEAR (impulseEnergy (chain, 1 << 17), 1.0, 1e-4);
}

TEST (StereoWidenerTest, ZeroWidthGivesBothSidesTheAllPassedLeft)
{
    StereoWidener widener;
    widener.prepare (48000.0, 512);
    widener.setParameter (0, 0.0f);
    for (const double frequency : {100.0, 1000.0, 9000.0})
    {
        auto buffer = makeSine (2, 48000, frequency, 48000.0, 0.5f);
        widener.process (buffer);
        // With a width of 0 the two mixing formulas, 0 * left + once and once - twice * 0, reduce
        // to the same value, so exact equality holds.
        for (int i = 0; i < 48000; ++i)
            ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
        EXPECT_NEAR (decibels (rmsOf (buffer, 0, 24000, 24000) / (0.5 / std::sqrt (2.0))), 0.0, 0.01) << frequency;
    }
}

TEST (StereoWidenerTest, MixesTheOnceAndTwiceFilteredLeftAndDiscardsTheRight)
{
    StereoWidener widener;
    widener.prepare (44100.0, 512);
    widener.setParameter (0, 0.8f);
    EXPECT_EQ (widener.getWidth(), 0.8f);
    BarkAllpassChain a, b;
    a.design (44100.0, 0.5f);
    b.design (44100.0, 0.5f);

    std::mt19937 generator (21u);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    juce::AudioBuffer<float> buffer (2, 2048);
    for (int i = 0; i < 2048; ++i)
    {
        buffer.setSample (0, i, uniform (generator));
        buffer.setSample (1, i, uniform (generator)); // ignored
    }
    // The widener works in place, so the input is copied first for the reference chains.
    const auto input = buffer;
    widener.process (buffer);
    for (int i = 0; i < 2048; ++i)
    {
        const float left = input.getSample (0, i);
        const float once = a.processSample (left);
        const float twice = b.processSample (once);
        // Exact equality depends on the order of operations: rearranging this mix can change the
        // last bit.
        ASSERT_EQ (buffer.getSample (1, i), 0.8f * left + once) << "seed 21";
        ASSERT_EQ (buffer.getSample (0, i), once - twice * 0.8f) << "seed 21";
    }
}

TEST (StereoWidenerTest, StoredOutputsOutsideTheSafeRangeBecomeZero)
{
    BarkAllpassChain chain;
    chain.design (48000.0, 0.5f);
    // One value is too small and the other too large; both are stored as zero, whereas 0.5 and
    // -0.25 below are kept unchanged.
    chain.setSectionOutputs (3, 1e-20f, 1e16f);
    EXPECT_EQ (chain.getSectionOutputs (3)[0], 0.0f);
    EXPECT_EQ (chain.getSectionOutputs (3)[1], 0.0f);
    chain.setSectionOutputs (3, 0.5f, -0.25f);
    EXPECT_EQ (chain.getSectionOutputs (3)[0], 0.5f);
    EXPECT_EQ (chain.getSectionOutputs (3)[1], -0.25f);

    // A decaying response ends in exact zeros, never in denormals.
    chain.clear();
    chain.processSample (1.0f);
    for (int i = 0; i < 200000; ++i)
        chain.processSample (0.0f);
    for (int s = 0; s < BarkAllpassChain::numSections; ++s)
        EXPECT_EQ (chain.getSectionOutputs (s)[0], 0.0f) << s;
    EXPECT_EQ (chain.processSample (0.0f), 0.0f);

    // A huge input does not leave a huge state behind.
    chain.processSample (1e16f);
    EXPECT_EQ (chain.getSectionOutputs (0)[0], 0.0f);
}

TEST (StereoWidenerTest, SectionsAboveNyquistFollowTheFormulaButArePassedBy)
{
    BarkAllpassChain atFull, atHalf;
    atFull.design (44100.0, 0.5f);
    atHalf.design (22050.0, 0.5f);
    for (int s = 0; s < BarkAllpassChain::numSections; ++s)
        EXPECT_TRUE (atFull.isSectionActive (s)) << s;

    // At 22,050 Hz, 13,500 Hz lies above the Nyquist limit of 11,025 Hz. Omega is about 3.85, past
    // pi, so the sine and alpha are negative (about -0.65) and c0 comes to about 4.7. Used as
    // feedback, a coefficient that large would make the output grow without limit, hence the
    // bypass checked below.
    const double omega = 2.0 * juce::MathConstants<double>::pi * 13500.0 / 22050.0;
    const double alpha = std::sin (omega) / (2.0 * 0.5);
    const auto& c = atHalf.getCoefficients (23);
    EXPECT_EQ (c.c0, static_cast<float> ((1.0 - alpha) / (1.0 + alpha)));
    EXPECT_EQ (c.c1, static_cast<float> (-2.0 * std::cos (omega) / (1.0 + alpha)));
    EXPECT_EQ (c.c2, 1.0f);
    EXPECT_EQ (c.c3, c.c1);
    EXPECT_EQ (c.c4, c.c0);
    EXPECT_FALSE (atHalf.isSectionActive (23));
    EXPECT_TRUE (atHalf.isSectionActive (22));

    // The chain stays an all-pass at the low rate.
    EXPECT_NEAR (impulseEnergy (atHalf, 1 << 17), 1.0, 1e-4);
}
