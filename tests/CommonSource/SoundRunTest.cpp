// A run of positions and the samples read at them, several at a time, against the loop of
// `position += increment` and SoundStore::interpolate one position after another: bit for bit,
// for increments that round on every sum, that lie halfway between two doubles, runs that cross
// a power of two, start below one, run off either end of the sound, and sounds of 1 to 3 samples.
#include <CommonSource/Audio/Library/SoundStore.h>
#include <CommonSource/Audio/SoundRun.h>

#include <BitPattern.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using sonaplex::audio::SoundRun;
using sonaplex::audio::SoundStore;
using sonaplex::test::bitsOf;

namespace
{
// The positions and samples one by one, as the engines read them before.
void expectAsOneByOne (const std::vector<float>& sound, double start, double increment, int count, const std::string& label)
{
    std::vector<double> positions (static_cast<size_t> (count));
    SoundRun::fillPositions (start, increment, count, positions.data());
    std::vector<float> values (static_cast<size_t> (count));
    SoundRun::interpolate (sound.data(), static_cast<int> (sound.size()), positions.data(), count, values.data());
    std::vector<float> read (static_cast<size_t> (count));
    const auto last = SoundRun::read (sound.data(), static_cast<int> (sound.size()), start, increment, count, read.data());
    // Weighed and added to what is there, as a grain's window and sum are.
    std::vector<float> weights (static_cast<size_t> (count)), sum (static_cast<size_t> (count)), expectedSum (static_cast<size_t> (count));
    for (int i = 0; i < count; ++i)
    {
        weights[static_cast<size_t> (i)] = 0.5f * std::sin (0.01f * static_cast<float> (i));
        sum[static_cast<size_t> (i)] = expectedSum[static_cast<size_t> (i)] = 0.25f * std::cos (0.3f * static_cast<float> (i));
    }
    const auto lastWeighted = SoundRun::addWeighted (sound.data(), static_cast<int> (sound.size()), start, increment, count, weights.data(), sum.data());

    auto position = start;
    for (int i = 0; i < count; ++i)
    {
        ASSERT_EQ (bitsOf (positions[static_cast<size_t> (i)]), bitsOf (position)) << label << ", position " << i << ": " << positions[static_cast<size_t> (i)] << " against " << position;
        const auto expected = SoundStore::interpolate (sound.data(), static_cast<int> (sound.size()), position);
        ASSERT_EQ (bitsOf (values[static_cast<size_t> (i)]), bitsOf (expected)) << label << ", sample " << i << " at " << position;
        ASSERT_EQ (bitsOf (read[static_cast<size_t> (i)]), bitsOf (expected)) << label << ", sample " << i << " read along the run at " << position;
        expectedSum[static_cast<size_t> (i)] += expected * weights[static_cast<size_t> (i)];
        ASSERT_EQ (bitsOf (sum[static_cast<size_t> (i)]), bitsOf (expectedSum[static_cast<size_t> (i)])) << label << ", sample " << i << " weighed and added at " << position;
        if (i == count - 1)
        {
            ASSERT_EQ (bitsOf (last), bitsOf (position)) << label << ": the run's last position";
            ASSERT_EQ (bitsOf (lastWeighted), bitsOf (position)) << label << ": the weighed run's last position";
        }
        position += increment;
    }
}
} // namespace

TEST (SoundRun, PositionsAndSamplesAreThoseOfTheLoopOneByOne)
{
    const auto seed = 20260313u;
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    std::vector<float> sound (50000);
    for (auto& x : sound)
        x = sample (random);

    const auto halfUlpAt = [] (double x)
    {
        int exponent = 0;
        std::frexp (x, &exponent);
        return std::ldexp (1.0, exponent - 54);
    };

    struct Case
    {
        const char* name;
        double start, increment;
        int count;
    };
    const Case cases[] = {
        {"44.1 kHz read at 48 kHz", 12345.0 * 0.91875, 0.91875, 256},
        {"slowed, as a float speed makes it", 3000.25, static_cast<double> (0.3f) * 2.0 * 0.91875, 256},
        {"sped up", 7.5, 1.7 * 0.91875, 256},
        {"crossing 2^15", 32760.3, 0.91875, 64},
        {"crossing 2^4", 14.0, 0.125 + 1.0e-9, 64},
        {"from zero", 0.0, 0.91875, 64},
        {"from below one", 0.4, 0.3, 64},
        {"whole steps", 100.0, 1.0, 256},
        // Starts on odd multiples of the spacing of doubles there, so that rounding half to even
        // takes the first sum up and the later ones down.
        {"halfway between two doubles", std::nextafter (20000.0, 30000.0), 0.5 + halfUlpAt (20000.0), 256},
        {"halfway, below", std::nextafter (20000.5, 30000.0), 0.75 - halfUlpAt (20000.5), 256},
        {"off the end", 49900.3, 0.91875, 256},
        {"negative start", -3.7, 0.91875, 16},
        {"one sample", 5.0, 0.0, 7},
        {"longer than a chunk, crossing 2^13", 8000.1, 0.91875, 300},
        {"just inside the end", 49700.0, 0.91875, 256},
    };
    for (const auto& c : cases)
        expectAsOneByOne (sound, c.start, c.increment, c.count, c.name);

    // Random runs: starts anywhere in and around the sound, increments of every size the engines use.
    std::uniform_real_distribution<double> startAt (-10.0, 50010.0);
    std::uniform_real_distribution<double> speed (0.02, 2.0);
    std::uniform_real_distribution<double> ratio (0.2, 4.4);
    for (int run = 0; run < 2000; ++run)
        expectAsOneByOne (sound, startAt (random), speed (random) * ratio (random), 1 + run % 97, "random run " + std::to_string (run) + " (seed " + std::to_string (seed) + ")");
}

TEST (SoundRun, ShortSoundsAndPositionsThatAreNoNumbers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const std::vector<float>& sound : {std::vector<float>{0.5f}, std::vector<float>{0.5f, -0.25f}, std::vector<float>{0.5f, -0.25f, 0.75f}})
    {
        const std::vector<double> positions{0.0, 0.5, 1.0, 1.5, 2.0, 2.5, nan, -0.0, 3.0, -1.0, 1.25, 0.75};
        std::vector<float> values (positions.size());
        SoundRun::interpolate (sound.data(), static_cast<int> (sound.size()), positions.data(), static_cast<int> (positions.size()), values.data());
        for (size_t i = 0; i < positions.size(); ++i)
            EXPECT_EQ (bitsOf (values[i]), bitsOf (SoundStore::interpolate (sound.data(), static_cast<int> (sound.size()), positions[i])))
                << sound.size() << " samples, at " << positions[i];
    }
}
