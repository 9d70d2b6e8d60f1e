#include "FrameAnalyser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace corpusmaker
{
FrameAnalyser::FrameAnalyser (int newHop, int newFrameSize, int rate)
{
    melBands = 5;
    setFrameSizes (newHop, newFrameSize);
    sampleRate = rate;
    melBank.setSampleRate (rate);
    setSmoothing (0.9f);
}

void FrameAnalyser::setFrameSizes (int newHop, int newFrameSize)
{
    hop = std::max (0, std::min (newHop, newFrameSize));
    frameSize = std::max (0, newFrameSize);
    frame.assign (static_cast<size_t> (frameSize), 0.0f);
    spectrum.init (frameSize);
    melBank.setFrameSizeAndBands (frameSize, melBands);
    rmsValid = false;
}

void FrameAnalyser::setSampleRate (int rate)
{
    sampleRate = rate;
    melBank.setSampleRate (rate);
}

void FrameAnalyser::setMelBands (int count)
{
    melBands = std::max (0, count);
    melBank.setFrameSizeAndBands (frameSize, melBands);
}

void FrameAnalyser::setSmoothing (float amount)
{
    smoothing.design (0.5f - 0.5f * amount);
}

void FrameAnalyser::pushSamples (const float* samples) noexcept
{
    const auto keep = static_cast<size_t> (frameSize - hop);
    if (keep > 0)
        std::memmove (frame.data(), frame.data() + hop, keep * sizeof (float));
    std::memcpy (frame.data() + keep, samples, static_cast<size_t> (hop) * sizeof (float));
    rmsValid = false;

    if (computeSpectrum)
        spectrum.compute (frame.data());
}

void FrameAnalyser::pushSampleVector (std::vector<float> samples) noexcept
{
    if (static_cast<int> (samples.size()) >= hop)
        pushSamples (samples.data());
}

float FrameAnalyser::rms() noexcept
{
    if (!rmsValid)
    {
        float sum = 0.0f;
        for (const auto x : frame)
            sum += x * x;
        rmsValue = frameSize > 0 ? std::sqrt (sum / static_cast<float> (frameSize)) : 0.0f;
        rmsValid = true;
    }
    return rmsValue;
}

float FrameAnalyser::peak() const noexcept
{
    float largest = 0.0f;
    for (const auto x : frame)
        largest = std::max (largest, std::abs (x));
    return largest;
}

float FrameAnalyser::spectralCentroid() const noexcept
{
    return spectralCentroidOf (spectrum.getMagnitudes(), static_cast<float> (sampleRate) / static_cast<float> (frameSize));
}

float FrameAnalyser::spectralCentroidOf (const std::vector<float>& m, float binHz) noexcept
{
    float weighted = 0.0f;
    float total = 0.0f;
    for (size_t k = 0; k < m.size(); ++k)
    {
        weighted += binHz * static_cast<float> (k) * m[k];
        total += m[k];
    }
    return total == 0.0f ? 0.0f : weighted / total;
}

float FrameAnalyser::spectralFlatness() const noexcept
{
    return spectralFlatnessOf (spectrum.getMagnitudes());
}

float FrameAnalyser::spectralFlatnessOf (const std::vector<float>& m) noexcept
{
    if (m.empty())
        return 0.0f;

    // The logarithm of eight bins' product at a time: a double cannot overflow on eight float
    // magnitudes, and one log per eight bins is what keeps this cheap enough for every hop.
    double logSum = 0.0;
    double product = 1.0;
    int inProduct = 0;
    float linearSum = 0.0f;
    for (const auto value : m)
    {
        product *= 1.0 + static_cast<double> (value);
        if (++inProduct == 8)
        {
            logSum += std::log (product);
            product = 1.0;
            inProduct = 0;
        }
        linearSum += 1.0f + value;
    }
    logSum += std::log (product);
    const auto count = static_cast<float> (m.size());
    const auto b = linearSum / count;
    return b == 0.0f ? 0.0f : static_cast<float> (std::exp (logSum / static_cast<double> (count))) / b;
}

float FrameAnalyser::highFrequencyContent() const noexcept
{
    const auto& m = spectrum.getMagnitudes();
    float sum = 0.0f;
    for (size_t k = 0; k < m.size(); ++k)
        sum += static_cast<float> (k) * m[k];
    return sum;
}

std::vector<float> FrameAnalyser::melBandEnergies() const
{
    return melBank.bandEnergies (spectrum.getMagnitudes());
}

void FrameAnalyser::melBandEnergiesInto (std::vector<float>& out) const
{
    const auto& m = spectrum.getMagnitudes();
    melBank.bandEnergiesInto (m.data(), static_cast<int> (m.size()), out);
}

void FrameAnalyser::clear() noexcept
{
    std::fill (frame.begin(), frame.end(), 0.0f);
    spectrum.clear();
}
} // namespace corpusmaker
