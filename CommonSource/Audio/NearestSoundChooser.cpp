/*
 * Finds the library frame that best fits a target, first narrowing by y to a band of candidates
 * and then ranking those by squared distance in x and z. nearestIndex gives the single nearest
 * frame and holds no state; chooseByFeatures feeds it the measures of an audio frame. pickSound
 * instead draws at random from a pool of the nearest frames and passes over recent picks. It
 * changes the chooser's pool, history and random state, so calls on one chooser must not overlap.
 */
#include "NearestSoundChooser.h"

#include <vesk_core/diagnostics/AudioWorkRecord.h>

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Set where the compiler accepts a target per function, so only the eight-lane scan is built with
// AVX2 and the flag below decides at run time whether it is called.
#define SONAPLEX_NEAREST_AVX2 1
#endif

namespace sonaplex::audio
{
namespace
{
    constexpr float silentLevel = 1.5848931e-5f; // -96 dB

    // Pool order: smaller distance first, the earlier frame first among equal distances.
    bool comesBefore (float distanceA, int indexA, float distanceB, int indexB) noexcept
    {
        return distanceA < distanceB || (distanceA == distanceB && indexA < indexB);
    }

    // Folds a scan's running minima, one per lane, into best and bestDistance.
    template <int lanes>
    void takeNearestLane (const float (&distances)[lanes], const int (&indices)[lanes], float& bestDistance, int& best) noexcept
    {
        // A lane that met nothing nearer still holds the starting best, which never comes before
        // itself, so such lanes change nothing.
        for (int lane = 0; lane < lanes; ++lane)
            if (comesBefore (distances[lane], indices[lane], bestDistance, best))
            {
                bestDistance = distances[lane];
                best = indices[lane];
            }
    }

#if SONAPLEX_NEAREST_AVX2
    // The four-lane scan of nearestIndex eight lanes wide, on processors that have the
    // instructions: frames i .. up to last while eight remain, folded into best and bestDistance.
    __attribute__ ((target ("avx2"))) void scanEightWide (const float* xs, const float* zs, float x, float z, int& i, int last, float& bestDistance, int& best) noexcept
    {
        const auto vx = _mm256_set1_ps (x);
        const auto vz = _mm256_set1_ps (z);
        // Every lane starts from the best so far, so a frame must beat that to be taken. On return
        // i stands at the first frame not scanned, where the caller goes on.
        auto laneDistance = _mm256_set1_ps (bestDistance);
        auto laneIndex = _mm256_set1_epi32 (best);
        auto index = _mm256_setr_epi32 (i, i + 1, i + 2, i + 3, i + 4, i + 5, i + 6, i + 7);
        const auto eight = _mm256_set1_epi32 (8);
        for (; i + 7 <= last; i += 8)
        {
            const auto dz = _mm256_sub_ps (_mm256_loadu_ps (zs + i), vz);
            const auto dx = _mm256_sub_ps (_mm256_loadu_ps (xs + i), vx);
            // Multiplied and added separately, as in the narrower scans: a fused operation rounds
            // once instead of twice and could pick another frame near a tie.
            const auto distance = _mm256_add_ps (_mm256_mul_ps (dz, dz), _mm256_mul_ps (dx, dx));
            // Strictly less and ordered: an equal distance keeps the lane's earlier frame, and a
            // distance that is not a number is never taken.
            const auto nearer = _mm256_cmp_ps (distance, laneDistance, _CMP_LT_OQ);
            laneDistance = _mm256_blendv_ps (laneDistance, distance, nearer);
            laneIndex = _mm256_blendv_epi8 (laneIndex, index, _mm256_castps_si256 (nearer));
            index = _mm256_add_epi32 (index, eight);
        }
        alignas (32) float distances[8];
        alignas (32) int indices[8];
        _mm256_store_ps (distances, laneDistance);
        _mm256_store_si256 (reinterpret_cast<__m256i*> (indices), laneIndex);
        takeNearestLane (distances, indices, bestDistance, best);
    }

    // Asked once at start-up, not on the audio thread.
    const bool cpuHasAvx2 = []
    {
        // Needed before the query because this runs among the static initialisers. Until it has
        // run the flag reads false, and an earlier call would take a narrower scan and find the
        // same frame.
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
#endif
} // namespace

int NearestSoundChooser::nearestIndex (const ClusteringSearch& search, float x, float y, float z, float width) noexcept
{
    // y and width only select the band; within it a frame's y plays no part in the distance.
    const auto [first, last] = search.candidatesNear (y, width);
    const vesk::AudioWorkRecord::Timed timed (vesk::AudioWorkRecord::Work::nearestSearch, std::max (0, last - first + 1));
    if (last < first)
        return -1;
    const auto* xs = search.getXs (ClusteringSearch::Set::points).data();
    const auto* zs = search.getZs (ClusteringSearch::Set::points).data();
    const auto distanceOf = [xs, zs, x, z] (int i) noexcept
    { return (zs[i] - z) * (zs[i] - z) + (xs[i] - x) * (xs[i] - x); };

    auto best = first;
    auto bestDistance = distanceOf (first);
    // Nothing is nearer than a distance that is not a number: the first frame stands.
    if (std::isnan (bestDistance))
        return first;
    auto i = first + 1;
#if SONAPLEX_NEAREST_AVX2
    // At least two rounds run, and at most seven frames remain, too few for the four-lane scan
    // below. With first 0 and last 20, frames 1 to 16 are taken here and 17 to 20 one by one.
    if (cpuHasAvx2 && last - i + 1 >= 16)
        scanEightWide (xs, zs, x, z, i, last, bestDistance, best);
#endif
#if defined(__SSE2__)
    // Four running minima, each over every fourth frame and keeping its earliest frame among
    // equals; the nearest of the four, the earliest among equals, is the frame the one-by-one scan
    // keeps. Every distance is the same sum of the same products per lane.
    if (last - i + 1 >= 8)
    {
        const auto vx = _mm_set1_ps (x);
        const auto vz = _mm_set1_ps (z);
        auto laneDistance = _mm_set1_ps (bestDistance);
        auto laneIndex = _mm_set1_epi32 (best);
        auto index = _mm_setr_epi32 (i, i + 1, i + 2, i + 3);
        const auto four = _mm_set1_epi32 (4);
        for (; i + 3 <= last; i += 4)
        {
            const auto dz = _mm_sub_ps (_mm_loadu_ps (zs + i), vz);
            const auto dx = _mm_sub_ps (_mm_loadu_ps (xs + i), vx);
            const auto distance = _mm_add_ps (_mm_mul_ps (dz, dz), _mm_mul_ps (dx, dx));
            const auto nearer = _mm_cmplt_ps (distance, laneDistance);
            // SSE2 has no blend instruction. The comparison yields all ones or all zeros per lane,
            // so the masks select the new value where it is nearer and the old one elsewhere.
            laneDistance = _mm_or_ps (_mm_and_ps (nearer, distance), _mm_andnot_ps (nearer, laneDistance));
            const auto nearerBits = _mm_castps_si128 (nearer);
            laneIndex = _mm_or_si128 (_mm_and_si128 (nearerBits, index), _mm_andnot_si128 (nearerBits, laneIndex));
            index = _mm_add_epi32 (index, four);
        }
        alignas (16) float distances[4];
        alignas (16) int indices[4];
        _mm_store_ps (distances, laneDistance);
        _mm_store_si128 (reinterpret_cast<__m128i*> (indices), laneIndex);
        takeNearestLane (distances, indices, bestDistance, best);
    }
#endif
    for (; i <= last; ++i)
    {
        const auto distance = distanceOf (i);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

NearestSoundChooser::NearestSoundChooser (const ClusteringSearch& searchToUse)
    : search (searchToUse)
{
}

void NearestSoundChooser::setRandomSource (RandomSource source)
{
    randomSource = std::move (source);
}

void NearestSoundChooser::seed (uint32_t value) noexcept
{
    // Zero must not become the state: shifts and exclusive ors of zero give zero, so every draw
    // would be the same.
    randomState = value != 0 ? value : 0x9e3779b9u;
}

uint32_t NearestSoundChooser::nextRandom() noexcept
{
    if (randomSource)
        return randomSource();
    // xorshift32: enough for choosing among 51 candidates, and free of shared state.
    randomState ^= randomState << 13;
    randomState ^= randomState >> 17;
    randomState ^= randomState << 5;
    return randomState;
}

void NearestSoundChooser::clearHistory() noexcept
{
    history.fill (0);
    writeIndex = 0;
}

float NearestSoundChooser::mapY (float fraction, ClusteringSearch::Set set) const noexcept
{
    const auto isTransients = set == ClusteringSearch::Set::transients;
    const auto setLow = isTransients ? search.getMinTransientY() : search.getMinY();
    const auto setHigh = isTransients ? search.getMaxTransientY() : search.getMaxY();
    auto lo = setLow;
    auto hi = setHigh;

    // The trim uses the points also for the transient set.
    const auto& ys = search.getYs (ClusteringSearch::Set::points);
    const auto count = static_cast<int> (ys.size());
    if (count > 0)
    {
        // With 300 points the bounds come from ys[100] and ys[200], unless moving 50 in from the
        // set's ends trims more. With 50 points they come from ys[49] and ys[0], the case in which
        // the range can cross.
        const auto k = count >= 101 ? 100 : count - 1;
        lo = std::max (lo + 50.0f, ys[static_cast<size_t> (k)]);
        const auto k2 = std::max (count - 100, 0);
        hi = std::min (hi - 50.0f, ys[static_cast<size_t> (k2)]);
    }
    // A small library can trim past itself; mapping would then run backwards.
    if (lo > hi)
    {
        lo = setLow;
        hi = setHigh;
    }
    return lo + (hi - lo) * fraction;
}

bool NearestSoundChooser::pickSound (const Target& target, Pick& result, float width, bool isRaw, ClusteringSearch::Set set, float variation) noexcept
{
    auto tx = target.x;
    auto ty = target.y;
    auto tz = target.z;
    // Fractions are spread over the library's extent: y by the chosen set, x and z by the same
    // bounds for both sets. Raw targets are already in library units.
    if (!isRaw)
    {
        ty = mapY (target.y, set);
        tx = search.getMinX() + (search.getMaxX() - search.getMinX()) * target.x;
        tz = search.getMinZ() + (search.getMaxZ() - search.getMinZ()) * target.z;
    }

    const auto isTransients = set == ClusteringSearch::Set::transients;
    const auto& ys = search.getYs (set);
    const auto n = static_cast<int> (ys.size());
    // An empty set answers with silence and true, leaving the history and the random state as they
    // were.
    if (n == 0)
    {
        result = {};
        result.id = 0;
        result.name = kSilenceId;
        return true;
    }

    const auto setLow = isTransients ? search.getMinTransientY() : search.getMinY();
    const auto setHigh = isTransients ? search.getMaxTransientY() : search.getMaxY();
    auto a = ClusteringSearch::findNearestIndexInRange (ys.data(), n, std::max (setLow, ty - width));
    auto b = ClusteringSearch::findNearestIndexInRange (ys.data(), n, std::min (setHigh, ty + width));
    // Grows a band that spans fewer than 2 * halfPool steps, half at each end. If it is 7 short,
    // each end moves by 3 and the band stays one short. The limits below then clip it at the ends
    // of the set without making up the loss on the other side.
    const auto widen = 2 * halfPool + a - b;
    if (widen > 0)
    {
        a -= widen / 2;
        b += widen / 2;
    }
    a = juce::jlimit (0, n - 1, a);
    b = juce::jlimit (0, n - 1, b);
    if (b < a)
        std::swap (a, b);

    const auto candidates = b - a + 1;
    const vesk::AudioWorkRecord::Timed timed (isTransients ? vesk::AudioWorkRecord::Work::transientPick : vesk::AudioWorkRecord::Work::grainPick, candidates);
    // Converting a value that is not a number to int is undefined, so it becomes 0 first. A
    // variation of 0 gives a pool of 1, 0.5 gives 26 and 1 gives 51, before the caps by candidates
    // and maxPool.
    const auto safeVariation = std::isfinite (variation) ? juce::jlimit (0.0f, 1.0f, variation) : 0.0f;
    const auto poolSize = std::max (1, std::min ({static_cast<int> (safeVariation * 50.0f + 1.0f), n, candidates, maxPool}));

    // The poolSize best candidates, kept as a max-heap on (distance, index): one pass, no allocation.
    const auto* xs = search.getXs (set).data();
    const auto* zs = search.getZs (set).data();
    const auto heapOrder = [] (const Candidate& l, const Candidate& r)
    { return comesBefore (l.distance, l.index, r.distance, r.index); };
    auto* const heap = pool.data();
    int filled = 0;
    for (auto i = a; i <= b; ++i)
    {
        const auto distance = (zs[i] - tz) * (zs[i] - tz) + (xs[i] - tx) * (xs[i] - tx);
        if (filled < poolSize)
        {
            heap[filled++] = {distance, i};
            std::push_heap (heap, heap + filled, heapOrder);
        }
        else if (distance < heap[0].distance) // an equal distance loses to the earlier frame already held
        {
            // heap[0] is the worst frame held; pop_heap moves it to the last slot, where the
            // nearer one replaces it.
            std::pop_heap (heap, heap + filled, heapOrder);
            heap[filled - 1] = {distance, i};
            std::push_heap (heap, heap + filled, heapOrder);
        }
    }
    // Sorted nearest first, so a given random number leads to the same pick whatever order the
    // heap had.
    std::sort_heap (heap, heap + filled, heapOrder);

    const auto& frames = search.getFrames (set);
    // The history compares these keys, not the frames, so frames whose name and id combine to the
    // same value count as one.
    const auto keyOf = [&frames] (int index)
    { return frames[static_cast<size_t> (index)].name ^ frames[static_cast<size_t> (index)].id; };
    const auto isInHistory = [this] (int32_t key)
    {
        // Walks back from the newest entry. The added 2 * historySize keeps the left side of %
        // from going negative, which in C++ would give a negative index.
        for (auto i = 0; i < historySize; ++i)
            if (history[static_cast<size_t> ((writeIndex - 1 - i + 2 * historySize) % historySize)] == key)
                return true;
        return false;
    };

    // filled is at least 1, as the band holds a frame and poolSize is never below 1. From a start
    // of 3 in a pool of 5 the order tried is 3, 4, 0, 1, 2; if all are in the history, the
    // starting frame stands.
    const auto start = static_cast<int> (nextRandom() % static_cast<uint32_t> (filled));
    auto chosen = heap[start].index;
    for (auto i = 0; i < filled; ++i)
    {
        const auto index = heap[(start + i) % filled].index;
        if (!isInHistory (keyOf (index)))
        {
            chosen = index;
            break;
        }
    }

    const auto& frame = frames[static_cast<size_t> (chosen)];
    result.id = frame.id;
    result.x = frame.x;
    result.y = frame.y;
    result.z = frame.z;
    result.name = frame.name;
    result.index = chosen;
    result.soundIndex = search.getSoundIndex (frame.name);

    const auto key = keyOf (chosen);
    // The newest entry, wrapping from slot 0 to the last. The result is true when this pick has
    // the same key, as with a pool of one and an unmoved target.
    const auto previous = history[static_cast<size_t> (writeIndex == 0 ? historySize - 1 : writeIndex - 1)];
    history[static_cast<size_t> (writeIndex)] = key;
    writeIndex = (writeIndex + 1) % historySize;
    return key == previous;
}

NearestSoundChooser::GrainStart NearestSoundChooser::chooseByFeatures (corpusmaker::FrameAnalyser& analyser) const noexcept
{
    FrameMeasures frame;
    frame.empty = analyser.getFrame().empty();
    // An empty frame is not asked for its peak; the other three measures are taken either way.
    frame.peak = frame.empty ? 0.0f : analyser.peak();
    frame.rms = analyser.rms();
    frame.centroid = analyser.spectralCentroid();
    frame.flatness = analyser.spectralFlatness();
    return chooseByFeatures (frame);
}

NearestSoundChooser::GrainStart NearestSoundChooser::chooseByFeatures (const FrameMeasures& frame) const noexcept
{
    const auto peak = frame.empty ? 0.0f : frame.peak;
    // Both levels must be silent: an empty frame whose rms is above the threshold is still
    // searched for, with a peak of 0.
    if ((frame.empty || peak <= silentLevel) && frame.rms <= silentLevel)
        return {};

    const auto centroid = frame.centroid;
    const auto average = search.getAverageCentroid();
    auto ty = centroid;
    // Adds half the average itself, not half the difference. If a centroid of 6000 lies beyond
    // centroidPull from an average of 2000, the search is made at 7000.
    if (std::abs (average - centroid) > centroidPull)
        ty += 0.5f * average;

    // The centroid chooses the band, while peak and flatness, as x and z, rank the frames in it.
    // All are raw measures, without the mapping pickSound applies to fractions. An empty band ends
    // in the same default result as silence.
    const auto index = nearestIndex (search, peak, ty, frame.flatness, 50.0f);
    if (index < 0)
        return {};
    const auto& point = search.getPoints()[static_cast<size_t> (index)];
    return {point.name, static_cast<float> (point.id), search.getSoundIndex (point.name)};
}
} // namespace sonaplex::audio
