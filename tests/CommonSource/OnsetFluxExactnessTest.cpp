// The onset detector's whitened flux, worked out four bins at a time, against the one-bin-at-a-time
// form written out here: bit for bit on a real drum loop, on loud and on silent stretches, and
// after a hop that is not a number, with and without a share.
#include "AudioTestLibraries.h"
#include "TestEnvironment.h"

#include <CommonSource/Audio/HopAnalysis.h>
#include <CommonSource/Audio/TessivOnsetDetector.h>
#include <corpusmaker/analysis/FftMagnitude.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace sonaplex::audio;

namespace
{
constexpr int hop = 256;

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}

/** The flux of each hop, one bin at a time in bin order. */
class ReferenceFlux
{
public:
    ReferenceFlux()
    {
        analyser.init (2 * hop);
    }

    float next (const float* samples)
    {
        std::memmove (frame.data(), frame.data() + hop, hop * sizeof (float));
        std::memcpy (frame.data() + hop, samples, hop * sizeof (float));
        analyser.compute (frame.data());
        const auto& magnitudes = analyser.getMagnitudes();
        constexpr size_t bins = hop + 1;
        std::vector<float> spectrum (magnitudes.begin(), magnitudes.begin() + bins);
        for (size_t i = 0; i < bins; ++i)
        {
            auto m = std::abs (spectrum[i]);
            if (peaks[i] > m)
                m = m + (peaks[i] - m) * 0.1f;
            peaks[i] = m;
            spectrum[i] = spectrum[i] / std::max (m, 0.1f);
        }
        double logSum = 0.0;
        double product = 1.0 + static_cast<double> (std::abs (spectrum[0]) / 0.01f);
        int inProduct = 1;
        for (size_t i = 1; i < bins; ++i)
        {
            product *= 1.0 + static_cast<double> (std::abs (spectrum[i]) / (std::abs (spectrum[i - 1]) + 0.01f));
            if (++inProduct == 8)
            {
                logSum += std::log (product);
                product = 1.0;
                inProduct = 0;
            }
        }
        return static_cast<float> (logSum + std::log (product)) * (1.92f / static_cast<float> (2 * hop));
    }

private:
    corpusmaker::FftMagnitude analyser;
    std::vector<float> frame = std::vector<float> (2 * hop, 0.0f);
    std::vector<float> peaks = std::vector<float> (2 * hop, 0.0f);
};
} // namespace

TEST (OnsetFluxExactness, FluxEqualsTheBinByBinFormThroughLoudSilentAndBrokenHops)
{
    double sourceRate = 0.0;
    const auto buffer = sonaplex::audio::test::readAudio (sonaplex::test::sonicPiSample ("loop_amen"), sourceRate);
    ASSERT_GT (buffer.getNumSamples(), hop * 100);
    std::vector<float> input (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() / hop * hop);
    // A stretch pushed far past full scale, a silent one, then one hop that is not a number.
    for (size_t i = 40 * hop; i < 50 * hop; ++i)
        input[i] *= 1000.0f;
    std::fill (input.begin() + 60 * hop, input.begin() + 75 * hop, 0.0f);
    input[input.size() - 3 * hop + 17] = std::numeric_limits<float>::quiet_NaN();

    SharedHopAnalysis share;
    share.prepare (2 * hop);
    TessivOnsetDetector alone, lender, borrower;
    for (auto* detector : {&alone, &lender, &borrower})
        detector->prepare (sourceRate, hop);
    lender.setSharedHopAnalysis (&share);
    borrower.setSharedHopAnalysis (&share);
    ReferenceFlux reference;

    bool sawBrokenFlux = false;
    for (size_t start = 0; start < input.size(); start += hop)
    {
        const auto expected = reference.next (input.data() + start);
        sawBrokenFlux = sawBrokenFlux || std::isnan (expected);
        for (auto* detector : {&alone, &lender, &borrower})
        {
            detector->processHop (input.data() + start, hop);
            ASSERT_TRUE (sameBits (detector->getLastFlux(), expected)) << "hop " << start / hop << ": " << detector->getLastFlux() << " against " << expected;
        }
        ASSERT_EQ (alone.isOnset(), lender.isOnset());
        ASSERT_EQ (alone.isOnset(), borrower.isOnset());
    }
    EXPECT_TRUE (sawBrokenFlux);
    EXPECT_GT (share.getNumShared(), 0);
}
