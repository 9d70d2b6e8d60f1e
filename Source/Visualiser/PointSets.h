#pragma once

#include "SampleRing.h"

#include <corpusmaker/analysis/FrameAnalyser.h>

#include <array>
#include <vector>

/** Turns the newest 1,024 sample pairs into the visualiser's three point sets each frame and
    smooths them over time: set 0 the input level (120 points), set 1 the output level (400
    points), set 2 the output's spectrum (256 points, the first equal to the last, each at most
    20). The smoothed sets survive a new OpenGL context. Rendering thread only (construction
    excepted); nothing allocates after construction. */
class PointSets
{
public:
    /** Points of each set. */
    static constexpr int inputPoints = 120, outputPoints = 400, spectrumPoints = 256;
    /** Scale of the input and output levels. */
    static constexpr float inputScale = 10.0f, outputScale = 50.0f;
    /** The highest spectrum point. */
    static constexpr float spectrumLimit = 20.0f;
    /** Weight of a new frame in the smoothing; the stored value keeps the rest. */
    static constexpr float newWeight = 0.3f, keptWeight = 0.7f;

    PointSets();

    /** Copies the ring's newest pairs and computes the three new sets from them. */
    void compute (const SampleRing& ring) noexcept;

    /** Computes the new sets from a window of pairs, newest first. */
    void compute (const std::array<SamplePair, SampleRing::windowSize>& recentPairs) noexcept;

    /** Folds the new sets into the smoothed ones (the first frame copies them). */
    void smooth() noexcept;

    /** The last computed set 0, 1 or 2, before smoothing. */
    const std::vector<float>& getNewSet (int index) const noexcept { return newSets[(size_t) index]; }

    /** The smoothed set 0, 1 or 2; empty before the first smoothing. */
    const std::vector<float>& getSmoothedSet (int index) const noexcept { return smoothedSets[(size_t) index]; }

    /** Whether a frame has been smoothed yet. */
    bool hasSmoothedSets() const noexcept { return hasSmoothed; }

    /** Keeps c' = min (n, c) values of a sequence of n, stepping n / c' (as float) through it. */
    static void decimate (const std::vector<float>& values, int count, std::vector<float>& out) noexcept;

private:
    void computeSpectrumSet() noexcept;

    corpusmaker::FrameAnalyser analyser{1024, 2048, 48000};
    std::array<SamplePair, SampleRing::windowSize> recentPairs{};
    std::vector<float> inputs, outputs;
    std::array<std::vector<float>, 3> newSets, smoothedSets;
    bool hasSmoothed = false;
};
