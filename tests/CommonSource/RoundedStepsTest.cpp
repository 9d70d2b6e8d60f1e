// Repeated additions in closed form against the loop of `x += step`, bit for bit, in float and
// double: rising and falling, either sign, across powers of two, from and towards zero, with steps
// halfway between two numbers, as the engines' envelopes, ramps and counters run.
#include <CommonSource/Audio/RoundedSteps.h>

#include <BitPattern.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

using sonaplex::audio::RoundedSteps;
using sonaplex::test::bitsOf;

namespace
{
// Every run the closed form claims, and advance over n additions, against the loop. Returns how
// many additions it left to the loop.
template <typename T>
int expectAsTheLoop (T start, T step, int n, const std::string& label)
{
    int single = 0;
    T looped = start;
    int i = 0;
    while (i < n)
    {
        T r{};
        const auto k = RoundedSteps::exactRun (looped, step, n - i, r);
        EXPECT_GE (k, 0) << label;
        EXPECT_LE (k, n - i) << label;
        const auto from = looped;
        for (int m = 1; m <= k; ++m)
        {
            looped += step;
            if (bitsOf (static_cast<T> (from + static_cast<T> (m) * r)) != bitsOf (looped))
            {
                ADD_FAILURE() << label << ", addition " << i + m << " from " << from;
                return single;
            }
        }
        if (k == 0)
        {
            looped += step;
            ++single;
        }
        i += k == 0 ? 1 : k;
    }
    T expected = start;
    for (int m = 0; m < n; ++m)
        expected += step;
    EXPECT_EQ (bitsOf (RoundedSteps::advance (start, step, n)), bitsOf (expected)) << label << ": advance";
    return single;
}

template <typename T>
T halfSpacingAt (T x)
{
    int exponent = 0;
    std::frexp (x, &exponent);
    return std::ldexp (T (1), exponent - std::numeric_limits<T>::digits - 1);
}
} // namespace

TEST (RoundedSteps, ClosedFormRunsAreTheLoopsSums)
{
    // An envelope's attack and decay as the transient voices run them: only a few additions at
    // each power of two are left to the loop.
    EXPECT_LT (expectAsTheLoop (0.0f, 1.0f / 4824.0f, 4824, "attack from zero"), 60);
    EXPECT_LT (expectAsTheLoop (1.0f, -1.0f / 31000.0f, 31000, "decay to zero"), 80);
    EXPECT_LT (expectAsTheLoop (0.37f, (0.02f - 0.37f) / 960.0f, 960, "a level ramp down"), 30);
    EXPECT_LT (expectAsTheLoop (0.02f, (0.9f - 0.02f) / 960.0f, 960, "a level ramp up"), 30);
    expectAsTheLoop (-0.3f, 0.001f, 2000, "through zero");
    EXPECT_LT (expectAsTheLoop (72000.0, -1.0, 70000, "a counter of whole samples"), 60);
    expectAsTheLoop (66150.0, -static_cast<double> (0.3f) * 2.0, 100000, "a counter of a float speed");
    expectAsTheLoop (12345.6, 0.91875, 5000, "positions");
    expectAsTheLoop (-12345.6, -0.91875, 5000, "negative positions");
    expectAsTheLoop (1.0e-30f, 1.0e-31f, 100, "tiny");
    expectAsTheLoop (3.0f, 1.0e-9f, 100, "a step too small to move");
    // Odd multiples of the spacing, so that rounding half to even goes up, then down.
    expectAsTheLoop (std::nextafter (20000.0, 30000.0), 0.5 + halfSpacingAt (20000.0), 300, "halfway, double");
    expectAsTheLoop (std::nextafter (200.0f, 300.0f), 0.5f + halfSpacingAt (200.0f), 300, "halfway, float");

    const auto seed = 77u;
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> startAt (-2.0f, 2.0f), stepOf (-0.01f, 0.01f);
    std::uniform_real_distribution<double> startAtD (-1.0e5, 1.0e5), stepOfD (-3.0, 3.0);
    for (int run = 0; run < 300; ++run)
    {
        expectAsTheLoop (startAt (random), stepOf (random), 1 + run * 7, "float run " + std::to_string (run) + " (seed " + std::to_string (seed) + ")");
        expectAsTheLoop (startAtD (random), stepOfD (random), 1 + run * 7, "double run " + std::to_string (run) + " (seed " + std::to_string (seed) + ")");
    }
}
