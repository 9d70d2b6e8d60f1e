/*
 * Checks the multi-band equaliser against magnitudes worked out independently in
 * analyticMagnitude. That formula judges both the curve the equaliser reports and the level of the
 * sines it renders; other tests cover limits, zero gain, parameter keys and glides. Gains passed
 * to setBand are linear factors, whereas the gain keys take dB. With smoothing on, new settings
 * reach the filter over the following process calls, so tests of the settled response switch it
 * off first.
 */
#include "FurtherEffectSignals.h"

#include <gtest/gtest.h>
#include <vantric/MultiBandEq.h>

#include <cmath>
#include <complex>
#include <memory>

using vantric::MultiBandEq;
using namespace sonaplex::test;

namespace
{
constexpr double rate = 48000.0;

// |H| of the textbook biquad (the audio-EQ cookbook forms) with A = sqrt(gain factor).
double analyticMagnitude (int type, double f0, double q, double gainFactor, double frequency)
{
    // The peak's gain at f0 is A squared, hence the root: a factor of 4 gives A = 2, and alpha x 2
    // over alpha / 2 is 4 again.
    const double a = std::sqrt (gainFactor);
    const double w0 = 2.0 * juce::MathConstants<double>::pi * f0 / rate;
    const double cosW = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
    double b0, b1, b2, a0, a1, a2;
    if (type == MultiBandEq::lowShelf || type == MultiBandEq::highShelf)
    {
        // Both shelves share one set of formulas, and the sign flips the cosine terms to mirror
        // low and high. At 0 Hz the low shelf comes to A squared and the high shelf to 1.
        const double sign = type == MultiBandEq::lowShelf ? 1.0 : -1.0;
        const double root = 2.0 * std::sqrt (a) * alpha;
        b0 = a * ((a + 1) - sign * (a - 1) * cosW + root);
        b1 = sign * 2 * a * ((a - 1) - sign * (a + 1) * cosW);
        b2 = a * ((a + 1) - sign * (a - 1) * cosW - root);
        a0 = (a + 1) + sign * (a - 1) * cosW + root;
        a1 = -sign * 2 * ((a - 1) + sign * (a + 1) * cosW);
        a2 = (a + 1) + sign * (a - 1) * cosW - root;
    }
    else
    {
        b0 = 1 + alpha * a;
        b1 = -2 * cosW;
        b2 = 1 - alpha * a;
        a0 = 1 + alpha / a;
        a1 = -2 * cosW;
        a2 = 1 - alpha / a;
    }
    // z1 stands for a delay of one sample at the given frequency. The coefficients needn't be
    // divided by a0 first, because the quotient below already accounts for it.
    const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency / rate);
    return std::abs ((b0 + b1 * z1 + b2 * z1 * z1) / (a0 + a1 * z1 + a2 * z1 * z1));
}

std::unique_ptr<MultiBandEq> makeSingleBand (int type, float frequency, float gain, float q)
{
    auto eq = std::make_unique<MultiBandEq> (2, 1);
    eq->prepare (rate, 4096);
    // Smoothing goes off before the band is set, so the new values apply at once and the
    // magnitudes can be read without processing.
    eq->setSmoothing (false);
    eq->setBandType (type, 0);
    eq->setBand (frequency, gain, q, 0);
    return eq;
}
} // namespace

TEST (MultiBandEqTest, BandMagnitudeMatchesTheAnalyticBiquad)
{
    const struct
    {
        int type;
        float frequency, gain, q;
    } bands[] = {
        {MultiBandEq::peak, 1000.0f, 4.0f, 1.0f},
        {MultiBandEq::peak, 250.0f, 0.25f, 4.0f},
        {MultiBandEq::lowShelf, 200.0f, 2.0f, 0.707f},
        {MultiBandEq::highShelf, 6000.0f, 0.5f, 0.9f},
    };
    for (const auto& band : bands)
    {
        const auto eq = makeSingleBand (band.type, band.frequency, band.gain, band.q);
        ASSERT_NE (eq, nullptr);
        for (const float frequency : {30.0f, 100.0f, 250.0f, 1000.0f, 3000.0f, 6000.0f, 15000.0f})
        {
            const double expected = analyticMagnitude (band.type, band.frequency, band.q, band.gain, frequency);
            EXPECT_NEAR (decibels (eq->getBandMagnitude (0, frequency)), decibels (expected), 0.01)
                << "type " << band.type << " at " << frequency << " Hz";
            EXPECT_NEAR (eq->getMagnitude (frequency), eq->getBandMagnitude (0, frequency), 1e-12);
        }
    }
}

TEST (MultiBandEqTest, RenderedSinesFollowTheAnalyticResponse)
{
    const struct
    {
        int type;
        float frequency, gain, q;
    } bands[] = {
        {MultiBandEq::peak, 1000.0f, 4.0f, 1.0f},
        {MultiBandEq::lowShelf, 200.0f, 0.25f, 0.707f},
        {MultiBandEq::highShelf, 5000.0f, 3.0f, 0.707f},
    };
    for (const auto& band : bands)
        for (const double frequency : {100.0, 700.0, 1000.0, 8000.0})
        {
            auto eq = makeSingleBand (band.type, band.frequency, band.gain, band.q);
            auto buffer = makeSine (2, 24000, frequency, rate, 0.25f);
            eq->process (buffer);
            // The first 12000 samples let the filter settle. The rest hold whole cycles of each
            // test frequency, for example 25 at 100 Hz, so no partial cycle skews the RMS.
            // Dividing by the input's RMS, 0.25 / sqrt(2), leaves the gain.
            const double measured = rmsOf (buffer, 1, 12000, 12000) / (0.25 / std::sqrt (2.0));
            EXPECT_NEAR (decibels (measured), decibels (analyticMagnitude (band.type, band.frequency, band.q, band.gain, frequency)), 0.05)
                << "type " << band.type << " at " << frequency << " Hz";
        }
}

TEST (MultiBandEqTest, ValuesAreClampedToTheirLimits)
{
    MultiBandEq eq (2, 2);
    // Neither prepare nor process runs here, so the limits have to be applied by the time setBand
    // returns.
    eq.setBand (10.0f, 20.0f, 0.0f, 0);
    EXPECT_EQ (eq.getBandFrequency (0), 20.0f);
    EXPECT_EQ (eq.getBandGain (0), 16.0f);
    EXPECT_EQ (eq.getBandQ (0), 0.01f);
    eq.setBand (30000.0f, -1.0f, 500.0f, 1);
    EXPECT_EQ (eq.getBandFrequency (1), 20000.0f);
    EXPECT_EQ (eq.getBandGain (1), 0.0f);
    EXPECT_EQ (eq.getBandQ (1), 100.0f);
}

TEST (MultiBandEqTest, ZeroGainCutsDeeplyInsteadOfBreakingTheFilter)
{
    for (const int type : {MultiBandEq::peak, MultiBandEq::lowShelf, MultiBandEq::highShelf})
    {
        // A gain of 0 makes A zero, and alpha / A in the peak formula would then divide by zero.
        auto eq = makeSingleBand (type, 1000.0f, 0.0f, 1.0f);
        // Each shape is measured where its cut is deep: well below the corner, well above it, or
        // at the centre.
        const float cutAt = type == MultiBandEq::lowShelf ? 50.0f : (type == MultiBandEq::highShelf ? 15000.0f : 1000.0f);
        auto buffer = makeSine (2, 24000, cutAt, rate, 0.5f);
        eq->process (buffer);
        for (int i = 0; i < 24000; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i))) << type;
        EXPECT_LT (decibels (rmsOf (buffer, 0, 12000, 12000) / (0.5 / std::sqrt (2.0))), -40.0) << type;
    }
}

TEST (MultiBandEqTest, UnityPeakIsFlatAndUnknownTypesArePeaks)
{
    auto flat = makeSingleBand (MultiBandEq::peak, 1000.0f, 1.0f, 2.0f);
    auto seven = makeSingleBand (7, 1000.0f, 3.0f, 2.0f);
    auto peak = makeSingleBand (MultiBandEq::peak, 1000.0f, 3.0f, 2.0f);
    for (const float frequency : {20.0f, 500.0f, 1000.0f, 5000.0f, 20000.0f})
    {
        // At a factor of 1, A is 1, so numerator and denominator are equal and the band is flat.
        EXPECT_NEAR (flat->getBandMagnitude (0, frequency), 1.0, 1e-6) << frequency;
        EXPECT_EQ (seven->getBandMagnitude (0, frequency), peak->getBandMagnitude (0, frequency)) << frequency;
    }
}

TEST (MultiBandEqTest, BandKeysMatchTheirWholeBandNumber)
{
    MultiBandEq eq (2, 13);
    eq.setSmoothing (false);
    // Band 12's key begins with band 1's key, so band 1 is watched while band 12 changes.
    const float bandOneGain = eq.getBandGain (1);

    eq.setParameter (juce::String ("EQ_GAIN_BAND_12"), juce::var (6.0));
    EXPECT_NEAR (eq.getBandGain (12), std::pow (10.0f, 6.0f / 20.0f), 1e-6f);
    EXPECT_EQ (eq.getBandGain (1), bandOneGain);

    eq.setParameter (juce::String ("EQ_GAIN_BAND_1"), juce::var (-6.0));
    EXPECT_NEAR (eq.getBandGain (1), std::pow (10.0f, -6.0f / 20.0f), 1e-6f);

    // The key may sit inside a longer name. Frequency and Q are taken as given, without the dB
    // conversion that gains get.
    eq.setParameter (juce::String ("mid/EQ_FREQ_BAND_3/value"), juce::var (1234.0));
    EXPECT_EQ (eq.getBandFrequency (3), 1234.0f);
    eq.setParameter (juce::String ("EQ_Q_BAND_10"), juce::var (3.5));
    EXPECT_EQ (eq.getBandQ (10), 3.5f);
    EXPECT_NE (eq.getBandQ (1), 3.5f);
    eq.setParameter (juce::String ("EQ_FILTER_TYPE_BAND_5"), juce::var (2));
    EXPECT_EQ (eq.getBandType (5), MultiBandEq::highShelf);

    // Unknown bands and names are ignored.
    eq.setParameter (juce::String ("EQ_GAIN_BAND_13"), juce::var (6.0));
    // The 13 bands are numbered 0 to 12, so 13 is the first out of range, and a key without a
    // number names no band.
    eq.setParameter (juce::String ("EQ_GAIN_BAND_"), juce::var (6.0));
    eq.setParameter (juce::String ("eq_gain_band_2"), juce::var (6.0));
    EXPECT_EQ (eq.getBandGain (2), 1.0f);
}

TEST (MultiBandEqTest, EveryBandCompletesItsGlideWhileProcessing)
{
    MultiBandEq eq (2, 4);
    eq.prepare (rate, 512);
    for (int band = 0; band < 4; ++band)
    {
        eq.setBandType (MultiBandEq::peak, band);
        eq.setBand (1000.0f + 1000.0f * band, 2.0f, 1.0f, band);
    }
    // Partway along the glides the curve differs from the target; at the end it matches.
    EXPECT_GT (std::abs (decibels (eq.getBandMagnitude (0, 1000.0f)) - decibels (analyticMagnitude (MultiBandEq::peak, 1000.0, 1.0, 2.0, 1000.0))), 0.5);
    juce::AudioBuffer<float> buffer (2, 512);
    // Glides move on with processed samples, even silent ones; 20 blocks of 512 are 10240 samples,
    // about 213 ms.
    for (int block = 0; block < 20; ++block)
    {
        buffer.clear();
        eq.process (buffer);
    }
    // Each band is read at its own centre, so a glide that advanced for just some of the bands
    // would show here.
    for (int band = 0; band < 4; ++band)
        EXPECT_NEAR (decibels (eq.getBandMagnitude (band, 1000.0f + 1000.0f * band)),
                     decibels (analyticMagnitude (MultiBandEq::peak, 1000.0 + 1000.0 * band, 1.0, 2.0, 1000.0 + 1000.0 * band)),
                     0.01)
            << band;
}
