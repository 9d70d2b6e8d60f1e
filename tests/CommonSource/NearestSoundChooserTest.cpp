/*
 * Checks how a library frame is chosen for a target of x, y and z: first a window of frames by y,
 * then the nearest of them by x and z, then a draw from the nearest few that avoids recent picks.
 * Small libraries written as SQL give results that can be worked out by hand; a real library is
 * compared with slower reference code kept in the tests. Libraries are loaded through one helper,
 * and random draws are replayed from a list, so a pick depends only on its target, settings,
 * history and place in the list.
 */
#include "AudioTestLibraries.h"
#include "TestEnvironment.h"

#include <CommonSource/Audio/NearestSoundChooser.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using sonaplex::audio::ClusteringSearch;
using sonaplex::audio::kSilenceId;
using sonaplex::audio::NearestSoundChooser;
using Set = ClusteringSearch::Set;
using namespace sonaplex::audio::test;

namespace
{
// Sound 4000001: ten frames at y 100, 200, ... 1000 with x 0, 0.1, ... and z 0.5;
// sound 4000002: ten frames at y 150, 250, ... 1050 with x 1, 0.9, ... and z 0.2; the silence row at y 0.
juce::File makeSmallLibrary (const juce::File& folder)
{
    // Ordering by the fourth column, y, interleaves the two sounds: index 0 is the silence row, 2i
    // + 1 is frame i of 4000001 and 2i + 2 is frame i of 4000002. The index checks below count on
    // this, for example 18 for y 950, where i is 8.
    return makeDatabase (folder,
                         "INSERT INTO hashcodeTOfilename VALUES (4000001, 'h', 'one.wav', ''), (4000002, 'h', 'two.wav', '');"
                         "WITH RECURSIVE f(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM f WHERE i < 9)"
                         " INSERT INTO AllTablesSC SELECT * FROM ("
                         " SELECT 0, 1111111, 0, 0, 1, '', 0, -1, 0, 0"
                         " UNION ALL SELECT 256 * i, 4000001, 0.1 * i, 100 * (i + 1), 0.5, '', 0, 256 * i + 10, 1, 512 FROM f"
                         " UNION ALL SELECT 256 * i, 4000002, 1 - 0.1 * i, 100 * (i + 1) + 50, 0.2, '', 0, 256 * i + 20, 1, 512 FROM f) ORDER BY 4;");
}

// The audio file check runs before the load, and its map of paths is dropped; the result tells
// only whether the load succeeded.
bool load (ClusteringSearch& search, const juce::File& database)
{
    std::map<int, juce::String> idToPath;
    search.checkAudioFiles (database.getFullPathName(), idToPath);
    return search.loadDatabase (database.getFullPathName());
}

// The window of the nearest search as the voice has always walked it, step by step.
std::pair<int, int> walkedWindow (const std::vector<float>& ys, float y, float width)
{
    const auto n = static_cast<int> (ys.size());
    // Needs at least one y, in ascending order, because the found index is read straight away.
    const auto a = ClusteringSearch::findNearestIndexInRange (ys, y);
    // The width is measured from the y of the found frame, not from the target.
    const auto r = ys[static_cast<size_t> (a)];
    auto i = a;
    // The index is lowered before the comparison, so i ends on the first frame outside the width,
    // or on 1. Frame 0 opens the window only when the bisection itself returned 0.
    while (i > 1 && ys[static_cast<size_t> (--i)] > r - width)
    {
    }
    // In the same way j ends on the first frame at or beyond the width, or on the last frame.
    auto j = a;
    while (j < n - 1 && ys[static_cast<size_t> (++j)] < r + width)
    {
    }
    if (j - i <= 1)
        return {i, i};
    // The window closes two before j, so with j - i of 2 it holds the single frame i; the case
    // above keeps a smaller gap from giving an end below its start.
    return {i, j - 2};
}

// Replays a fixed list of draws and starts again at its end. The list must not be empty, since its
// size is the divisor.
struct Sequence
{
    std::vector<uint32_t> values;
    size_t next = 0;
    uint32_t operator()() { return values[next++ % values.size()]; }
};
} // namespace

TEST (NearestSoundChooserTest, BisectionEndsBetweenItsLastTwoFrames)
{
    // The search compares only the frames where the bisection stopped: 4 ends at 10 and 34 at 40.
    const std::vector<float> ys{0.0f, 10.0f, 20.0f, 30.0f, 40.0f};
    // 4 is nearer to 0 yet gives index 1, and 34 is nearer to 30 yet gives index 4. Targets beyond
    // either end give the end frame.
    const std::vector<std::pair<float, int>> cases{{-5.0f, 0}, {0.0f, 0}, {4.0f, 1}, {6.0f, 1}, {20.0f, 2}, {26.0f, 3}, {34.0f, 4}, {36.0f, 4}, {100.0f, 4}};
    for (const auto& [y, expected] : cases)
        EXPECT_EQ (ClusteringSearch::findNearestIndexInRange (ys, y), expected) << y;
    // An empty list also gives 0, which is no valid index there, so callers have to test for
    // emptiness themselves.
    EXPECT_EQ (ClusteringSearch::findNearestIndexInRange (std::vector<float>{}, 5.0f), 0);
    EXPECT_EQ (ClusteringSearch::findNearestIndexInRange (std::vector<float>{7.0f}, -100.0f), 0);
}

TEST (NearestSoundChooserTest, TheNearestSearchWindowMatchesTheWalkIncludingItsOffByOne)
{
    sonaplex::test::ScopedTempFolder temp;
    // y values with long runs of equal values, like a library's silent frames.
    juce::String rows = "INSERT INTO AllTablesSC VALUES ";
    std::mt19937 random (20240611u);
    std::vector<int> ys;
    for (int i = 0; i < 400; ++i)
        ys.push_back (i < 120 ? 0 : static_cast<int> (random() % 3000));
    for (size_t i = 0; i < ys.size(); ++i)
        rows << (i > 0 ? "," : "") << "(" << static_cast<int> (i) * 256 << ", 5000001, " << static_cast<int> (random() % 100) / 100.0 << ", " << ys[i] << ", 0.5, '', 0, -1, 0, 0)";
    const auto database = makeDatabase (temp.get(), rows + ";");
    ClusteringSearch search;
    ASSERT_TRUE (load (search, database));
    // The local ys are in the order of insertion, while the walk needs them ascending; the indices
    // of this list also address getPoints.
    const auto& sorted = search.getYs (Set::points);

    std::vector<float> tiny{0.0f, 10.0f, 20.0f, 30.0f, 40.0f};
    // From index 2 the walk goes down to 1 and up to 4, which gives 1 to 4 - 2.
    EXPECT_EQ (walkedWindow (tiny, 20.0f, 50.0f), std::make_pair (1, 2));
    // From index 4, i stops on 3 because 30 is not above 35, and j cannot move. The gap of 1
    // leaves frame 3 alone, without the frame at 40 itself.
    EXPECT_EQ (walkedWindow (tiny, 40.0f, 5.0f), std::make_pair (3, 3));

    const unsigned seed = 77u;
    std::mt19937 targets (seed);
    for (int k = 0; k < 2000; ++k)
    {
        // Targets run from -100 to 3099, past both ends of the y values, so the clamped cases are
        // met too.
        const auto y = static_cast<float> (static_cast<int> (targets() % 3200) - 100);
        const auto width = static_cast<float> (1 + targets() % 200);
        ASSERT_EQ (search.candidatesNear (y, width), walkedWindow (sorted, y, width)) << "seed " << seed << " y " << y << " width " << width;

        // The nearest among the window; the earlier frame wins a tie.
        const auto x = static_cast<float> (targets() % 100) / 100.0f;
        const auto [first, last] = walkedWindow (sorted, y, width);
        auto best = first;
        for (auto i = first; i <= last; ++i)
        {
            const auto& p = search.getPoints()[static_cast<size_t> (i)];
            const auto& b = search.getPoints()[static_cast<size_t> (best)];
            // y has no part in the distance; it only sets the window. With z at 0.5 throughout, x
            // in hundredths decides, so ties are common and the strict comparison keeps the
            // earlier frame.
            if ((p.z - 0.5f) * (p.z - 0.5f) + (p.x - x) * (p.x - x) < (b.z - 0.5f) * (b.z - 0.5f) + (b.x - x) * (b.x - x))
                best = i;
        }
        ASSERT_EQ (search.findNearestIndex (x, y, 0.5f, width), best) << "seed " << seed;
    }
}

TEST (NearestSoundChooserTest, MapYTrimsLargeLibrariesAndNeverRunsBackwards)
{
    sonaplex::test::ScopedTempFolder temp;
    ClusteringSearch small;
    ASSERT_TRUE (load (small, makeSmallLibrary (temp.get().getChildFile ("small"))));
    NearestSoundChooser smallChooser (small);
    // 21 points: the trim would give 1050 .. 0; the set's own range 0 .. 1050 is used instead.
    EXPECT_FLOAT_EQ (smallChooser.mapY (0.25f, Set::points), 262.5f);
    EXPECT_FLOAT_EQ (smallChooser.mapY (1.0f, Set::points), 1050.0f);
    // The transient set (x of at least -14 dB: y 150 .. 1000) keeps its own range too.
    EXPECT_FLOAT_EQ (small.getMinTransientY(), 150.0f);
    // -14 dB is a factor of about 0.2. The frames at y 0 and 100 have x 0 and the one at 1050 has
    // x 0.1, so they fall out and leave 150 and 1000 as the ends.
    EXPECT_FLOAT_EQ (small.getMaxTransientY(), 1000.0f);
    EXPECT_FLOAT_EQ (smallChooser.mapY (0.0f, Set::transients), 150.0f);

    // The rows lie ten apart, so y[i] is 10 * i and the trimmed ends can be read off the index.
    const auto big = makeDatabase (temp.get().getChildFile ("big"),
                                   "WITH RECURSIVE f(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM f WHERE i < 299)"
                                   " INSERT INTO AllTablesSC SELECT 256 * i, 5000001, 0.5, 10 * i, 0.5, '', 0, -1, 0, 0 FROM f;");
    ClusteringSearch large;
    ASSERT_TRUE (load (large, big));
    NearestSoundChooser chooser (large);
    // 300 points at y 0 .. 2990: lo = max (0 + 50, y[100]) = 1000, hi = min (2990 - 50, y[200]) = 2000.
    const std::vector<std::pair<float, float>> cases{{0.0f, 1000.0f}, {0.5f, 1500.0f}, {1.0f, 2000.0f}};
    for (const auto& [t, expected] : cases)
        EXPECT_FLOAT_EQ (chooser.mapY (t, Set::points), expected) << t;
}

TEST (NearestSoundChooserTest, GoldenPicksOnASmallLibrary)
{
    sonaplex::test::ScopedTempFolder temp;
    ClusteringSearch search;
    ASSERT_TRUE (load (search, makeSmallLibrary (temp.get())));
    NearestSoundChooser chooser (search);
    // A draw of 1 starts at the second nearest frame, but with a pool of one, 1 mod 1 is 0 and the
    // nearest is taken.
    chooser.setRandomSource (Sequence{{1u}});
    NearestSoundChooser::Pick pick;

    // Candidates y 450, 500, 550 at distances 0.25, 0.01, 0.18: variation 0 takes the nearest, also when it repeats.
    const NearestSoundChooser::Target target{0.3f, 500.0f, 0.5f};
    EXPECT_FALSE (chooser.pickSound (target, pick, 50.0f, true, Set::points, 0.0f));
    EXPECT_EQ (std::make_pair (pick.name, pick.id), std::make_pair (4000001, 1024));
    EXPECT_EQ (pick.soundIndex, 0);
    EXPECT_TRUE (chooser.pickSound (target, pick, 50.0f, true, Set::points, 0.0f));
    EXPECT_EQ (std::make_pair (pick.name, pick.id), std::make_pair (4000001, 1024));

    // A pool of three (0.04 * 50 + 1), start 1: the second nearest, then the third, then all are known and start wins.
    const std::vector<std::pair<int, int>> expected{{4000002, 1024}, {4000002, 768}, {4000002, 1024}};
    // The two picks above have already put 4000001 / 1024 in the history. Without them the third
    // call would find that frame unused and return it.
    for (const auto& e : expected)
    {
        chooser.pickSound (target, pick, 50.0f, true, Set::points, 0.04f);
        EXPECT_EQ (std::make_pair (pick.name, pick.id), e);
        EXPECT_EQ (pick.soundIndex, 1);
    }

    // Mapped target: y 0.5 -> 525 (range 0 .. 1050), x 0.5 -> 0.5, z 1 -> 1 (ranges 0 .. 1 and 0.2 .. 1).
    chooser.clearHistory();
    // The frame at y 600 wins with 0.25 against 0.26 for the one at 500. It is 75 away from 525,
    // but the bisection for 575 ends on it, so it is a candidate.
    chooser.pickSound ({0.5f, 0.5f, 1.0f}, pick, 50.0f, false, Set::points, 0.0f);
    EXPECT_EQ (std::make_pair (pick.name, pick.id), std::make_pair (4000001, 1280));

    // A target far above every frame: the window widens downward by halfPool (frames 17 .. 20), the pool
    // in distance order is 20, 18, 17, 19, and start 5 mod 4 takes frame 18.
    chooser.setHalfPool (3);
    chooser.setRandomSource (Sequence{{5u}});
    // Both ends of the window start at frame 20 and move by 3; the upper one is cut back to 20.
    // The distances are 0.01 for frame 20, 0.04 for 18, 0.73 for 17 and 0.90 for 19.
    chooser.pickSound ({0.0f, 99999.0f, 0.2f}, pick, 50.0f, true, Set::points, 1.0f);
    EXPECT_EQ (pick.index, 18);
    EXPECT_EQ (std::make_pair (pick.name, pick.id), std::make_pair (4000002, 2048));

    // The transient set picks among transients; an empty set gives silence.
    chooser.pickSound (target, pick, 50.0f, true, Set::transients, 0.0f);
    // The half pool is still 3, so the window spans y 350 to 650 and takes in the frame at y 400,
    // whose distance is 0. That frame is from 4000001, like the one at 500.
    EXPECT_EQ (pick.name, 4000001);
    ClusteringSearch empty;
    NearestSoundChooser none (empty);
    // pick still holds the frame from the call before, so this also shows that an empty set
    // overwrites it.
    EXPECT_TRUE (none.pickSound (target, pick, 50.0f, true, Set::transients, 0.5f));
    EXPECT_EQ (std::make_pair (pick.name, pick.id), std::make_pair (kSilenceId, 0));
}

TEST (NearestSoundChooserTest, PicksMatchTheShellSortedPoolAndAvoidTheLast50)
{
    const auto& library = getRealLibrary();
    ClusteringSearch search;
    ASSERT_TRUE (load (search, library.database));
    NearestSoundChooser chooser (search);
    std::vector<uint32_t> draws;
    const unsigned seed = 9001u;
    std::mt19937 random (seed);
    for (int i = 0; i < 4000; ++i)
        draws.push_back (random());
    // The reference reads draw k for pick k, so the chooser has to use exactly one draw per pick;
    // one more or less would put all later picks out of step.
    chooser.setRandomSource (Sequence{draws});

    std::vector<int32_t> history (50, 0);
    int writeIndex = 0;
    int compared = 0;
    for (int k = 0; k < 1500; ++k)
    {
        const auto set = k % 2 == 0 ? Set::points : Set::transients;
        // Changes every second pick, so both sets meet each half pool. With 0 the window is never
        // widened.
        const auto halfPool = (k / 2) % 3 == 0 ? 0 : 100;
        chooser.setHalfPool (halfPool);
        const NearestSoundChooser::Target target{static_cast<float> (random() % 100) / 100.0f, static_cast<float> (200 + random() % 8000), static_cast<float> (random() % 100) / 100.0f};
        const auto variation = static_cast<float> (random() % 101) / 100.0f;

        // The reference: the window, a Shell sort by distance, the pool, the history rule.
        const auto& frames = search.getFrames (set);
        const auto& ys = search.getYs (set);
        const auto n = static_cast<int> (ys.size());
        const auto lowY = set == Set::points ? search.getMinY() : search.getMinTransientY();
        const auto highY = set == Set::points ? search.getMaxY() : search.getMaxTransientY();
        auto a = ClusteringSearch::findNearestIndexInRange (ys, std::max (lowY, target.y - 50.0f));
        auto b = ClusteringSearch::findNearestIndexInRange (ys, std::min (highY, target.y + 50.0f));
        // u is how many steps the window falls short of twice the half pool. With a half pool of
        // 100 and a window of 500 to 520, u is 180 and the window becomes 410 to 610; an odd u
        // loses one step to the division.
        const auto u = 2 * halfPool + a - b;
        if (u > 0)
        {
            a -= u / 2;
            b += u / 2;
        }
        // Clamped after widening, so what is cut at one end of the library is not made up at the
        // other.
        a = std::clamp (a, 0, n - 1);
        b = std::clamp (b, 0, n - 1);
        std::vector<std::pair<float, int>> candidates;
        for (auto i = a; i <= b; ++i)
        {
            const auto& f = frames[static_cast<size_t> (i)];
            candidates.emplace_back ((f.z - target.z) * (f.z - target.z) + (f.x - target.x) * (f.x - target.x), i);
        }
        const auto count = static_cast<int> (candidates.size());
        for (auto gap = count / 2; gap > 0; gap /= 2)
            for (auto i = gap; i < count; ++i)
                for (auto j = i; j >= gap && candidates[static_cast<size_t> (j - gap)].first > candidates[static_cast<size_t> (j)].first; j -= gap)
                    std::swap (candidates[static_cast<size_t> (j - gap)], candidates[static_cast<size_t> (j)]);
        // Variation 0 gives a pool of 1, 0.5 gives 26 and 1 gives 51, one more than the history
        // holds.
        const auto pool = std::min ({static_cast<int> (variation * 50.0f + 1.0f), n, count});
        const auto start = static_cast<int> (draws[static_cast<size_t> (k)] % static_cast<uint32_t> (pool));
        // The history knows frames by this key, not by index, so two frames with the same key
        // count as one.
        const auto keyOf = [&] (int index)
        { return frames[static_cast<size_t> (index)].name ^ frames[static_cast<size_t> (index)].id; };
        // Stays in force when the whole pool is in the history, so a pick is made even then.
        auto chosen = candidates[static_cast<size_t> (start)].second;
        for (auto i = 0; i < pool; ++i)
        {
            const auto index = candidates[static_cast<size_t> ((start + i) % pool)].second;
            if (std::find (history.begin(), history.end(), keyOf (index)) == history.end())
            {
                chosen = index;
                break;
            }
        }
        // Equal distances at the pool's edge may be ordered either way by the Shell sort.
        auto distinct = true;
        // Runs up to i equal to pool, to include the pair across the pool's edge: a pool of 3
        // compares 0-1, 1-2 and 2-3. A tie there could change which frame belongs to the pool.
        for (size_t i = 1; i < candidates.size() && static_cast<int> (i) <= pool; ++i)
            distinct = distinct && candidates[i - 1].first != candidates[i].first;

        NearestSoundChooser::Pick pick;
        chooser.pickSound (target, pick, 50.0f, true, set, variation);
        if (distinct)
        {
            ASSERT_EQ (pick.index, chosen) << "seed " << seed << " pick " << k;
            ++compared;
        }
        // Records the frame the chooser really took, not the reference's choice, so that a pick
        // skipped for ties does not let the two histories drift apart.
        history[static_cast<size_t> (writeIndex)] = keyOf (pick.index);
        writeIndex = (writeIndex + 1) % 50;
        // writeIndex has already moved on, so adding 49 leads back to the slot just written, also
        // from 0 to 49.
        ASSERT_EQ (chooser.getHistory()[static_cast<size_t> ((writeIndex + 49) % 50)], keyOf (pick.index));
    }
    // Guards against ties skipping so many picks that the comparison proves little.
    EXPECT_GT (compared, 1000);

    // With 51 frames in the pool, 51 picks in a row never repeat a key.
    chooser.clearHistory();
    chooser.setHalfPool (100);
    std::set<int32_t> keys;
    for (int k = 0; k < 51; ++k)
    {
        NearestSoundChooser::Pick pick;
        // The history holds 50 keys, so even the last of the 51 picks finds one frame of the pool
        // unused.
        chooser.pickSound ({0.3f, 3000.0f, 0.3f}, pick, 50.0f, true, Set::points, 1.0f);
        keys.insert (pick.name ^ pick.id);
    }
    EXPECT_EQ (keys.size(), 51u);
}

TEST (NearestSoundChooserTest, ChoosingByFeaturesFollowsTheInputAndItsPull)
{
    const auto& library = getRealLibrary();
    ClusteringSearch search;
    ASSERT_TRUE (load (search, library.database));
    NearestSoundChooser chooser (search);
    corpusmaker::FrameAnalyser analyser (256, 512, 44100);

    // No samples have been pushed yet, and the answer is the silence sound at position 0.
    const auto silent = chooser.chooseByFeatures (analyser);
    EXPECT_EQ (silent.soundId, kSilenceId);
    EXPECT_EQ (silent.position, 0.0f);

    for (const auto frequency : {300.0, 1000.0, 9000.0})
    {
        SCOPED_TRACE (frequency);
        std::vector<float> hop (256);
        for (int block = 0; block < 2; ++block)
        {
            // The phase runs on across the two blocks, so the tone has no jump where they meet.
            for (int i = 0; i < 256; ++i)
                hop[static_cast<size_t> (i)] = 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (block * 256 + i) / 44100.0));
            analyser.pushSamples (hop.data());
        }
        const auto centroid = analyser.spectralCentroid();
        const auto average = search.getAverageCentroid();
        // With an average of 3000, a centroid of 9000 is searched at 10500 and one of 300 at 1800,
        // while one of 1000 is exactly 2000 away and stays as it is.
        const auto ty = std::abs (average - centroid) > 2000.0f ? centroid + 0.5f * average : centroid;
        const auto expected = search.findNearest (analyser.peak(), ty, analyser.spectralFlatness(), 50.0f);
        const auto start = chooser.chooseByFeatures (analyser);
        EXPECT_EQ (start.soundId, expected.name);
        EXPECT_EQ (start.position, static_cast<float> (expected.id));
        EXPECT_EQ (start.soundIndex, search.getSoundIndex (expected.name));
        // Without this, a search that found silence on both sides would pass the checks above.
        EXPECT_NE (start.soundId, kSilenceId);
    }
}
