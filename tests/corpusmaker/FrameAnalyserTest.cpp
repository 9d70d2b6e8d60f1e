/*
 * Checks the per-frame features of the analyser against values worked out apart from it: a naive
 * DFT for tones, noise, silence and a click, plus exact figures for simple tones, mel edges and
 * filter coefficients. A test makes an analyser with a hop, a frame length and a rate, pushes one
 * hop of samples through a pointer and then reads the features. With a hop of 512 one push fills
 * the frame; with 256 it fills the newer half, and the older half keeps what came before.
 */
#include "TestAudio.h"

#include <corpusmaker/analysis/FrameAnalyser.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using corpusmaker::FrameAnalyser;

namespace
{
// 512 samples give 257 bins, from 0 to half the rate, spaced 86.13 Hz apart at 44.1 kHz.
constexpr int frameSize = 512;

// Features of one frame from a naive double-precision DFT, written without the analyser's code.
struct ReferenceFeatures
{
    std::vector<double> magnitudes;
    double rms = 0, peak = 0, centroid = 0, flatness = 0, hfc = 0;
    std::vector<double> mel;
};

// Each band spans three neighbouring edges, so seven edges give five bands. The edges must rise
// strictly, as the weights divide by the distance between neighbours.
ReferenceFeatures referenceFeatures (const std::vector<float>& frame, int rate, const std::vector<int>& edges)
{
    ReferenceFeatures f;
    const auto n = static_cast<int> (frame.size());
    const auto bins = n / 2 + 1;
    for (int k = 0; k < bins; ++k)
    {
        std::complex<double> sum;
        for (int t = 0; t < n; ++t)
            sum += static_cast<double> (frame[static_cast<size_t> (t)]) * std::polar (1.0, -2.0 * M_PI * k * t / n);
        // Left unscaled: a full-scale sine centred on a bin reaches n / 2, which is 256 here.
        f.magnitudes.push_back (std::abs (sum));
    }

    double energy = 0;
    for (const auto x : frame)
    {
        energy += static_cast<double> (x) * x;
        f.peak = std::max (f.peak, std::abs (static_cast<double> (x)));
    }
    f.rms = std::sqrt (energy / n);

    double weighted = 0, total = 0, logSum = 0, linearSum = 0;
    for (int k = 0; k < bins; ++k)
    {
        const auto m = f.magnitudes[static_cast<size_t> (k)];
        // Bin k stands for k x rate / n Hz: bin 20 at 44.1 kHz is 1722.66 Hz.
        weighted += rate / static_cast<double> (n) * k * m;
        total += m;
        // Flatness is the geometric mean over the arithmetic mean of 1 + m. The 1 keeps the
        // logarithm finite at zero magnitude and makes silence come out as 1.
        logSum += std::log (1 + m);
        linearSum += 1 + m;
        f.hfc += k * m;
    }
    f.centroid = total == 0 ? 0 : weighted / total;
    f.flatness = std::exp (logSum / bins) / (linearSum / bins);

    for (size_t b = 0; b + 2 < edges.size(); ++b)
    {
        const auto l = edges[b], c = edges[b + 1], r = edges[b + 2];
        double energyInBand = 0;
        for (int k = l; k <= r && k < bins; ++k)
        {
            // A triangle that is 0 at both outer edges and 1 at the centre: for edges 0, 6, 18 the
            // weight is 0.5 at bin 3, 1 at bin 6 and 0.5 at bin 12.
            const auto weight = k <= c ? double (k - l) / (c - l) : double (r - k) / (r - c);
            energyInBand += f.magnitudes[static_cast<size_t> (k)] * f.magnitudes[static_cast<size_t> (k)] * weight;
        }
        f.mel.push_back (energyInBand);
    }
    return f;
}

struct FrameCase
{
    const char* name;
    std::vector<float> frame;
};

// The first tone has exactly 20 periods in the frame and so falls on bin 20 at either rate. The 1
// kHz and 8 kHz tones fall between bins and spread over many.
std::vector<FrameCase> frameCases (int rate)
{
    std::vector<float> click (frameSize, 0.0f);
    click[100] = 1.0f;
    return {
        {"bin-centred sine", corpusmaker::test::sine (frameSize, 20.0 * rate / frameSize, rate, 0.9f)},
        {"1 kHz sine", corpusmaker::test::sine (frameSize, 1000.0, rate, 0.5f)},
        {"8 kHz sine", corpusmaker::test::sine (frameSize, 8000.0, rate, 0.25f)},
        {"noise seed 1234", corpusmaker::test::noise (frameSize, 1234)},
        {"silence", std::vector<float> (frameSize, 0.0f)},
        {"click", click},
    };
}

// The tolerance is relative above 1 and absolute below: 1e-4 allows 1.1 around 11025 but 1e-4
// around 0. A relative tolerance of 0 demands equality.
void expectNear (double actual, double expected, double relative, const char* what, const char* caseName)
{
    EXPECT_NEAR (actual, expected, relative * std::max (1.0, std::abs (expected))) << what << " of " << caseName;
}
} // namespace

TEST (FrameAnalyserTest, FeaturesMatchANaiveDoublePrecisionDft)
{
    for (const int rate : {44100, 48000})
    {
        // Written out rather than asked of the analyser, so that wrong edges there show up as
        // wrong band energies.
        const std::vector<int> edges = rate == 44100 ? std::vector<int>{0, 6, 18, 38, 75, 140, 256}
                                                     : std::vector<int>{0, 6, 17, 37, 73, 138, 256};
        for (const auto& c : frameCases (rate))
        {
            FrameAnalyser analyser (frameSize, frameSize, rate);
            analyser.pushSamples (c.frame.data());
            const auto expected = referenceFeatures (c.frame, rate, edges);

            const auto& magnitudes = analyser.getSpectrum().getMagnitudes();
            // Stops the test before the loop could index past either list.
            ASSERT_EQ (magnitudes.size(), 257u);
            for (size_t k = 0; k < magnitudes.size(); ++k)
                ASSERT_NEAR (magnitudes[k], expected.magnitudes[k], 1e-3) << "bin " << k << " of " << c.name;

            expectNear (analyser.rms(), expected.rms, 1e-6, "rms", c.name);
            expectNear (analyser.peak(), expected.peak, 0, "peak", c.name);
            expectNear (analyser.spectralCentroid(), expected.centroid, 1e-4, "centroid", c.name);
            expectNear (analyser.spectralFlatness(), expected.flatness, 1e-5, "flatness", c.name);
            expectNear (analyser.highFrequencyContent(), expected.hfc, 1e-4, "high-frequency content", c.name);

            const auto mel = analyser.melBandEnergies();
            ASSERT_EQ (mel.size(), 5u);
            for (size_t b = 0; b < mel.size(); ++b)
                expectNear (mel[b], expected.mel[b], 1e-4, "mel band", c.name);
        }
    }
}

TEST (FrameAnalyserTest, SilenceGivesZeroFeaturesAndFlatnessOne)
{
    FrameAnalyser analyser (256, frameSize, 44100);
    const std::vector<float> zeros (256, 0.0f);
    // One half-frame push is enough, since the older half of a new frame is zero already.
    analyser.pushSamples (zeros.data());
    EXPECT_EQ (analyser.rms(), 0.0f);
    EXPECT_EQ (analyser.peak(), 0.0f);
    EXPECT_EQ (analyser.spectralCentroid(), 0.0f);
    EXPECT_EQ (analyser.spectralFlatness(), 1.0f);
    EXPECT_EQ (analyser.highFrequencyContent(), 0.0f);
    for (const auto e : analyser.melBandEnergies())
        EXPECT_EQ (e, 0.0f);
}

TEST (FrameAnalyserTest, FullScaleSineOnABinPeaksAtHalfTheFrameSize)
{
    FrameAnalyser analyser (frameSize, frameSize, 44100);
    // 32 x 44100 / 512 = 2756.25 Hz, exactly 32 periods in the frame, so no energy leaks into
    // other bins and the centroid is the tone itself.
    const auto tone = corpusmaker::test::sine (frameSize, 32.0 * 44100 / frameSize, 44100, 1.0f);
    analyser.pushSamples (tone.data());
    EXPECT_NEAR (analyser.getSpectrum().getMagnitudes()[32], frameSize / 2.0, 0.01);
    EXPECT_NEAR (analyser.spectralCentroid(), 32.0 * 44100 / frameSize, 1.0);
}

TEST (FrameAnalyserTest, HopMovesTheFrameOnAndAFullHopReplacesIt)
{
    FrameAnalyser overlapping (256, frameSize, 44100);
    std::vector<float> first (256), second (256);
    for (int i = 0; i < 256; ++i)
    {
        // The values encode position and push: 1 to 256 for the first, -1 to -256 for the second.
        first[static_cast<size_t> (i)] = static_cast<float> (i + 1);
        second[static_cast<size_t> (i)] = static_cast<float> (-i - 1);
    }
    overlapping.pushSamples (first.data());
    // A reference, not a copy: the checks after the second push read the moved frame through it.
    const auto& frame = overlapping.getFrame();
    EXPECT_EQ (frame[0], 0.0f);
    EXPECT_EQ (frame[256], 1.0f);
    overlapping.pushSamples (second.data());
    EXPECT_EQ (frame[0], 1.0f);
    EXPECT_EQ (frame[255], 256.0f);
    EXPECT_EQ (frame[256], -1.0f);
    EXPECT_EQ (frame[511], -256.0f);

    FrameAnalyser whole (frameSize, frameSize, 44100);
    const auto a = corpusmaker::test::noise (frameSize, 7);
    const auto b = corpusmaker::test::noise (frameSize, 8);
    whole.pushSamples (a.data());
    whole.pushSamples (b.data());
    EXPECT_EQ (whole.getFrame(), b);
}

TEST (FrameAnalyserTest, RmsIsCachedUntilTheNextPush)
{
    FrameAnalyser analyser (256, frameSize, 44100);
    const auto loud = corpusmaker::test::noise (256, 3, 0.8f);
    analyser.pushSamples (loud.data());
    const auto first = analyser.rms();
    EXPECT_EQ (analyser.rms(), first);
    const std::vector<float> quiet (256, 0.0f);
    analyser.pushSamples (quiet.data());
    // The second quiet push is needed: after one, the loud samples still fill the older half of
    // the frame.
    analyser.pushSamples (quiet.data());
    EXPECT_EQ (analyser.rms(), 0.0f);
}

TEST (FrameAnalyserTest, MelEdgeBinsFollowTheMelScale)
{
    struct Case
    {
        int rate;
        std::vector<int> edgesBelowTop;
    };
    // On the usual scale, 2595 log10 (1 + f / 700), 22050 Hz is about 3923 mel; a sixth of that is
    // 550 Hz, or bin 6.4, hence the 6.
    const Case cases[] = {
        {44100, {0, 6, 18, 38, 75, 140}},
        {48000, {0, 6, 17, 37, 73, 138}},
        {192000, {0, 2, 7, 20, 48, 112}},
    };
    for (const auto& c : cases)
    {
        FrameAnalyser analyser (256, frameSize, c.rate);
        auto edges = analyser.getMelBank().getEdgeBins();
        ASSERT_EQ (edges.size(), 7u) << c.rate;
        // The top edge may be one bin off, so it is checked apart and removed before the exact
        // comparison.
        EXPECT_NEAR (edges.back(), 256, 1) << c.rate;
        edges.pop_back();
        EXPECT_EQ (edges, c.edgesBelowTop) << c.rate;
    }
}

TEST (FrameAnalyserTest, ZeroMelBandsGiveNoEnergies)
{
    FrameAnalyser analyser (frameSize, frameSize, 48000);
    analyser.setMelBands (0);
    const auto tone = corpusmaker::test::sine (frameSize, 440, 48000);
    analyser.pushSamples (tone.data());
    EXPECT_TRUE (analyser.melBandEnergies().empty());
}

TEST (FrameAnalyserTest, SmoothingFilterIsAUnityGainButterworth)
{
    FrameAnalyser analyser (256, frameSize, 44100);
    const auto& filter = analyser.getSmoothing();
    // Cut-off 0.5 - 0.5 x 0.9 of the rate; the coefficients of the bilinear design, recomputed in double.
    const double k = std::tan (M_PI * static_cast<double> (0.5f - 0.5f * 0.9f));
    // With k = tan (0.05 pi), about 0.158, the norm is about 1.249 and b0 about 0.0201.
    const double norm = 1 + std::sqrt (2.0) * k + k * k;
    EXPECT_NEAR (filter.getB0(), k * k / norm, 1e-6);
    EXPECT_NEAR (filter.getB1(), 2 * k * k / norm, 1e-6);
    EXPECT_NEAR (filter.getA1(), 2 * (k * k - 1) / norm, 1e-6);
    EXPECT_NEAR (filter.getA2(), (1 - std::sqrt (2.0) * k + k * k) / norm, 1e-6);

    // Processing changes the filter's state, so a copy is run. Its answer to a constant 1 must
    // settle at 1, which is what unity gain means.
    corpusmaker::ButterworthLowPass copy = filter;
    float y = 0;
    for (int i = 0; i < 4000; ++i)
        y = copy.process (1.0f);
    EXPECT_NEAR (y, 1.0f, 1e-4);
}
