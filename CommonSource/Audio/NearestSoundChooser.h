#pragma once

#include "HopAnalysis.h"
#include "Library/ClusteringSearch.h"

#include <corpusmaker/analysis/FrameAnalyser.h>

#include <array>
#include <cstdint>
#include <functional>

namespace sonaplex::audio
{
/**
    Chooses library frames for one voice from a loaded ClusteringSearch: the pick (a pool of frames
    near a target, chosen at random while avoiding the last 50 picks) and the choice by the input's
    features. pickSound, mapY and chooseByFeatures run on the audio thread: they neither allocate
    nor lock; the search must not be loading meanwhile.
*/
class NearestSoundChooser
{
public:
    /** A target: x peak, y centroid, z flatness (library units, or fractions 0..1 to be mapped). */
    struct Target
    {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
    };

    /** The picked frame, its index in the searched vector and its sound's index in the file list (-1 when unknown). */
    struct Pick
    {
        int32_t id = 0;
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        int32_t name = kSilenceId;
        int index = -1;
        int soundIndex = -1;
    };

    /** Where a grain slot starts: a sound id, a position in samples at the analysis rate, the sound's file-list index. */
    struct GrainStart
    {
        int32_t soundId = kSilenceId;
        float position = 0.0f;
        int soundIndex = -1;
    };

    /** Non-negative uniform integers; the default is a small generator of the chooser's own. */
    using RandomSource = std::function<uint32_t()>;

    static constexpr int historySize = 50;
    static constexpr int maxPool = 51;
    static constexpr float centroidPull = 2000.0f;

    /** A chooser over the given reader, which must outlive it. */
    explicit NearestSoundChooser (const ClusteringSearch& search);

    /** Replaces the random source (not on the audio thread); an empty function restores the default. */
    void setRandomSource (RandomSource source);

    /** Seeds the default generator. */
    void seed (uint32_t value) noexcept;

    /** Sets the pool margin (the grain engine uses min (points, 200) / 2). */
    void setHalfPool (int value) noexcept { halfPool = std::max (0, value); }

    int getHalfPool() const noexcept { return halfPool; }

    /** Forgets every earlier pick. */
    void clearHistory() noexcept;

    /** Maps a fraction 0..1 into the set's y range, trimmed by the points' 100th frame from each end. Audio thread. */
    float mapY (float fraction, ClusteringSearch::Set set) const noexcept;

    /**
        Picks a frame near target (raw, or mapped when isRaw is false) within width Hz of its y from the
        set, the pool growing with variation 0..1. True when the pick repeats the previous one. Audio thread.
    */
    bool pickSound (const Target& target, Pick& result, float width, bool isRaw, ClusteringSearch::Set set, float variation) noexcept;

    /** The frame nearest to the analyser's current frame (silence for a silent frame). Audio thread. */
    GrainStart chooseByFeatures (corpusmaker::FrameAnalyser& analyser) const noexcept;

    /** The frame nearest to a frame's measures (silence for a silent frame). Audio thread. */
    GrainStart chooseByFeatures (const FrameMeasures& frame) const noexcept;

    /** The index ClusteringSearch::findNearestIndex gives for these arguments, found four frames at a
        time. Audio thread. */
    static int nearestIndex (const ClusteringSearch& search, float x, float y, float z, float width) noexcept;

    /** The keys (name XOR id) of the last picks, and the next write index. */
    const std::array<int32_t, historySize>& getHistory() const noexcept { return history; }
    int getHistoryWriteIndex() const noexcept { return writeIndex; }

private:
    struct Candidate
    {
        float distance = 0.0f;
        int index = 0;
    };

    uint32_t nextRandom() noexcept;

    const ClusteringSearch& search;
    RandomSource randomSource;
    uint32_t randomState = 0x9e3779b9u;
    std::array<int32_t, historySize> history{};
    int writeIndex = 0;
    int halfPool = 0;
    std::array<Candidate, maxPool> pool{};

    NearestSoundChooser (const NearestSoundChooser&) = delete;
    NearestSoundChooser& operator= (const NearestSoundChooser&) = delete;
};
} // namespace sonaplex::audio
