#include "MelFilterBank.h"

#include <algorithm>
#include <cmath>

namespace corpusmaker
{
MelFilterBank::MelFilterBank()
{
    rebuild();
}

float MelFilterBank::hzToMel (float hz)
{
    return 1127.0f * std::log (1.0f + hz / 700.0f);
}

float MelFilterBank::melToHz (float mel)
{
    return 700.0f * (std::exp (mel / 1127.0f) - 1.0f);
}

void MelFilterBank::rebuild()
{
    const auto count = std::max (0, bands);
    const auto fMax = static_cast<float> (sampleRate) * 0.5f;
    const auto melLow = hzToMel (20.0f);
    const auto melHigh = hzToMel (fMax);
    const auto step = (melHigh - melLow) / static_cast<float> (count + 1);

    edgeBins.assign (static_cast<size_t> (count + 2), 0);
    for (int i = 0; i < count + 2; ++i)
    {
        const auto mel = i == 0 ? melLow : (i == count + 1 ? melHigh : melLow + static_cast<float> (i) * step);
        const auto hz = (std::exp (mel / 1127.0f) - 1.0f) * 700.0f;
        edgeBins[static_cast<size_t> (i)] = static_cast<int> (hz / static_cast<float> (sampleRate) * static_cast<float> (frameSize));
    }

    weights.assign (static_cast<size_t> (count), std::vector<float> (static_cast<size_t> (std::max (0, bins)), 0.0f));
    firstBin.assign (static_cast<size_t> (count), 0);
    lastBin.assign (static_cast<size_t> (count), -1);

    for (int b = 0; b < count; ++b)
    {
        const auto left = edgeBins[static_cast<size_t> (b)];
        const auto centre = edgeBins[static_cast<size_t> (b + 1)];
        const auto right = edgeBins[static_cast<size_t> (b + 2)];
        auto& row = weights[static_cast<size_t> (b)];

        for (int j = std::max (0, left); j <= std::min (right, bins - 1); ++j)
        {
            float w = 0.0f;
            if (j <= centre)
                // A band squeezed onto one bin would divide 0 by 0; its one bin is the triangle's peak.
                w = centre == left ? 1.0f : static_cast<float> (j - left) / static_cast<float> (centre - left);
            else
                w = static_cast<float> (right - j) / static_cast<float> (right - centre);
            row[static_cast<size_t> (j)] = w;
        }

        firstBin[static_cast<size_t> (b)] = std::max (0, left);
        lastBin[static_cast<size_t> (b)] = std::min (right, bins - 1);
    }
}

void MelFilterBank::setFrameSizeAndBands (int newFrameSize, int newBands)
{
    frameSize = newFrameSize;
    bands = newBands;
    bins = newFrameSize / 2 + 1;
    rebuild();
}

void MelFilterBank::setSampleRate (int rate)
{
    sampleRate = rate;
    rebuild();
}

std::vector<float> MelFilterBank::bandEnergies (const std::vector<float>& magnitudes) const
{
    std::vector<float> out;
    bandEnergiesInto (magnitudes.data(), static_cast<int> (magnitudes.size()), out);
    return out;
}

void MelFilterBank::bandEnergiesInto (const float* magnitudes, int numBins, std::vector<float>& out) const
{
    const auto count = weights.size();
    out.resize (count);

    for (size_t b = 0; b < count; ++b)
    {
        // Bins outside the triangle weigh exactly 0, so summing only its stretch gives the same float sum.
        const auto& row = weights[b];
        const auto last = std::min (lastBin[b], numBins - 1);
        float sum = 0.0f;
        for (int k = firstBin[b]; k <= last; ++k)
            sum += magnitudes[k] * magnitudes[k] * row[static_cast<size_t> (k)];
        out[b] = sum;
    }
}
} // namespace corpusmaker
