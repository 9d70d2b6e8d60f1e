/*
 * Checks the unipolar and bipolar triangle sets from three sides. Chosen entries, extremes and
 * zero counts are pinned to stated numbers; the derived tables are recomputed in single precision
 * from the values of their own set; and each table is measured against an ideal triangle computed
 * in double precision by makeIdeal. The sets differ in how a half-way ninth digit is rounded, and
 * their derived tables differ slightly because each follows its own rounded values. Indices wrap
 * at 4096, and the wave turns at 1024 and 3072.
 */
#include "TableChecks.h"

#include <data/LfoWavetableSet.h>

#include <algorithm>
#include <cmath>

using namespace sonaplex::data;
using namespace sonaplex::test;

namespace
{
struct Row
{
    int i;
    double values, differences, c3, c2, c1;
};

// Compares bits, so a -0.0 in place of a stated 0.0 fails. Expectations are non-fatal, so one run
// shows every wrong column of a row. The index is used without wrapping and must lie in 0..4095.
void expectRows (const LfoWavetableSet& set, std::initializer_list<Row> rows)
{
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.i);
        EXPECT_EQ (bitsOf (set.values[row.i]), bitsOf (row.values)) << set.values[row.i];
        EXPECT_EQ (bitsOf (set.differences[row.i]), bitsOf (row.differences)) << set.differences[row.i];
        EXPECT_EQ (bitsOf (set.cubic3[row.i]), bitsOf (row.c3)) << set.cubic3[row.i];
        EXPECT_EQ (bitsOf (set.cubic2[row.i]), bitsOf (row.c2)) << set.cubic2[row.i];
        EXPECT_EQ (bitsOf (set.cubic1[row.i]), bitsOf (row.c1)) << set.cubic1[row.i];
    }
}

// Expects x in [0, 1) and does not wrap it. The pieces meet at the turns: x = 0.25 gives 2 - 1 = 1
// and x = 0.75 gives 3 - 4 = -1.
double tri (double x)
{
    return x < 0.25 ? 4 * x : x < 0.75 ? 2 - 4 * x
                                       : 4 * x - 4;
}

// The ideal tables of the piecewise-linear triangle (offset-free for the derived kinds).
struct IdealSet
{
    double values[4096], differences[4096], c3[4096], c2[4096], c1[4096];
};

IdealSet makeIdeal (double offset)
{
    IdealSet ideal{};
    // Wraps first, because the formulas below ask for entries -1 to 4097. The halved triangle
    // climbs 1/2048 = 0.00048828125 per entry, and the offset moves it to 0..1 (0.5) or -0.5..0.5
    // (0.0).
    const auto y = [offset] (int i)
    { return offset + 0.5 * tri ((double) (((i % 4096) + 4096) % 4096) / 4096.0); };
    for (int i = 0; i < 4096; ++i)
    {
        ideal.values[i] = y (i);
        ideal.differences[i] = y (i + 1) - y (i);
        ideal.c3[i] = -0.5 * y (i - 1) + 1.5 * y (i) - 1.5 * y (i + 1) + 0.5 * y (i + 2);
        ideal.c2[i] = y (i - 1) - 2.5 * y (i) + 2 * y (i + 1) - 0.5 * y (i + 2);
        ideal.c1[i] = 0.5 * (y (i + 1) - y (i - 1));
    }
    return ideal;
}

struct Departure
{
    double largest, largestAwayFromTurns;
    std::string at;
};

// The largest distance from the ideal, where it lies, and the largest more than 128 entries from 1024 and 3072.
Departure departure (LfoTable table, const double* ideal)
{
    Departure result{0, 0, ""};
    for (int i = 0; i < 4096; ++i)
        result.largest = std::max (result.largest, std::abs (table[i] - ideal[i]));
    // Needs a second pass, since the list of places can only be built once the final largest gap
    // is known.
    for (int i = 0; i < 4096; ++i)
    {
        const double gap = std::abs (table[i] - ideal[i]);
        // Gaps within 0.01 % of the largest count as equally large, so mirrored places are listed
        // together despite rounding. If the largest gap were 0, all indices would be listed.
        if (gap >= result.largest * (1 - 1e-4))
            result.at += (result.at.empty() ? "" : ",") + std::to_string (i);
        // Leaves out 896..1152 and 2944..3200, where the rounded-off turns would hide the small
        // errors of the straight stretches.
        if (std::abs (i - 1024) > 128 && std::abs (i - 3072) > 128)
            result.largestAwayFromTurns = std::max (result.largestAwayFromTurns, gap);
    }
    return result;
}
} // namespace

TEST (TriangleTablesTest, UnipolarWorkedEntries)
{
    expectRows (lfoTriangleUnipolar,
                {
                    {0, 0.5, 0.00048828125, -2.98023224e-08, 0.0, 0.000488251448},
                    {1023, 0.9995085, 0.000491499901, -0.000494599342, 0.000497817993, 0.000488400459},
                    {1024, 1.0, -0.000491499901, 0.000494599342, -0.000986099243, 0.0},
                    {1025, 0.9995085, -0.000485301018, -5.1856041e-06, 8.34465027e-06, -0.000488400459},
                    {2048, 0.49999997, -0.00048828125, -1.49011612e-08, 1.1920929e-07, -0.000488296151},
                    {3071, 0.000491499901, -0.000491499901, 0.000494584441, -0.000497668982, -0.00048841536},
                    {3072, 0.0, 0.000491499901, -0.000494584441, 0.000986084342, 0.0},
                    {4095, 0.499511778, 0.000488221645, 5.96046448e-08, -1.1920929e-07, 0.000488251448},
                });
    // The single here is exactly 0.5009765625, half-way between two nine-digit decimals. This set
    // rounds away from zero to ...563; rounding to even would give ...562.
    EXPECT_EQ (triangleUnipolarValues[2], 0.500976563);
}

TEST (TriangleTablesTest, BipolarWorkedEntries)
{
    expectRows (lfoTriangleBipolar,
                {
                    {0, 0.0, 0.00048828125, -2.712477e-08, 5.424954e-08, 0.000488254125},
                    {1023, 0.4995085, 0.000491470098, -0.000494539738, 0.000497698784, 0.000488400459},
                    {1024, 0.49999997, -0.000491470098, 0.000494539738, -0.000985980034, 0.0},
                    {1025, 0.4995085, -0.00048533082, -5.14090061e-06, 8.22544098e-06, -0.000488400459},
                    {2048, -2.78275341e-08, -0.000488282647, 0.0, 0.0, -0.000488282647},
                    {3071, -0.4995085, -0.000491470098, 0.000494539738, -0.000497698784, -0.000488400459},
                    {3072, -0.49999997, 0.000491470098, -0.000494539738, 0.000985980034, 0.0},
                    {4095, -0.000488226971, 0.000488226971, 5.49771357e-08, -8.28295015e-08, 0.000488254795},
                });
    // Entries 25 and 27 show ties going to the even digit: 25/2048 = 0.01220703125 drops to
    // ...312, while 27/2048 = 0.01318359375 rises to ...938. Entries 21 and 729 lie slightly above
    // i/2048, which for 729 is 0.35595703125.
    expectEntries ("triangleBipolarValues", triangleBipolarValues, {{21, 0.0102539081}, {25, 0.0122070312}, {27, 0.0131835938}, {729, 0.355957091}});
    expectEntries ("triangleBipolarDifferences", triangleBipolarDifferences, {{2046, -0.000488282647}, {2047, -0.000488282647}, {4094, 0.000488282647}});
}

TEST (TriangleTablesTest, RangesAndZeros)
{
    const struct
    {
        const char* name;
        LfoTable table;
        double minimum;
        const char* minimumAt;
        double maximum;
        const char* maximumAt;
        int zeros; // -1: the count is not pinned for this table
    } rows[] = {
        {"triangleUnipolarValues", triangleUnipolarValues, 0.0, "3072", 1.0, "1024", 1},
        {"triangleUnipolarDifferences", triangleUnipolarDifferences, -0.000491499901, "1024,3071", 0.000491499901, "1023,3072", 0},
        {"triangleUnipolarC3", triangleUnipolarC3, -0.000494599342, "1023", 0.000494599342, "1024", 2484},
        {"triangleUnipolarC2", triangleUnipolarC2, -0.000986099243, "1024", 0.000986084342, "3072", 2423},
        {"triangleUnipolarC1", triangleUnipolarC1, -0.000488698483, "1030", 0.000488698483, "1018", 2},
        {"triangleBipolarValues", triangleBipolarValues, -0.49999997, "3072", 0.49999997, "1024", 1},
        {"triangleBipolarDifferences", triangleBipolarDifferences, -0.000491470098, "1024,3071", 0.000491470098, "1023,3072", 0},
        {"triangleBipolarC3", triangleBipolarC3, -0.000494539738, "1023,3072", 0.000494539738, "1024,3071", -1},
        {"triangleBipolarC2", triangleBipolarC2, -0.000985980034, "1024", 0.000985980034, "3072", -1},
        {"triangleBipolarC1", triangleBipolarC1, -0.000488683581, "1030,3066", 0.000488683581, "1018,3078", 2},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (*std::min_element (row.table, row.table + 4096), row.minimum);
        // Searches by bits, so an extreme must occur at these indices and nowhere else; the text
        // lists them in ascending order without spaces.
        EXPECT_EQ (indicesOf (row.table, row.minimum), row.minimumAt);
        EXPECT_EQ (*std::max_element (row.table, row.table + 4096), row.maximum);
        EXPECT_EQ (indicesOf (row.table, row.maximum), row.maximumAt);
        if (row.zeros >= 0)
        {
            EXPECT_EQ (countIf (row.table, [] (int, double v)
                                { return v == 0.0; }),
                       row.zeros);
        }
        EXPECT_EQ (countNegativeZeros (row.table), 0);
    }
    // At a turn both neighbours are equal, so their halved difference is exactly zero.
    EXPECT_EQ (indicesOf (triangleUnipolarC1, 0.0), "1024,3072");
    EXPECT_EQ (indicesOf (triangleBipolarC1, 0.0), "1024,3072");
    EXPECT_EQ (indicesOf (triangleBipolarValues, 0.0), "0");
    // This is the single just below 0.5, so the falling middle crossing is not exact, unlike entry
    // 0.
    EXPECT_EQ (triangleUnipolarValues[2048], 0.49999997);
}

TEST (TriangleTablesTest, HalfWayValuesFollowEachSetsRule)
{
    int unipolarTies = 0;
    for (int i = 0; i < 4096; ++i)
    {
        // Nine significant digits identify a single uniquely, so the cast recovers the number from
        // which the entry was written.
        const float v = single (triangleUnipolarValues, i);
        if (isNineDigitTie (v))
        {
            ++unipolarTies;
            EXPECT_GT (std::abs (triangleUnipolarValues[i]), std::abs ((double) v)) << i;
        }
    }
    EXPECT_EQ (unipolarTies, 537);

    // The derived tables contain no ties, so the rounding rule cannot affect them and the default
    // serves for both sets below.
    const LfoTable derived[] = {triangleUnipolarDifferences, triangleUnipolarC3, triangleUnipolarC2, triangleUnipolarC1, triangleBipolarDifferences, triangleBipolarC3, triangleBipolarC2, triangleBipolarC1};
    for (const auto table : derived)
        EXPECT_EQ (countIf (table, [] (int, double v)
                            { return isNineDigitTie ((float) v); }),
                   0);

    expectNineDigitEntries ("triangleUnipolarValues", triangleUnipolarValues, true);
    expectNineDigitEntries ("triangleBipolarValues", triangleBipolarValues, false);
    for (const auto table : derived)
        expectNineDigitEntries ("derived", table);
}

TEST (TriangleTablesTest, DerivedTablesFollowTheSingleChainOfTheirOwnSet)
{
    for (const auto& set : {lfoTriangleUnipolar, lfoTriangleBipolar})
    {
        for (int i = 0; i < 4096; ++i)
        {
            const float ym1 = single (set.values, i - 1), y0 = single (set.values, i), y1 = single (set.values, i + 1), y2 = single (set.values, i + 2);
            ASSERT_EQ (single (set.differences, i), y1 - y0) << i;
            // The grouping is part of the expectation: single-precision sums round after each
            // step, so an algebraically equal rearrangement can miss the table by a unit.
            ASSERT_EQ (single (set.cubic3, i), 0.5f * ((3.0f * (y0 - y1) - ym1) + y2)) << i;
            ASSERT_EQ (single (set.cubic2, i), (ym1 + 2.0f * y1) - (2.5f * y0 + 0.5f * y2)) << i;
            ASSERT_EQ (single (set.cubic1, i), 0.5f * (y1 - ym1)) << i;
        }
    }
    // The wrap: not the values that holding the index at the ends would give.
    EXPECT_NE (triangleUnipolarC1[0], 0.000244140625);
    // Holding entry -1 at 0.5 would give c1 = 0.5 * 0.00048828125 = 0.000244140625 and c3 the
    // negative of that. Wrapping to entry 4095 (0.499511778) gives about 0.000488251 for c1.
    EXPECT_NE (triangleUnipolarC3[0], -0.000244140625);
    // The exact combination at unipolar C2[0] is 2^-24, but the half-way sum went to the even single.
    const double exact = (double) single (triangleUnipolarValues, -1) - 2.5 * single (triangleUnipolarValues, 0) + 2.0 * single (triangleUnipolarValues, 1) - 0.5 * single (triangleUnipolarValues, 2);
    // In single precision the first sum is 1.50048828125 + 2^-24, half-way between neighbours
    // 2^-23 apart. It falls to 1.50048828125, the second sum has the same value, and C2[0] becomes
    // 0.0.
    EXPECT_EQ (exact, std::ldexp (1.0, -24));
}

TEST (TriangleTablesTest, UnipolarSetAgainstTheIdealTriangle)
{
    // Static, so that the lambda below can read it without a capture.
    static const IdealSet ideal = makeIdeal (0.5);
    EXPECT_EQ (countIf (triangleUnipolarValues, [] (int i, double v)
                        { return v == ideal.values[i]; }),
               535);

    const struct
    {
        const char* name;
        LfoTable table;
        const double* ideal;
        double largest;
        const char* at;
        double awayFromTurns;
    } rows[] = {
        {"Values", triangleUnipolarValues, ideal.values, 3.21875e-6, "1023,1025,3071,3073", 1.49e-7},
        {"Differences", triangleUnipolarDifferences, ideal.differences, 3.21865e-6, "1023,1024,3071,3072", 1.79e-7},
        {"C3", triangleUnipolarC3, ideal.c3, 6.31809e-6, "1023,1024", 2.09e-7},
        {"C2", triangleUnipolarC2, ideal.c2, 9.53674e-6, "1023,1024", 2.98e-7},
        {"C1", triangleUnipolarC1, ideal.c1, 1.31130e-6, "1020,1028,3068,3076", 1.04e-7},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto d = departure (row.table, row.ideal);
        // Entry 1023 gives the first row: 0.99951171875 - 0.9995085 = 3.21875e-6.
        EXPECT_NEAR (d.largest, row.largest, row.largest * 1e-4);
        // The list is exact, so near misses matter: C3 at 3071 is off by 6.30319e-6, just outside
        // the band below 6.31809e-6, and is not named.
        EXPECT_EQ (d.at, row.at);
        EXPECT_NEAR (d.largestAwayFromTurns, row.awayFromTurns, 0.01e-7);
    }
}

TEST (TriangleTablesTest, BipolarSetAgainstTheIdealTriangle)
{
    // Away from the turns the shipped set's bounds hold up to what its open
    // entries (the farther arcsine neighbours) may move each kind.
    static const IdealSet ideal = makeIdeal (0.0);
    const struct
    {
        const char* name;
        LfoTable table;
        const double* ideal;
        double largest;
        const char* at;
        double awayFromTurns, openEntryShift;
    } rows[] = {
        {"Values", triangleBipolarValues, ideal.values, 3.21875e-6, "1023,1025,3071,3073", 1.49e-7, 6.0e-8},
        {"Differences", triangleBipolarDifferences, ideal.differences, 3.18885e-6, "1023,1024,3071,3072", 1.79e-7, 5.96e-8},
        {"C3", triangleBipolarC3, ideal.c3, 6.25849e-6, "1023,1024,3071,3072", 2.24e-7, 1.04e-7},
        {"C2", triangleBipolarC2, ideal.c2, 9.41753e-6, "1023,1024,3071,3072", 3.58e-7, 2.38e-7},
        {"C1", triangleBipolarC1, ideal.c1, 1.31130e-6, "1020,1028,3068,3076", 8.94e-8, 2.98e-8},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto d = departure (row.table, row.ideal);
        EXPECT_NEAR (d.largest, row.largest, row.largest * 1e-4);
        EXPECT_EQ (d.at, row.at);
        // An upper bound instead of a pinned number, for Values 1.49e-7 + 6.0e-8 = 2.09e-7. The
        // largest gaps sit at the turns and stay pinned above.
        EXPECT_LE (d.largestAwayFromTurns, row.awayFromTurns + row.openEntryShift);
    }
}
