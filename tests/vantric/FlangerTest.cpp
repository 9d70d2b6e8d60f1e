/*
 * Checks the delay line alone, then the flanger, which is driven through numbered and named
 * parameters and judged by its audio, voices and LFO phases. Flanger::process works in place, so
 * the tests keep a copy of the input or send a signal they can predict, such as an impulse.
 * Numbered settings reach the voices during processing, which is why one test sends a silent block
 * before it measures. A wave set by name can be read back at once.
 */
#include "FurtherEffectSignals.h"

#include <gtest/gtest.h>
#include <vantric/DelayLine.h>
#include <vantric/Flanger.h>

#include <cmath>
#include <random>

using vantric::DelayLine;
using vantric::Flanger;
using vantric::WavetableLfo;

namespace
{
// The fixed seed lets a failure be repeated from the seed in its message. One generator fills the
// channels in turn, so they differ from each other.
juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, uniform (generator));
    return buffer;
}
} // namespace

TEST (FlangerTest, DelayLineReadsIntegralPositionsExactlyAndWraps)
{
    DelayLine line (8);
    for (int i = 0; i < 8; ++i)
        line.write (static_cast<float> (i + 1));
    // The eighth write fills the last entry and brings the index back to 0, so position p now
    // holds p + 1.
    EXPECT_EQ (line.getWriteIndex(), 0);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (line.readInterpolated (static_cast<float> (i)), static_cast<float> (i + 1));
        // Positions outside the line wrap: -6, 2 and 18 all read the entry holding 3.
        EXPECT_EQ (line.readInterpolated (static_cast<float> (i - 8)), static_cast<float> (i + 1));
        EXPECT_EQ (line.readInterpolated (static_cast<float> (i + 16)), static_cast<float> (i + 1));
    }
    // Between entries the cubic runs from one neighbour to the other.
    EXPECT_GT (line.readInterpolated (2.5f), 3.0f);
    EXPECT_LT (line.readInterpolated (2.5f), 4.0f);
    EXPECT_NEAR (line.readInterpolated (6.999f), 8.0f, 0.05f);
    // Past the last entry the read runs on into the first.
    EXPECT_NEAR (line.readInterpolated (7.999f), 1.0f, 0.05f);

    // The write adds to the entry and doesn't replace it: position 3 held 4, so it becomes 4.5.
    // Position -1 wraps to 7, where 8 + 1 gives 9.
    line.writeFractional (3.0f, 0.5f);
    EXPECT_EQ (line.readInterpolated (3.0f), 4.5f);
    line.writeFractional (-1.0f, 1.0f);
    EXPECT_EQ (line.readInterpolated (7.0f), 9.0f);
    line.clear();
    EXPECT_EQ (line.readInterpolated (7.0f), 0.0f);
    EXPECT_EQ (line.getWriteIndex(), 0);
}

TEST (FlangerTest, NoVoicesPassTheSignalUnchanged)
{
    Flanger flanger;
    flanger.prepare (48000.0, 512);
    // Parameter 5 is the voice count. With no voices the dry signal must not even be scaled, hence
    // the exact comparison.
    flanger.setParameter (5, 0.0f);
    auto buffer = makeNoise (2, 512, 7u);
    const auto input = buffer;
    flanger.process (buffer);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << "seed 7";
}

TEST (FlangerTest, OneStillVoiceAddsOneDelayedCopy)
{
    Flanger flanger;
    flanger.prepare (48000.0, 4096);
    flanger.setParameter (0, 0.0f); // no sweep
    flanger.setParameter (3, 0.0f); // no feedback
    flanger.setParameter (4, 10.0f);
    flanger.setParameter (5, 1.0f);
    juce::AudioBuffer<float> buffer (2, 4096);
    buffer.clear();
    flanger.process (buffer); // the settings reach the voices after each channel

    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    flanger.process (buffer);

    // Centre 480 samples plus the 48-sample minimum, less the sample the write runs ahead.
    constexpr int delay = 480 + 48 - 1;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
        {
            // The dry impulse and its single copy each come out at half level, the copy at sample
            // 527.
            const float expected = i == 0 ? 0.5f : (i == delay ? 0.5f : 0.0f);
            ASSERT_NEAR (buffer.getSample (c, i), expected, 1e-6f) << "channel " << c << " sample " << i;
        }
}

TEST (FlangerTest, SweptVoicesModulateTheDelay)
{
    // With depth the read position moves, so a steady sine comes out with a changing level.
    Flanger flanger;
    flanger.prepare (48000.0, 48000);
    flanger.setParameter (0, 1.0f);
    flanger.setParameter (1, 2.0f);
    flanger.setParameter (5, 1.0f);
    auto buffer = sonaplex::test::makeSine (2, 48000, 1000.0, 48000.0, 0.5f);
    flanger.process (buffer);
    double quietest = 1e9, loudest = 0.0;
    // Each 480-sample window holds ten cycles of the 1 kHz sine, so its level doesn't depend on
    // where in a cycle it starts. Starting at 4800 leaves out the first 100 ms, when the delay
    // line is still filling.
    for (int start = 4800; start + 480 <= 48000; start += 480)
    {
        const double level = sonaplex::test::rmsOf (buffer, 0, start, 480);
        quietest = std::min (quietest, level);
        loudest = std::max (loudest, level);
    }
    // A cycle is 48 samples, so a copy that moves by 24 goes from reinforcing the dry sine to
    // cancelling it.
    EXPECT_GT (loudest - quietest, 0.1);
    EXPECT_LE (loudest, 0.5 + 1e-3);
}

TEST (FlangerTest, SlowingDownResetsThePhasesOfEachFlangerOnItsOwn)
{
    // Both flangers run before either slows down, so a reset state shared between them would be
    // used up by the first and leave the second without its reset.
    Flanger first, second;
    juce::AudioBuffer<float> buffer (2, 256);
    for (auto* flanger : {&first, &second})
    {
        flanger->prepare (48000.0, 256);
        flanger->setParameter (1, 1.0f);
        buffer.clear();
        flanger->process (buffer);
        EXPECT_NE (flanger->getVoice (0).getLfo().getPhase(), 0.0f);
    }

    // Each flanger that was modulating resets once when its rate drops,
    // whatever another flanger did before it.
    for (auto* flanger : {&first, &second})
    {
        flanger->setParameter (1, 0.01f);
        buffer.clear();
        flanger->process (buffer);
        EXPECT_EQ (flanger->getVoice (0).getLfo().getPhase(), 0.0f);
        EXPECT_EQ (flanger->getVoice (5).getLfo().getPhase(), 0.0f);
    }

    // Once reset, a slow flanger runs on.
    buffer.clear();
    // The rate is still low here; a reset repeated on every slow block would hold the phase at 0.
    first.process (buffer);
    EXPECT_NE (first.getVoice (0).getLfo().getPhase(), 0.0f);
}

TEST (FlangerTest, WaveSelectsTheShapeOfEveryVoice)
{
    const struct
    {
        const char* name;
        int wave, shape;
    } cases[] = {
        {"WAVE", 3, WavetableLfo::square},
        {"lfo_wave", 1, WavetableLfo::sine},
        {"WAVE", 2, WavetableLfo::triangle},
        {"WAVE", 4, WavetableLfo::sawUp},
        {"wave", 5, WavetableLfo::sawDown},
        {"WAVE", 9, WavetableLfo::sine},
    };
    Flanger flanger;
    // Each row expects a different shape from the row before it, so an ignored setting shows up as
    // the old shape. Wave 9 falls back to sine.
    for (const auto& c : cases)
    {
        flanger.setParameter (juce::String (c.name), juce::var (c.wave));
        EXPECT_EQ (flanger.getVoice (0).getLfo().getShape(), c.shape) << c.wave;
        EXPECT_EQ (flanger.getVoice (19).getLfo().getShape(), c.shape) << c.wave;
    }
    // Mixed case isn't accepted: if it were, 3 would select square.
    flanger.setParameter (juce::String ("Wave"), juce::var (3));
    EXPECT_EQ (flanger.getVoice (0).getLfo().getShape(), WavetableLfo::sine);
}

TEST (FlangerTest, VoiceCountStaysWithinAChannel)
{
    Flanger flanger;
    flanger.prepare (48000.0, 512);
    flanger.setParameter (5, 25.0f);
    EXPECT_EQ (flanger.getVoiceCount(), 10);
    flanger.setParameter (5, -3.0f);
    EXPECT_EQ (flanger.getVoiceCount(), 0);
    flanger.setParameter (5, 25.0f);
    auto buffer = makeNoise (2, 512, 11u);
    flanger.process (buffer);
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (1, i))) << "seed 11";
}

TEST (FlangerTest, SingleVoiceModeMixesTheFixedDelayBackIn)
{
    Flanger flanger;
    flanger.prepare (48000.0, 2048);
    flanger.setMultiVoice (false);
    juce::AudioBuffer<float> buffer (2, 2048);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    flanger.process (buffer);
    // With no modulation value the echo comes back after the 48-sample minimum, at 0.7 x depth.
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f);
    EXPECT_NEAR (buffer.getSample (0, 48), 0.35f, 1e-6f);
    // The echo goes back into the delay, so the second pass is scaled twice: 0.35 x 0.35 = 0.1225.
    EXPECT_NEAR (buffer.getSample (0, 96), 0.35f * 0.35f, 1e-6f);
    EXPECT_EQ (buffer.getSample (0, 47), 0.0f);
}
