/*
 * Reduces a window of sample pairs to three short lists of non-negative values and blends them
 * from frame to frame. The window is split into an input and an output sequence; both are thinned
 * and rectified into levels, and the full output also goes through the analyser for the spectrum.
 * compute replaces the new sets and smooth folds them into the stored ones, so each frame needs
 * them in that order.
 */
#include "PointSets.h"

#include <algorithm>
#include <cmath>

PointSets::PointSets()
    : inputs ((size_t) SampleRing::windowSize)
    , outputs ((size_t) SampleRing::windowSize)
{
    // Reserving the final sizes here keeps the later push_back and assign calls from allocating
    // inside noexcept functions.
    newSets[0].reserve ((size_t) inputPoints);
    newSets[1].reserve ((size_t) outputPoints);
    newSets[2].reserve ((size_t) spectrumPoints);

    for (size_t i = 0; i < newSets.size(); ++i)
        smoothedSets[i].reserve (newSets[i].capacity());
}

void PointSets::compute (const SampleRing& ring) noexcept
{
    ring.copyNewest (recentPairs);
    compute (recentPairs);
}

void PointSets::compute (const std::array<SamplePair, SampleRing::windowSize>& pairs) noexcept
{
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        inputs[i] = pairs[i].input;
        outputs[i] = pairs[i].output;
    }

    decimate (inputs, inputPoints, newSets[0]);
    decimate (outputs, outputPoints, newSets[1]);

    // Samples are signed, so the level is the magnitude: an input of -0.5 becomes 5, the same
    // output value 25.
    for (auto& v : newSets[0])
        v = std::abs (v) * inputScale;

    for (auto& v : newSets[1])
        v = std::abs (v) * outputScale;

    computeSpectrumSet();
}

void PointSets::computeSpectrumSet() noexcept
{
    // The newest-first output fills the analyser's hop as it stands; a spectrum's magnitudes
    // do not care which way the samples run.
    analyser.pushSamples (outputs.data());
    const auto& magnitudes = analyser.getSpectrum().getMagnitudes();
    const auto half = ((int) magnitudes.size() - 1) / 2;

    auto& set = newSets[2];
    set.clear();

    // Each point joins two neighbouring magnitudes and grows with the root of k: 3 and 4 at k =
    // 100 give 5 * 10 * 0.1 = 5. At k = 0 the factor is 0, and the seam step below replaces that
    // point.
    for (int k = 0; k < half; k += 2)
    {
        const auto pairMagnitude = std::sqrt (magnitudes[(size_t) k] * magnitudes[(size_t) k]
                                              + magnitudes[(size_t) k + 1] * magnitudes[(size_t) k + 1]);
        set.push_back (std::min (pairMagnitude * std::sqrt ((float) k) * 0.1f, spectrumLimit));
    }

    // The ring closes without a seam.
    if (!set.empty())
        set.front() = set.back();
}

void PointSets::smooth() noexcept
{
    // The first call must follow a compute: it fixes the stored sizes, and sets copied while empty
    // would stay empty, as the blend covers only the shorter length.
    if (!hasSmoothed)
    {
        for (size_t i = 0; i < newSets.size(); ++i)
            smoothedSets[i].assign (newSets[i].begin(), newSets[i].end());

        hasSmoothed = true;
        return;
    }

    for (size_t s = 0; s < newSets.size(); ++s)
    {
        auto& stored = smoothedSets[s];
        const auto& fresh = newSets[s];
        const auto n = std::min (stored.size(), fresh.size());

        // A stored 10 followed by zeros falls to 7, then 4.9.
        for (size_t i = 0; i < n; ++i)
            stored[i] = fresh[i] * newWeight + stored[i] * keptWeight;
    }
}

void PointSets::decimate (const std::vector<float>& values, int count, std::vector<float>& out) noexcept
{
    out.clear();
    const auto n = (int) values.size();
    const auto kept = std::min (n, count);

    if (kept <= 0)
        return;

    // Picks single values without averaging: 1024 values cut to 120 step by 8.53, taking indices
    // 0, 8, 17, 25. The clamp to n - 1 covers rounding that builds up in the sum.
    const auto step = (float) n / (float) kept;
    auto sum = 0.0f;

    for (int i = 0; i < kept; ++i)
    {
        out.push_back (values[(size_t) std::min ((int) sum, n - 1)]);
        sum += step;
    }
}
