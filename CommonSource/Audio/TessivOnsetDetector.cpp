#include "TessivOnsetDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sonaplex::audio
{
TessivOnsetDetector::TessivOnsetDetector()
{
    prepare (44100.0, 256);
}

void TessivOnsetDetector::prepare (double sampleRate, int hopSize)
{
    rate = static_cast<int> (sampleRate);
    hop = std::max (1, hopSize);
    holdSamples = static_cast<int> (static_cast<float> (rate) * holdSeconds);
    sinceLast = holdSamples;

    frameSize = 2 * hop;
    frame.assign (static_cast<size_t> (frameSize), 0.0f);
    analyser.init (frameSize);

    peaks.assign (static_cast<size_t> (frameSize), 0.0f);
    peaksAfter.assign (static_cast<size_t> (frameSize), 0.0f);
    fluxScale = 1.92f / static_cast<float> (frameSize);
    ringLength = std::max (1, static_cast<int> (static_cast<float> (rate) * ringSeconds / static_cast<float> (hop)));
    rmsRing.assign (static_cast<size_t> (ringLength), 0.0f);
    ringIndex = 0;

    // Sized once here so that a hop never allocates.
    spectrum.clear();
    spectrum.reserve (static_cast<size_t> (frameSize));
    historyLength = std::max (1, static_cast<int> (static_cast<float> (rate) * historySeconds / static_cast<float> (hop)));
    history.assign (static_cast<size_t> (historyLength), historyFill);
    sortedHistory.assign (static_cast<size_t> (historyLength), 0.0f);
    hopSamples.assign (static_cast<size_t> (hop), 0.0f);
    historyCount = 0;
    onset = false;
}

void TessivOnsetDetector::setThreshold (float thresholdDb) noexcept
{
    levelThreshold = std::pow (10.0f, thresholdDb * 0.05f);
}

void TessivOnsetDetector::setSensitivity (float sensitivity) noexcept
{
    const auto f = 1.0f - sensitivity;
    historyFill = fillRange[0] + (fillRange[1] - fillRange[0]) * f;
    threshold = thresholdRange[0] + (thresholdRange[1] - thresholdRange[0]) * f;
    spread = spreadRange[0] + (spreadRange[1] - spreadRange[0]) * f;
    weight = weightRange[0] + (weightRange[1] - weightRange[0]) * f;
}

void TessivOnsetDetector::process (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumChannels() < 1)
        processHop (nullptr, 0);
    else
        processHop (buffer.getReadPointer (0), buffer.getNumSamples());
}

void TessivOnsetDetector::processHop (const float* samples, int numSamples) noexcept
{
    onset = false;
    const auto used = samples != nullptr ? std::min (std::max (0, numSamples), hop) : 0;
    if (used > 0)
        std::memcpy (hopSamples.data(), samples, static_cast<size_t> (used) * sizeof (float));
    std::fill (hopSamples.begin() + used, hopSamples.end(), 0.0f);

    // The frame moves on by the hop, as the frame analyser moves it.
    std::memmove (frame.data(), frame.data() + hop, static_cast<size_t> (frameSize - hop) * sizeof (float));
    std::memcpy (frame.data() + (frameSize - hop), hopSamples.data(), static_cast<size_t> (hop) * sizeof (float));

    const auto bins = std::min (static_cast<size_t> (frameSize / 2 + 1), peaks.size());
    auto flux = 0.0f;
    if (hopAnalysis != nullptr && hopAnalysis->findFlux (frame.data(), frameSize, peaks.data(), static_cast<int> (bins), peaksAfter.data(), flux))
    {
        std::swap (peaks, peaksAfter);
    }
    else
    {
        analyser.compute (frame.data());
        const auto& magnitudes = analyser.getMagnitudes();
        if (hopAnalysis != nullptr)
            std::copy (peaks.begin(), peaks.begin() + static_cast<std::ptrdiff_t> (bins), peaksAfter.begin());
        spectrum.assign (magnitudes.begin(), magnitudes.begin() + static_cast<std::ptrdiff_t> (bins));

        // Whitening: each bin against a slowly decaying memory of its own peak.
        for (size_t i = 0; i < bins; ++i)
        {
            auto m = std::abs (spectrum[i]);
            if (peaks[i] > m)
                m = m + (peaks[i] - m) * peakDecay;
            peaks[i] = m;
            spectrum[i] = spectrum[i] / std::max (m, whitenFloor);
        }

        // A sum of logarithms taken as the logarithm of eight terms' product at a time: whitened bins
        // are at most 1, so each term is at most 1 + 1 / fluxEpsilon and eight of them fit a double
        // with room to spare. One log per eight bins instead of one per bin.
        if (bins > 0)
        {
            double logSum = 0.0;
            double product = 1.0 + static_cast<double> (std::abs (spectrum[0]) / fluxEpsilon);
            int inProduct = 1;
            for (size_t i = 1; i < bins; ++i)
            {
                product *= 1.0 + static_cast<double> (std::abs (spectrum[i]) / (std::abs (spectrum[i - 1]) + fluxEpsilon));
                if (++inProduct == 8)
                {
                    logSum += std::log (product);
                    product = 1.0;
                    inProduct = 0;
                }
            }
            flux = static_cast<float> (logSum + std::log (product));
        }
        // Kept for the plug-in's other voices: peaksAfter holds the memory before this hop.
        if (hopAnalysis != nullptr)
            hopAnalysis->storeFlux (frame.data(), frameSize, peaksAfter.data(), peaks.data(), static_cast<int> (bins), flux);
    }
    flux *= fluxScale;
    lastFlux = flux;
    std::rotate (history.begin(), history.begin() + 1, history.end());
    history.back() = flux;

    // Only the middle of the history is needed, so it is selected rather than sorted.
    std::copy (history.begin(), history.end(), sortedHistory.begin());
    const auto count = sortedHistory.size();
    const auto middle = sortedHistory.begin() + static_cast<std::ptrdiff_t> (count / 2);
    std::nth_element (sortedHistory.begin(), middle, sortedHistory.end());
    const auto median = count % 2 == 1 ? *middle : 0.5f * (*std::max_element (sortedHistory.begin(), middle) + *middle);
    historyCount = std::min (historyCount + 1, historyLength);
    if (flux - median >= threshold && sinceLast >= holdSamples)
    {
        onset = true;
        sinceLast = 0;
    }
    sinceLast += hop;

    auto ringSum = 0.0f;
    for (const auto value : rmsRing)
        ringSum += value;
    auto magnitude = 0.0f;
    auto sumOfSquares = 0.0f;
    for (const auto sample : hopSamples)
    {
        magnitude = std::max (magnitude, std::abs (sample));
        sumOfSquares += sample * sample;
    }
    if (ringSum / static_cast<float> (ringLength) > 0.0f && magnitude > levelThreshold && sinceLast >= holdSamples)
    {
        onset = true;
        sinceLast = 0;
    }
    rmsRing[static_cast<size_t> (ringIndex)] = std::sqrt (sumOfSquares / static_cast<float> (hop));
    ringIndex = (ringIndex + 1) % ringLength;
}
} // namespace sonaplex::audio
