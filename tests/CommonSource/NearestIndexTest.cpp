// The grain engine's nearest-frame search, worked four frames at a time, against the search's own
// one-by-one scan: the same frame for targets on a real library (many of them on or between its
// own frames), on a library full of equal distances, and for targets that are not numbers.
#include "AudioTestLibraries.h"
#include "TestEnvironment.h"

#include <CommonSource/Audio/NearestSoundChooser.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using sonaplex::audio::ClusteringSearch;
using sonaplex::audio::NearestSoundChooser;
using namespace sonaplex::audio::test;

namespace
{
bool load (ClusteringSearch& search, const juce::File& database)
{
    std::map<int, juce::String> idToPath;
    search.checkAudioFiles (database.getFullPathName(), idToPath);
    return search.loadDatabase (database.getFullPathName());
}
} // namespace

TEST (NearestIndex, FindsTheFrameTheOneByOneScanFindsOnARealLibrary)
{
    ClusteringSearch search;
    ASSERT_TRUE (load (search, getRealLibrary().database));
    const auto& points = search.getPoints();
    ASSERT_GT (points.size(), (size_t) 500);

    std::mt19937 random (31u);
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    for (int k = 0; k < 4000; ++k)
    {
        // A frame's own features, or a point between two frames, with a few widths.
        const auto& a = points[random() % points.size()];
        const auto& b = points[random() % points.size()];
        const auto t = k % 2 == 0 ? 0.0f : static_cast<float> (random() % 1000) / 1000.0f;
        auto x = a.x + (b.x - a.x) * t;
        const auto y = a.y + (b.y - a.y) * t;
        auto z = a.z + (b.z - a.z) * t;
        const float widths[] = {50.0f, 1.0f, 400.0f, 0.0f};
        const auto width = widths[k % 4];
        if (k % 97 == 0)
            x = nan;
        if (k % 89 == 0)
            z = std::numeric_limits<float>::infinity();
        ASSERT_EQ (NearestSoundChooser::nearestIndex (search, x, y, z, width), search.findNearestIndex (x, y, z, width))
            << "target " << k << ": " << x << ", " << y << ", " << z << " width " << width;
    }
}

TEST (NearestIndex, KeepsTheEarliestOfEqualDistancesInWindowsOfEveryLength)
{
    sonaplex::test::ScopedTempFolder temp;
    // 300 frames with only four x values and one z: most distances in a window are equal.
    juce::String rows = "INSERT INTO AllTablesSC VALUES ";
    std::mt19937 random (7u);
    for (int i = 0; i < 300; ++i)
        rows << (i > 0 ? "," : "") << "(" << i * 256 << ", 5000001, " << static_cast<int> (random() % 4) / 4.0 << ", " << static_cast<int> (random() % 600) << ", 0.5, '', 0, -1, 0, 0)";
    ClusteringSearch search;
    ASSERT_TRUE (load (search, makeDatabase (temp.get(), rows + ";")));

    int checked = 0;
    for (int y = -10; y <= 620; y += 3)
        for (const auto width : {0.0f, 2.0f, 5.0f, 11.0f, 30.0f, 1000.0f})
            for (const auto x : {0.0f, 0.125f, 0.25f, 0.6f, 1.0f})
            {
                ASSERT_EQ (NearestSoundChooser::nearestIndex (search, x, static_cast<float> (y), 0.5f, width), search.findNearestIndex (x, static_cast<float> (y), 0.5f, width))
                    << "y " << y << " width " << width << " x " << x;
                ++checked;
            }
    EXPECT_GT (checked, 1000);

    ClusteringSearch empty;
    EXPECT_EQ (NearestSoundChooser::nearestIndex (empty, 0.5f, 100.0f, 0.5f, 50.0f), -1);
}
