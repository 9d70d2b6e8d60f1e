/*
 * Pins the two square-wave table sets: first the levels, then the differences and cubic
 * coefficients derived from them, and last what linear and cubic interpolation read between
 * entries. Most checks loop over squareSets, so one list of derived contents, nonZeroRows, serves
 * both polarities. The tables count as one closed period of 4096 entries: entry 4095 is followed
 * by entry 0, which gives the wave its second edge.
 */
#include "TableChecks.h"

#include <data/LfoWavetableSet.h>

using namespace sonaplex::data;
using namespace sonaplex::test;

namespace
{
struct SquareSet
{
    const char* name;
    LfoWavetableSet set;
    double high, low;
};

const SquareSet squareSets[] = {
    {"square unipolar", lfoSquareUnipolar, 1.0, 0.0},
    {"square bipolar", lfoSquareBipolar, 0.5, -0.5},
};

// The complete non-zero contents of the derived tables, equal for both polarities.
struct NonZeroRow
{
    int i;
    double difference, c3, c2, c1;
};

// A segment reads entries i-1 to i+2, so three segments see each edge. Row 2047 sees 1, 1, 0, 0:
// c3 = -0.5 + 1.5 = 1.0, c2 = 1 - 2.5 = -1.5, c1 = 0.5 * (0 - 1) = -0.5.
const NonZeroRow nonZeroRows[] = {
    {0, 0.0, 0.5, -1.0, 0.5},
    {2046, 0.0, -0.5, 0.5, 0.0},
    {2047, -1.0, 1.0, -1.5, -0.5},
    {2048, 0.0, -0.5, 1.0, -0.5},
    {4094, 0.0, 0.5, -0.5, 0.0},
    {4095, 1.0, -1.0, 1.5, 0.5},
};
} // namespace

TEST (SquareTablesTest, ValuesHoldHighThenLow)
{
    for (const auto& square : squareSets)
    {
        SCOPED_TRACE (square.name);
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (bitsOf (square.set.values[i]), bitsOf (i < 2048 ? square.high : square.low)) << i;
    }
    for (int i = 0; i < 4096; ++i)
    {
        ASSERT_EQ (squareBipolarValues[i], kLfoSquareUnipolarValues[i] - 0.5) << i;
        // Half a period on, the sign flips; at() wraps the index, so i = 2048 is compared with
        // entry 0.
        ASSERT_EQ (squareBipolarValues[i], -at (squareBipolarValues, i + 2048)) << i;
        ASSERT_EQ (squareBipolarValues[i], -squareBipolarValues[4095 - i]) << i;
    }
}

TEST (SquareTablesTest, DerivedTablesAreTheCompleteListedContents)
{
    for (const auto& square : squareSets)
    {
        SCOPED_TRACE (square.name);
        const auto& s = square.set;
        for (int i = 0; i < 4096; ++i)
        {
            // An index without a row keeps these zeros, so an unlisted non-zero entry fails too.
            NonZeroRow expected{i, 0.0, 0.0, 0.0, 0.0};
            for (const auto& row : nonZeroRows)
                if (row.i == i)
                    expected = row;
            // Bit comparison: every zero must be +0.0.
            ASSERT_EQ (bitsOf (s.differences[i]), bitsOf (expected.difference)) << i;
            ASSERT_EQ (bitsOf (s.cubic3[i]), bitsOf (expected.c3)) << i;
            ASSERT_EQ (bitsOf (s.cubic2[i]), bitsOf (expected.c2)) << i;
            ASSERT_EQ (bitsOf (s.cubic1[i]), bitsOf (expected.c1)) << i;
            // The cubic ends exactly on the next value.
            ASSERT_EQ (s.cubic1[i] + s.cubic2[i] + s.cubic3[i], s.differences[i]) << i;
            ASSERT_EQ (s.values[i] + s.differences[i], at (s.values, i + 1)) << i;
        }
        EXPECT_EQ (countIf (s.cubic3, [] (int, double v)
                            { return bitsOf (v) == 0; }),
                   4090);
        EXPECT_EQ (countIf (s.cubic2, [] (int, double v)
                            { return bitsOf (v) == 0; }),
                   4090);
        // c1 does not use entry i+2, so rows 2046 and 4094 have a zero here and only four entries
        // remain: 4096 - 4 = 4092.
        EXPECT_EQ (countIf (s.cubic1, [] (int, double v)
                            { return bitsOf (v) == 0; }),
                   4092);
        EXPECT_EQ (countIf (s.differences, [] (int, double v)
                            { return bitsOf (v) == 0; }),
                   4094);
        double sum = 0;
        for (int i = 0; i < 4096; ++i)
            sum += s.differences[i];
        EXPECT_EQ (sum, 0.0);
        for (const LfoTable table : {s.values, s.differences, s.cubic3, s.cubic2, s.cubic1})
            EXPECT_EQ (countNegativeZeros (table), 0);
    }
}

TEST (SquareTablesTest, CubicReadingCrossesTheEdgesAndOvershoots)
{
    // Segment 0 leaves the level by 0.5t^3 - t^2 + 0.5t, which peaks at t = 1/3 with 1/54 - 6/54 +
    // 9/54 = 2/27.
    constexpr double overshoot = 2.0 / 27.0;
    for (const auto& square : squareSets)
    {
        SCOPED_TRACE (square.name);
        const auto& s = square.set;
        const auto extremes = [&] (int i)
        { return segmentExtremes (s.values, s.cubic3, s.cubic2, s.cubic1, i); };

        for (const int flat : {1, 1000, 2045, 2049, 3000, 4093})
        {
            const auto e = extremes (flat);
            EXPECT_EQ (e.minimum, e.maximum) << flat;
        }
        EXPECT_TRUE (extremes (2047).isMonotonic);
        EXPECT_TRUE (extremes (4095).isMonotonic);
        EXPECT_EQ (cubicAt (s.values, s.cubic3, s.cubic2, s.cubic1, 2047, 1.0), square.low);
        EXPECT_EQ (cubicAt (s.values, s.cubic3, s.cubic2, s.cubic1, 4095, 1.0), square.high);

        EXPECT_NEAR (cubicAt (s.values, s.cubic3, s.cubic2, s.cubic1, 0, 1.0 / 3.0), square.high + overshoot, 1e-12);
        EXPECT_NEAR (cubicAt (s.values, s.cubic3, s.cubic2, s.cubic1, 2046, 2.0 / 3.0), square.high + overshoot, 1e-12);
        EXPECT_NEAR (cubicAt (s.values, s.cubic3, s.cubic2, s.cubic1, 2048, 1.0 / 3.0), square.low - overshoot, 1e-12);
        EXPECT_NEAR (cubicAt (s.values, s.cubic3, s.cubic2, s.cubic1, 4094, 2.0 / 3.0), square.low - overshoot, 1e-12);
        EXPECT_NEAR (extremes (0).maximum, square.high + overshoot, 1e-6);
        EXPECT_NEAR (extremes (2048).minimum, square.low - overshoot, 1e-6);
    }
}

TEST (SquareTablesTest, LinearReadingFollowsTheEdges)
{
    // Quarters are exact in binary, so equality needs no tolerance: at t = 0.25 segment 2047 reads
    // 1 - 0.25 = 0.75.
    for (const double t : {0.0, 0.25, 0.5, 0.75})
    {
        EXPECT_EQ (kLfoSquareUnipolarValues[2047] + t * kLfoSquareUnipolarDifferences[2047], 1.0 - t);
        EXPECT_EQ (kLfoSquareUnipolarValues[4095] + t * kLfoSquareUnipolarDifferences[4095], t);
        EXPECT_EQ (kLfoSquareUnipolarValues[100] + t * kLfoSquareUnipolarDifferences[100], 1.0);
        EXPECT_EQ (kLfoSquareUnipolarValues[3000] + t * kLfoSquareUnipolarDifferences[3000], 0.0);
    }
}
