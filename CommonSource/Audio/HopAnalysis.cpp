#include "HopAnalysis.h"

#include <corpusmaker/analysis/FrameAnalyser.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace sonaplex::audio
{
float peakMagnitude (const float* samples, size_t count) noexcept
{
    // Four running maxima: a maximum does not depend on the order it is taken in.
    float largest[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
        for (size_t lane = 0; lane < 4; ++lane)
            largest[lane] = std::max (largest[lane], std::abs (samples[i + lane]));
    for (; i < count; ++i)
        largest[0] = std::max (largest[0], std::abs (samples[i]));
    return std::max (std::max (largest[0], largest[1]), std::max (largest[2], largest[3]));
}

namespace
{
    bool same (const std::vector<float>& stored, const float* values, int count) noexcept
    {
        return count <= static_cast<int> (stored.size()) && std::memcmp (stored.data(), values, static_cast<size_t> (count) * sizeof (float)) == 0;
    }

    void keep (std::vector<float>& store, const float* values, int count) noexcept
    {
        std::memcpy (store.data(), values, static_cast<size_t> (count) * sizeof (float));
    }
} // namespace

void SharedHopAnalysis::prepare (int maxFrame)
{
    const auto size = static_cast<size_t> (std::max (0, maxFrame));
    measuresFrame.assign (size, 0.0f);
    fluxFrame.assign (size, 0.0f);
    fluxPeaksBefore.assign (size, 0.0f);
    fluxPeaksAfter.assign (size, 0.0f);
    levelsHop.assign (size, 0.0f);
    rampValues.assign (size, 0.0f);
    measuresSize = fluxSize = fluxBins = levelsSize = rampCount = -1;
    shared = computed = 0;
}

bool SharedHopAnalysis::findMeasures (const float* frame, int frameSize, int rate, FrameMeasures& out) const noexcept
{
    if (frameSize != measuresSize || rate != measuresRate || !same (measuresFrame, frame, frameSize))
        return false;
    out = measures;
    ++shared;
    return true;
}

void SharedHopAnalysis::storeMeasures (const float* frame, int frameSize, int rate, const FrameMeasures& newMeasures) noexcept
{
    ++computed;
    if (frameSize > static_cast<int> (measuresFrame.size()))
        return;
    keep (measuresFrame, frame, frameSize);
    measuresSize = frameSize;
    measuresRate = rate;
    measures = newMeasures;
}

bool SharedHopAnalysis::findFlux (const float* frame, int frameSize, const float* peaksBefore, int bins, float* peaksAfter, float& flux) const noexcept
{
    if (frameSize != fluxSize || bins != fluxBins || !same (fluxFrame, frame, frameSize) || !same (fluxPeaksBefore, peaksBefore, bins))
        return false;
    std::memcpy (peaksAfter, fluxPeaksAfter.data(), static_cast<size_t> (bins) * sizeof (float));
    flux = fluxValue;
    ++shared;
    return true;
}

void SharedHopAnalysis::storeFlux (const float* frame, int frameSize, const float* peaksBefore, const float* peaksAfter, int bins, float flux) noexcept
{
    ++computed;
    if (frameSize > static_cast<int> (fluxFrame.size()) || bins > static_cast<int> (fluxPeaksBefore.size()))
        return;
    keep (fluxFrame, frame, frameSize);
    keep (fluxPeaksBefore, peaksBefore, bins);
    keep (fluxPeaksAfter, peaksAfter, bins);
    fluxSize = frameSize;
    fluxBins = bins;
    fluxValue = flux;
}

bool SharedHopAnalysis::findRamp (const Smoother& before, int count, float* values, Smoother& after) const noexcept
{
    static_assert (std::is_trivially_copyable_v<Smoother> && sizeof (Smoother) == 5 * sizeof (float), "a smoother is compared by its bits: no padding");
    if (count != rampCount || std::memcmp (&before, &rampBefore, sizeof (Smoother)) != 0)
        return false;
    std::memcpy (values, rampValues.data(), static_cast<size_t> (count) * sizeof (float));
    after = rampAfter;
    ++shared;
    return true;
}

void SharedHopAnalysis::storeRamp (const Smoother& before, int count, const float* values, const Smoother& after) noexcept
{
    ++computed;
    if (count < 0 || count > static_cast<int> (rampValues.size()))
        return;
    std::memcpy (rampValues.data(), values, static_cast<size_t> (count) * sizeof (float));
    rampBefore = before;
    rampAfter = after;
    rampCount = count;
}

bool SharedHopAnalysis::findLevels (const float* hop, int hopSize, float& magnitude, float& sumOfSquares) const noexcept
{
    if (hopSize != levelsSize || !same (levelsHop, hop, hopSize))
        return false;
    magnitude = levelsMagnitude;
    sumOfSquares = levelsSumOfSquares;
    ++shared;
    return true;
}

void SharedHopAnalysis::storeLevels (const float* hop, int hopSize, float magnitude, float sumOfSquares) noexcept
{
    ++computed;
    if (hopSize > static_cast<int> (levelsHop.size()))
        return;
    keep (levelsHop, hop, hopSize);
    levelsSize = hopSize;
    levelsMagnitude = magnitude;
    levelsSumOfSquares = sumOfSquares;
}

HopFeatureMeter::HopFeatureMeter()
{
    configure (44100, 256, 512);
}

void HopFeatureMeter::configure (int newRate, int newHop, int newFrameSize)
{
    rate = newRate;
    frameSize = std::max (0, newFrameSize);
    hop = std::max (0, std::min (newHop, frameSize));
    frame.assign (static_cast<size_t> (frameSize), 0.0f);
    spectrum.init (frameSize);
    silentFlatness = corpusmaker::FrameAnalyser::spectralFlatnessOf (spectrum.getMagnitudes());
    rmsValid = false;
    clear();
    current.rms = 0.0f;
}

void HopFeatureMeter::push (const float* samples, SharedHopAnalysis* share) noexcept
{
    const auto keepSamples = static_cast<size_t> (frameSize - hop);
    if (keepSamples > 0)
        std::memmove (frame.data(), frame.data() + hop, keepSamples * sizeof (float));
    std::memcpy (frame.data() + keepSamples, samples, static_cast<size_t> (hop) * sizeof (float));

    // The analyser measures the RMS when first asked after a push: of this frame, unless it was
    // cleared meanwhile. The other measures are its spectrum's, made here.
    rmsValid = false;
    framePushed = true;
    const auto staleRms = current.rms;
    if (share != nullptr && share->findMeasures (frame.data(), frameSize, rate, current))
    {
        pushedRms = current.rms;
        current.rms = staleRms;
        keptSumValid = false;
        return;
    }
    spectrum.compute (frame.data());
    measure();
    if (share != nullptr)
        share->storeMeasures (frame.data(), frameSize, rate, current);
    pushedRms = current.rms;
    current.rms = staleRms;
}

void HopFeatureMeter::measure() noexcept
{
    current.empty = frame.empty();
    const auto* x = frame.data();
    const auto size = static_cast<int> (frameSize);

    current.peak = peakMagnitude (x, static_cast<size_t> (size));

    // The sum of squares in sample order. Its first half is the sum the last push began for the
    // samples it kept, so only the new hop is added to it, while the sum the next push needs (the
    // new hop's alone, from zero) runs alongside.
    float sum = 0.0f;
    if (keptSumValid && 2 * hop == size)
    {
        float next = 0.0f;
        sum = keptSum;
        for (auto i = hop; i < size; ++i)
        {
            sum += x[i] * x[i];
            next += x[i] * x[i];
        }
        keptSum = next;
    }
    else
    {
        for (int i = 0; i < size; ++i)
        {
            if (i == size - hop)
                keptSum = 0.0f;
            sum += x[i] * x[i];
            if (i >= size - hop)
                keptSum += x[i] * x[i];
        }
    }
    keptSumValid = 2 * hop == size;
    current.rms = frameSize > 0 ? std::sqrt (sum / static_cast<float> (frameSize)) : 0.0f;
    current.centroid = corpusmaker::FrameAnalyser::spectralCentroidOf (spectrum.getMagnitudes(), static_cast<float> (rate) / static_cast<float> (frameSize));
    current.flatness = corpusmaker::FrameAnalyser::spectralFlatnessOf (spectrum.getMagnitudes());
}

void HopFeatureMeter::clear() noexcept
{
    framePushed = false;
    std::fill (frame.begin(), frame.end(), 0.0f);
    keptSum = 0.0f;
    keptSumValid = true;
    spectrum.clear();
    current.empty = frame.empty();
    current.peak = 0.0f;
    current.centroid = 0.0f;
    current.flatness = silentFlatness;
}

FrameMeasures HopFeatureMeter::getMeasures() noexcept
{
    if (!rmsValid)
    {
        if (framePushed)
        {
            current.rms = pushedRms;
        }
        else
        {
            float sum = 0.0f;
            for (const auto x : frame)
                sum += x * x;
            current.rms = frameSize > 0 ? std::sqrt (sum / static_cast<float> (frameSize)) : 0.0f;
        }
        rmsValid = true;
    }
    return current;
}
} // namespace sonaplex::audio
