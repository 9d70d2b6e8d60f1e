/*
 * Sets up a compressor, passes it blocks of known audio and compares the samples and readouts with
 * values worked out by formula. Parameters go in by index or by name: 0 is the threshold in dB, 1
 * the ratio, 2 and 3 attack and release in milliseconds, 4 the knee in dB, 5 the post gain in dB
 * and 6 the mix in percent. The input is a constant level, silence, a sine or seeded noise, and
 * each test builds its own compressor, so no state passes from one test to another.
 */
#include <vantric/Compressor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{

juce::AudioBuffer<float> constant (int channels, int numSamples, float value)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, numSamples);
    return buffer;
}

// A seed repeats the same noise on one standard library, but the distribution may give other
// values on another, so tests should not depend on particular samples.
juce::AudioBuffer<float> noise (int channels, int numSamples, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, distribution (generator));
    return buffer;
}

// Compares bytes rather than values, so 0.0 and -0.0 count as different. The sizes are taken from
// a alone: b needs at least as many channels and samples.
bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * static_cast<size_t> (a.getNumSamples())) != 0)
            return false;
    return true;
}

TEST (CompressorTest, NewCompressorHasItsDefaults)
{
    vantric::Compressor compressor;
    EXPECT_FLOAT_EQ (compressor.getRatio(), 2.0f);
    EXPECT_FLOAT_EQ (compressor.getThresholdDb(), 0.0f);
    EXPECT_FLOAT_EQ (compressor.getKneeDb(), 0.0f);
    EXPECT_FLOAT_EQ (compressor.getAttackSeconds(), 0.0001f);
    EXPECT_FLOAT_EQ (compressor.getReleaseSeconds(), 0.001f);
    EXPECT_FLOAT_EQ (compressor.getMix(), 1.0f);
    EXPECT_FLOAT_EQ (compressor.getPostGain(), 1.0f);
    EXPECT_FALSE (compressor.isAutoGainOn());
    EXPECT_FALSE (compressor.isLimiterOn());
    EXPECT_TRUE (compressor.isOn());
    EXPECT_EQ (compressor.effectKind, 2);
    EXPECT_TRUE (compressor.initialised);
    EXPECT_FLOAT_EQ (compressor.getLimiter().getThresholdDb(), -0.3f);
}

// One point on the static gain curve. The reduction is zero or negative, as the gain in dB that
// the compressor should apply.
struct CurveCase
{
    float thresholdDb, ratio, kneeDb, levelDb, expectedReductionDb;
};

class CompressorCurveTest : public testing::TestWithParam<CurveCase>
{
};

// A constant level shorter than the RMS window reads back exactly, so the readout is the curve itself.
TEST_P (CompressorCurveTest, SteadyLevelGivesTheCurvesReduction)
{
    const auto& c = GetParam();
    vantric::Compressor compressor;
    compressor.prepare (48000.0, 1024);
    compressor.setParameter (0, c.thresholdDb);
    compressor.setParameter (1, c.ratio);
    compressor.setParameter (4, c.kneeDb);

    // Level to linear amplitude: 0 dB gives 1.0 and -10 dB about 0.316.
    const float amplitude = std::pow (10.0f, c.levelDb / 20.0f);
    auto buffer = constant (1, 1024, amplitude);
    compressor.process (buffer);

    const double readout = compressor.getReadout();
    EXPECT_NEAR (readout, c.expectedReductionDb, 2.0e-3);
    // Only the last sample is compared, since the gain needs time to settle: the default attack of
    // 0.0001 s is about 5 samples at 48 kHz. The tolerance scales with the amplitude so that quiet
    // cases are not passed too easily.
    EXPECT_NEAR (buffer.getSample (0, 1023), amplitude * std::pow (10.0f, c.expectedReductionDb / 20.0f), 1.0e-4f * amplitude);
}

// Above the knee the reduction is (threshold - level) x (1 - 1/ratio): -12 x 0.75 = -9. Inside it,
// with e = 0.75, K = 6.5 and the lower edge at -3.25 dB, a level of 0 gives 0.75 x 3.25^2 / 13 =
// 0.609375. At 3.25 dB, the top edge, both formulas give 2.4375. In the last case -80 dB counts as
// -60, which is 10 dB over the threshold, so 10 x 0.75 = 7.5.
INSTANTIATE_TEST_SUITE_P (Curve, CompressorCurveTest, testing::Values (CurveCase{-12.0f, 4.0f, 0.0f, 0.0f, -9.0f}, // hard knee: 12 dB over at 4:1
                                                                       CurveCase{-6.0f, 2.0f, 0.0f, 0.0f, -3.0f},
                                                                       CurveCase{-6.0f, 2.0f, 0.0f, -10.0f, 0.0f},     // below threshold
                                                                       CurveCase{0.0f, 4.0f, 6.5f, 0.0f, -0.609375f},  // inside the knee: -e (L - lower)^2 / 2K
                                                                       CurveCase{0.0f, 4.0f, 6.5f, 3.25f, -2.4375f},   // at the knee's top: hard formula
                                                                       CurveCase{-70.0f, 4.0f, 0.0f, -80.0f, -7.5f})); // levels below -60 dB count as -60

TEST (CompressorTest, SwitchedOffLeavesTheBufferBitIdentical)
{
    vantric::Compressor compressor;
    compressor.prepare (48000.0, 512);
    // A threshold this low would change the noise plainly if the compressor ran, so an unchanged
    // buffer shows that the switch works.
    compressor.setParameter (0, -40.0f);
    compressor.setParameter ("ON_OFF", false);

    const auto dry = noise (2, 512, 11);
    auto wet = dry;
    compressor.process (wet);
    EXPECT_TRUE (bitIdentical (dry, wet));
}

TEST (CompressorTest, MixZeroIsBitIdenticalToTheDrySignalEvenWithTheLimiter)
{
    vantric::Compressor compressor;
    compressor.prepare (48000.0, 512);
    compressor.setParameter (0, -30.0f);
    compressor.setParameter (1, 10.0f);
    // Post gain and limiter are both set so that either would alter the output if it reached the
    // dry signal. The comparison is by bits, so even a rounding error in the blend fails.
    compressor.setParameter (5, 12.0f);
    compressor.setParameter (6, 0.0f);
    compressor.setParameter ("LIMITER", true);

    const unsigned seed = 1234;
    const auto dry = noise (2, 512, seed);
    auto wet = dry;
    compressor.process (wet);
    EXPECT_TRUE (bitIdentical (dry, wet)) << "seed " << seed;
}

TEST (CompressorTest, IndexedParametersUseTheirUnits)
{
    vantric::Compressor compressor;
    compressor.setParameter (6, 50.0f);
    compressor.setParameter (5, 6.0f);
    compressor.setParameter (2, 10.0f);
    compressor.setParameter (3, 250.0f);
    // An index outside those used for settings; the values read back below must be the ones set
    // before it.
    compressor.setParameter (42, -3.0f);

    EXPECT_FLOAT_EQ (compressor.getMix(), 0.5f);
    // 6 dB is 10^(6/20) = 10^0.3, about 1.995.
    EXPECT_FLOAT_EQ (compressor.getPostGain(), std::pow (10.0f, 0.3f));
    EXPECT_FLOAT_EQ (compressor.getAttackSeconds(), 0.01f);
    EXPECT_FLOAT_EQ (compressor.getReleaseSeconds(), 0.25f);
}

TEST (CompressorTest, SwitchNamesAreCaseSensitiveContainsTests)
{
    // The name and value go in; the three other flags are the expected state afterwards. The cases
    // fix that the auto gain and limiter names match anywhere inside a longer name, in all
    // capitals or all lower case, and that auto gain wins when both occur. The on switch differs:
    // "On_Off" and "ON_OFF" work, while "on_off" is ignored and leaves the compressor on.
    struct Case
    {
        const char* name;
        bool value, autoGain, limiter, on;
    };

    // From the defaults: auto gain off, limiter off, on.
    const Case cases[] = {
        {"COMP_AUTO_GAIN_X", true, true, false, true},
        {"auto_gain", true, true, false, true},
        {"Auto_Gain", true, false, false, true},
        {"limiter", true, false, true, true},
        {"INNER_LIMITER", true, false, true, true},
        {"AUTO_GAIN_LIMITER", true, true, false, true},
        {"On_Off", false, false, false, false},
        {"ON_OFF", false, false, false, false},
        {"on_off", false, false, false, true},
    };

    for (const auto& c : cases)
    {
        // A new compressor for each case, so that a switch set by one name cannot hide a failure
        // in the next.
        vantric::Compressor compressor;
        compressor.setParameter (juce::String (c.name), juce::var (c.value));
        EXPECT_EQ (compressor.isAutoGainOn(), c.autoGain) << c.name;
        EXPECT_EQ (compressor.isLimiterOn(), c.limiter) << c.name;
        EXPECT_EQ (compressor.isOn(), c.on) << c.name;
    }
}

TEST (CompressorTest, ReadoutAfterSilenceIsZeroAsADouble)
{
    vantric::Compressor compressor;
    compressor.prepare (48000.0, 256);
    auto silence = constant (2, 256, 0.0f);
    compressor.process (silence);

    const auto readout = compressor.getReadout();
    // The type is checked as well as the value, since an integer zero would convert to 0.0 and
    // pass the second check.
    EXPECT_TRUE (readout.isDouble());
    EXPECT_EQ (static_cast<double> (readout), 0.0);
}

TEST (CompressorTest, AutoGainMakesUpAShareOfTheThreshold)
{
    vantric::Compressor compressor;
    compressor.prepare (48000.0, 4096);
    compressor.setParameter ("AUTO_GAIN", true);
    compressor.setParameter (0, -20.0f);
    compressor.setParameter (1, 2.0f);

    // The threshold glides for 0.1 s; afterwards the make-up is -(1 - 1/ratio) x 0.35 x threshold dB.
    auto silence = constant (1, 8192, 0.0f);
    // 8192 samples are about 0.17 s, enough for the whole glide. Worked out, -(1 - 1/2) x 0.35 x
    // -20 = 3.5 dB.
    compressor.process (silence);
    EXPECT_NEAR (20.0f * std::log10 (compressor.getMakeUpGain()), 3.5f, 1.0e-3f);
}

TEST (CompressorTest, MakeUpSmootherAndThresholdGlideRunOnAcrossChannels)
{
    vantric::Compressor stereo, mono;
    for (auto* compressor : {&stereo, &mono})
    {
        compressor->prepare (48000.0, 4096);
        compressor->setParameter ("AUTO_GAIN", true);
        compressor->setParameter (0, -20.0f);
    }

    // One glide for all channels: a stereo block of n moves it as far as a mono block of 2n.
    auto stereoSilence = constant (2, 1000, 0.0f);
    // 2000 steps end well inside the glide of 0.1 s, which is 4800 samples, so the two gains are
    // compared while still moving. After the glide they would agree however the channels were
    // counted.
    auto monoSilence = constant (1, 2000, 0.0f);
    stereo.process (stereoSilence);
    mono.process (monoSilence);
    EXPECT_EQ (stereo.getMakeUpGain(), mono.getMakeUpGain());
    // Rules out that both are equal only because neither gain left 0 dB.
    EXPECT_GT (20.0f * std::log10 (stereo.getMakeUpGain()), 1.0f);
}

TEST (CompressorTest, InnerLimiterHoldsTheCeilingAfterPostGain)
{
    vantric::Compressor compressor;
    compressor.prepare (48000.0, 4800);
    // A ratio of 1 reduces nothing, which leaves post gain and limiter to shape the result: a peak
    // of 0.5 raised by 12 dB is about 1.99, far over the ceiling of -0.3 dB, about 0.966.
    compressor.setParameter (1, 1.0f);
    compressor.setParameter (5, 12.0f);
    compressor.setParameter ("limiter", true);

    juce::AudioBuffer<float> sine (2, 4800);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4800; ++i)
            sine.setSample (c, i, 0.5f * std::sin (0.07f * static_cast<float> (i)));

    compressor.process (sine);
    EXPECT_LE (sine.getMagnitude (0, 4800), std::pow (10.0f, -0.3f / 20.0f) + 1.0e-5f);
    // The lower bound shows that the signal was held at the ceiling, not simply turned down.
    EXPECT_GT (sine.getMagnitude (0, 4800), 0.9f);
}

TEST (CompressorTest, ChannelsBeyondTheStereoPairPassUnchanged)
{
    vantric::Compressor compressor;
    compressor.prepare (48000.0, 512);
    compressor.setParameter (0, -30.0f);
    compressor.setParameter (1, 8.0f);

    const auto dry = noise (4, 512, 77);
    auto wet = dry;
    compressor.process (wet);

    // Shows first that the compressor did work on this block; without it, unchanged channels 2 and
    // 3 would prove nothing.
    EXPECT_LT (wet.getRMSLevel (0, 0, 512), dry.getRMSLevel (0, 0, 512) * 0.5f);
    for (int c = 2; c < 4; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (wet.getSample (c, i), dry.getSample (c, i));
}

} // namespace
