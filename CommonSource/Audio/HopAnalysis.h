#pragma once

#include "LinearRamp.h"

#include <corpusmaker/analysis/FftMagnitude.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace sonaplex::audio
{
/** The largest magnitude among count samples, samples that are not numbers passed over. */
float peakMagnitude (const float* samples, size_t count) noexcept;

/** What the grain engine reads of its input frame. */
struct FrameMeasures
{
    bool empty = true;
    float peak = 0.0f, rms = 0.0f, centroid = 0.0f, flatness = 1.0f;
};

/**
    The measures of one input frame and the onset detector's whitened flux, worked out once for all
    the voices of a plug-in that measure the same thing: every voice is fed the same hop, so the first
    to measure a frame lends the result to the others. A result is reused only when everything it
    depends on (the frame's samples, and for the flux the detector's peak memory) is bit for bit the
    same, so each voice gets exactly what it would have computed. Audio thread; sized by prepare.
*/
class SharedHopAnalysis
{
public:
    /** Sizes the stores for frames of up to maxFrame samples. Not on the audio thread. */
    void prepare (int maxFrame);

    /** The measures stored for this frame, if any. */
    bool findMeasures (const float* frame, int frameSize, int rate, FrameMeasures& out) const noexcept;
    void storeMeasures (const float* frame, int frameSize, int rate, const FrameMeasures& measures) noexcept;

    /** The flux and the peak memory after it, stored for this frame and peak memory before it, if any. */
    bool findFlux (const float* frame, int frameSize, const float* peaksBefore, int bins, float* peaksAfter, float& flux) const noexcept;
    void storeFlux (const float* frame, int frameSize, const float* peaksBefore, const float* peaksAfter, int bins, float flux) noexcept;

    /** The largest magnitude and the sum of squares (summed in sample order) stored for this hop, if any. */
    bool findLevels (const float* hop, int hopSize, float& magnitude, float& sumOfSquares) const noexcept;
    void storeLevels (const float* hop, int hopSize, float magnitude, float sumOfSquares) noexcept;

    /** A smoother's next count values and its state after them, stored for a smoother in exactly
        this state (bit for bit), if any: the values follow from the state alone. */
    using Smoother = LinearRamp;
    bool findRamp (const Smoother& before, int count, float* values, Smoother& after) const noexcept;
    void storeRamp (const Smoother& before, int count, const float* values, const Smoother& after) noexcept;

    /** Results lent and results worked out, since prepare. */
    int64_t getNumShared() const noexcept { return shared; }
    int64_t getNumComputed() const noexcept { return computed; }

private:
    std::vector<float> measuresFrame;
    int measuresSize = -1, measuresRate = 0;
    FrameMeasures measures;

    std::vector<float> fluxFrame, fluxPeaksBefore, fluxPeaksAfter;
    int fluxSize = -1, fluxBins = -1;
    float fluxValue = 0.0f;

    Smoother rampBefore, rampAfter;
    int rampCount = -1;
    std::vector<float> rampValues;

    std::vector<float> levelsHop;
    int levelsSize = -1;
    float levelsMagnitude = 0.0f, levelsSumOfSquares = 0.0f;

    mutable int64_t shared = 0;
    int64_t computed = 0;
};

/**
    The grain engine's view of its input: the latest frame (a hop pushed at a time) and its peak,
    RMS, spectral centroid and flatness, measured as the library builder's frame analyser measures
    them, once per push rather than at every grain restart. Audio thread after configure.
*/
class HopFeatureMeter
{
public:
    HopFeatureMeter();

    /** Sizes everything for rate, hop and frame size and clears the frame. Not on the audio thread. */
    void configure (int rate, int hop, int frameSize);

    /** Moves the frame on by a hop of samples and measures it (or takes the measures another voice
        made of the same frame from share, which may be null). */
    void push (const float* samples, SharedHopAnalysis* share) noexcept;

    /** Zeroes the frame and its spectrum; the RMS measured last stays, as the analyser's cache does. */
    void clear() noexcept;

    /** The measures of the current frame (the RMS measured when first asked, as the analyser does). */
    FrameMeasures getMeasures() noexcept;

    /** Measures that need no RMS. */
    float getPeak() const noexcept { return current.peak; }
    float getCentroid() const noexcept { return current.centroid; }
    float getFlatness() const noexcept { return current.flatness; }

    int getHop() const noexcept { return hop; }

private:
    void measure() noexcept;

    int rate = 44100, hop = 256, frameSize = 512;
    std::vector<float> frame;
    corpusmaker::FftMagnitude spectrum;
    FrameMeasures current;
    bool rmsValid = false, framePushed = false;
    // The sum of squares, from zero in sample order, of the samples the next push keeps.
    float keptSum = 0.0f;
    bool keptSumValid = false;
    float pushedRms = 0.0f, silentFlatness = 1.0f;
};
} // namespace sonaplex::audio
