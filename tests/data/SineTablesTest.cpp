/*
 * Pins the sine tables down to the rounding of the single-precision arithmetic behind them. An
 * entry is a float, written with nine significant digits and stored as the double nearest to that
 * text. The tests therefore work on two levels: single recovers the float to replay a calculation,
 * while bitsOf and direct comparison look at the stored double. Relations that an ideal sine obeys
 * everywhere hold here for some indices only, so the tests state how many; a count that moves
 * points to changed rounding.
 */
#include "TableChecks.h"

#include <data/LfoWavetableSet.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace sonaplex::data;
using namespace sonaplex::test;

namespace
{
// Used for the ideal reference curves in double. The table values come from a float phase instead,
// so they depart from these curves.
constexpr double twoPi = 6.283185307179586476925;

int distinctValues (LfoTable table)
{
    // Equality of doubles decides, so entries that differ just in the ninth digit count
    // separately.
    return (int) std::set<double> (table, table + 4096).size();
}

// The indices holding the table's smallest or largest entry.
std::string indicesOfExtreme (LfoTable table, bool largest)
{
    // A plateau is reported in full: the extreme is found first, then the indices whose entry
    // equals it exactly are collected.
    const auto extreme = largest ? *std::max_element (table, table + 4096) : *std::min_element (table, table + 4096);
    return indicesOf (table, extreme);
}

struct UnitCheck
{
    // The extremes are counted in units of 2^-26, about 1.49e-8; 17 units, for example, are
    // 2.5331974e-07.
    int minimumUnits, maximumUnits, distinct;
};

// Entries as whole multiples of 2^-26, their range and their variety.
UnitCheck inUnitsOf2ToMinus26 (LfoTable table)
{
    std::set<long> units;
    for (int i = 0; i < 4096; ++i)
    {
        // Scaling by a power of two is exact, so a fraction left over means the float isn't a
        // multiple of 2^-26. The float is needed here because the nine-digit double lies slightly
        // beside the multiple.
        const double scaled = std::ldexp ((double) single (table, i), 26);
        EXPECT_EQ (scaled, std::round (scaled)) << i;
        units.insert (std::lround (scaled));
    }
    // The set keeps its elements sorted, so the first and the last are the range.
    return {(int) *units.begin(), (int) *units.rbegin(), (int) units.size()};
}
} // namespace

TEST (SineTablesTest, UnipolarValuesAndDifferencesWorkedEntries)
{
    const struct
    {
        int i;
        // Bit patterns of the floats in the order of calculation: the phase, the sine of that
        // phase and the resulting entry, 0.5 plus half the sine.
        std::uint32_t x, s, y;
        double value, difference;
    } rows[] = {
        {0, 0x00000000, 0x00000000, 0x3F000000, 0.5, 0.000766992569},
        {1, 0x3AC90FDB, 0x3AC90FD6, 0x3F003244, 0.500766993, 0.000766992569},
        {1023, 0x3FC8DD97, 0x3F7FFFEC, 0x3F7FFFF6, 0.999999404, 5.96046448e-07},
        {1024, 0x3FC90FDB, 0x3F800000, 0x3F800000, 1, -5.96046448e-07},
        {2047, 0x4048F6B9, 0x3AC90D0C, 0x3F003243, 0.500766933, -0.000766962767},
        {2048, 0x40490FDB, 0xB3BBBD2E, 0x3EFFFFFF, 0.49999997, -0.000766992569},
        {3071, 0x4096BF53, 0xBF7FFFEC, 0x35200000, 5.96046448e-07, -5.96046448e-07},
        {3072, 0x4096CBE4, 0xBF800000, 0x00000000, 0, 5.96046448e-07},
        {4095, 0x40C9034A, 0xBAC90A1D, 0x3EFF9B7B, 0.499233097, 0.000766903162},
    };
    // The float nearest to 2 pi.
    const float phaseConstant = floatFromBits (0x40C90FDB);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.i);
        // The product is rounded to float; the division by 4096, a power of two, is exact. Index
        // 2048 yields the float nearest to pi, which is a little above pi, so its sine is about
        // -8.74e-8 and not 0.
        const float x = phaseConstant * (float) row.i / 4096.0f;
        EXPECT_EQ (bitsOf (x), row.x);
        // The sine is taken in double and rounded to float once. A single-precision sine function
        // could differ in the last bit.
        EXPECT_EQ (bitsOf ((float) std::sin ((double) x)), row.s);
        EXPECT_EQ (bitsOf (single (kLfoSineUnipolarValues, row.i)), row.y);
        EXPECT_EQ (bitsOf (kLfoSineUnipolarValues[row.i]), bitsOf (row.value));
        EXPECT_EQ (bitsOf (kLfoSineUnipolarDifferences[row.i]), bitsOf (row.difference));
        // The sine bipolar value is half the same single-precision sine.
        EXPECT_EQ (single (kLfoSineBipolarValues, row.i), 0.5f * floatFromBits (row.s));
    }
    // A widened float would end in zero bits. The tail shows that the entry is the double nearest
    // to the text 5.96046448e-07.
    EXPECT_EQ (bitsOf (kLfoSineUnipolarValues[3071]), 0x3EA4000000237742ull);
}

TEST (SineTablesTest, UnipolarValuesRangeAndShape)
{
    const auto* y = kLfoSineUnipolarValues;
    EXPECT_EQ (indicesOf (y, 1.0), "1024");
    EXPECT_EQ (indicesOf (y, 0.0), "3072");
    // Index 2048 isn't listed, since it holds 0.49999997: the slightly negative sine there pulls
    // the float sum just below one half.
    EXPECT_EQ (indicesOf (y, 0.5), "0");
    EXPECT_EQ (bitsOf (y[3072]), 0u);
    EXPECT_EQ (indicesOf (y, 0.999999404), "1023,1025");
    EXPECT_EQ (indicesOf (y, 5.96046448e-07), "3071,3073");
    EXPECT_EQ (y[2048], 0.49999997);
    EXPECT_EQ (countIf (y, [] (int, double v)
                        { return v < 0.0 || v > 1.0; }),
               0);
    EXPECT_EQ (distinctValues (y), 3178);

    double largest = 0;
    int largestAt = -1;
    int doubleFormulaMatches = 0;
    for (int i = 0; i < 4096; ++i)
    {
        const double ideal = 0.5 + 0.5 * std::sin (twoPi * i / 4096.0);
        if (std::abs (y[i] - ideal) > largest)
        {
            largest = std::abs (y[i] - ideal);
            largestAt = i;
        }
        char text[32];
        // One digit before the point and eight after make nine significant digits, which are then
        // read back. This applies the tables' way of writing to a sine computed in double; as few
        // as 20 entries agree, so the table can't be regenerated that way.
        std::snprintf (text, sizeof (text), "%.8e", ideal);
        doubleFormulaMatches += std::strtod (text, nullptr) == y[i] ? 1 : 0;
    }
    EXPECT_NEAR (largest, 2.135e-7, 5e-10);
    // The phase here is about 6.03. Floats between 4 and 8 are 2^-21 apart, so the phase is
    // coarser late in the period than at its start.
    EXPECT_EQ (largestAt, 3929);
    EXPECT_EQ (doubleFormulaMatches, 20);

    // Half-period and mirror relations hold only in part.
    int halfPeriodSingle = 0, halfPeriodStored = 0;
    for (int k = 0; k < 2048; ++k)
    {
        // Widening before the addition keeps the sum from being rounded to float, which could hide
        // a small miss. At k = 0 the sum is 0.5 + 0.49999997 and doesn't count.
        halfPeriodSingle += (double) single (y, k) + (double) single (y, k + 2048) == 1.0 ? 1 : 0;
        halfPeriodStored += y[k] + y[k + 2048] == 1.0 ? 1 : 0;
    }
    EXPECT_EQ (halfPeriodSingle, 453);
    EXPECT_EQ (halfPeriodStored, 229);

    // Entries match for 51 steps on either side of the peak; 972 and 1076, 52 steps out, are the
    // first pair that differs.
    for (int k = 1; k <= 51; ++k)
        EXPECT_EQ (y[1024 - k], y[1024 + k]) << k;
    EXPECT_EQ (y[972], 0.998410165);
    EXPECT_EQ (y[1076], 0.998410106);
    // Around the trough the match ends sooner: 3039 and 3105, 33 steps out, already differ.
    for (int k = 1; k <= 32; ++k)
        EXPECT_EQ (y[3072 - k], y[3072 + k]) << k;
    EXPECT_EQ (y[3039], 0.00064048171);
    EXPECT_EQ (y[3105], 0.000640511513);
    int peakPairsDiffering = 0, troughPairsDiffering = 0;
    for (int k = 1; k <= 1024; ++k)
    {
        peakPairsDiffering += at (y, 1024 - k) != at (y, 1024 + k) ? 1 : 0;
        // at stands in for plain indexing because k = 1024 asks for index 4096, one past the end
        // of the array, which has to wrap to entry 0.
        troughPairsDiffering += at (y, 3072 - k) != at (y, 3072 + k) ? 1 : 0;
    }
    EXPECT_EQ (peakPairsDiffering, 423);
    EXPECT_EQ (troughPairsDiffering, 707);
    EXPECT_EQ (y[1], 0.500766993);
    EXPECT_EQ (y[2049], 0.499232978);
}

TEST (SineTablesTest, UnipolarDifferences)
{
    const auto* d = kLfoSineUnipolarDifferences;
    const auto* y = kLfoSineUnipolarValues;
    for (int i = 0; i < 4096; ++i)
    {
        // The step stored at i leads to i + 1, so the peak index 1024 already belongs to the
        // falling part and the trough index 3072 to the rising part.
        const bool isRising = i < 1024 || i >= 3072;
        EXPECT_EQ (d[i] > 0.0, isRising) << i;
        EXPECT_NE (d[i], 0.0) << i;
        // In single precision each step lands exactly on the next value.
        EXPECT_EQ (single (y, i) + single (d, i), single (y, i + 1)) << i;
    }
    // The largest step occurs several times because the values just above 0.5 sit on a grid of
    // floats 2^-24 apart, on which neighbouring steps often round alike.
    EXPECT_EQ (indicesOfExtreme (d, true), "0,1,2,3,5,4091,4093,4094");
    EXPECT_EQ (d[0], 0.000766992569);
    EXPECT_EQ (indicesOfExtreme (d, false), "2041,2043,2044,2045,2046,2048,2049,2050,2051");
    EXPECT_EQ (d[2041], -0.000766992569);
    EXPECT_EQ (indicesOf (d, 5.96046448e-07), "1023,3072");
    EXPECT_EQ (indicesOf (d, -5.96046448e-07), "1024,3071");
    EXPECT_EQ (d[4095], 0.000766903162);
    // Subtracting the stored entry from 0.5 gives about 0.000766903 and loses the last digits.
    // Differences have to be taken from the floats, before the values are cut to nine digits.
    EXPECT_NE (d[4095], 0.5 - y[4095]);
    EXPECT_EQ (distinctValues (d), 3273);
    // 0.0003662109375 has ten digits and lies half-way between two nine-digit numbers; it is
    // written with the even ninth digit, 8.
    expectEntries ("kLfoSineUnipolarDifferences", d, {{1348, -0.000366210938}, {2747, -0.000366210938}, {3396, 0.000366210938}});

    double largestGap = 0;
    int largestAt = -1;
    for (int i = 0; i < 4096; ++i)
    {
        // The same sum as in the loop above, but on the stored doubles. Here the nine-digit
        // writing of three entries leaves a gap, so a reader that adds value and difference
        // doesn't land exactly on the next entry.
        const double gap = std::abs (y[i] + d[i] - at (y, i + 1));
        if (gap > largestGap)
        {
            largestGap = gap;
            largestAt = i;
        }
    }
    EXPECT_LE (largestGap, 9.9e-10);
    EXPECT_EQ (largestAt, 1317);

    // Only these entries are the single-precision number itself.
    const auto widenedEntries = [] (LfoTable table)
    {
        // An index is listed when its nine digits spell a float exactly, as 0.5 does at index 0.
        // The entry 0.500766993 at index 1 doesn't, because its float needs more digits.
        std::string text;
        for (int i = 0; i < 4096; ++i)
            if (table[i] == (double) single (table, i))
                text += (text.empty() ? "" : ",") + std::to_string (i);
        return text;
    };
    EXPECT_EQ (widenedEntries (y), "0,1024,3072");
    EXPECT_EQ (widenedEntries (d), "196,1851,2244");
}

TEST (SineTablesTest, UnipolarAgainstBipolar)
{
    int shiftedDiffers = 0, offsetEqual = 0, differencesEqual = 0;
    for (int i = 0; i < 4096; ++i)
    {
        const float b = single (kLfoSineBipolarValues, i);
        EXPECT_EQ (single (kLfoSineUnipolarValues, i), 0.5f + b) << i;
        // 0.5f + b can fall on or close to the middle between two floats. The stored bipolar
        // double is slightly off b, and that is enough to tip the rounding to the other float.
        shiftedDiffers += (float) (kLfoSineBipolarValues[i] + 0.5) != single (kLfoSineUnipolarValues, i) ? 1 : 0;
        // Going back fails for 1721 entries, since the float sum dropped low bits of b. At index
        // 1, b is 0.000766990124, but the unipolar float less 0.5 is 0.000766992569.
        offsetEqual += (double) single (kLfoSineUnipolarValues, i) - 0.5 == (double) b ? 1 : 0;
        differencesEqual += kLfoSineUnipolarDifferences[i] == kLfoSineBipolarDifferences[i] ? 1 : 0;
    }
    EXPECT_EQ (shiftedDiffers, 721);
    EXPECT_EQ (offsetEqual, 2375);
    EXPECT_EQ (4096 - offsetEqual, 1721);
    EXPECT_EQ (differencesEqual, 2198);
    // The unipolar table has 0.000766992569 at this index. Its values near 0.5 are coarser than
    // the bipolar ones near 0, so the two difference tables can't stand in for each other.
    EXPECT_EQ (kLfoSineBipolarDifferences[0], 0.000766990124);
}

TEST (SineTablesTest, UnipolarCubicWorkedEntries)
{
    const struct
    {
        int i;
        double c3, c2, c1;
    } rows[] = {
        {0, -5.96046448e-08, 1.1920929e-07, 0.000766947865},
        {1, 0, 0, 0.000766992569},
        {1022, 0, -4.76837158e-07, 2.35438347e-06},
        {1023, 0, -7.15255737e-07, 1.1920929e-06},
        {1024, 0, -7.15255737e-07, 0},
        {2047, -2.98023224e-08, 0, -0.000766977668},
        {2048, 1.49011612e-08, 0, -0.000766977668},
        {3071, 1.49011612e-08, 5.66244125e-07, -1.17719173e-06},
        {3072, -1.49011612e-08, 6.10947609e-07, 0},
        {4094, -5.96046448e-08, 0, 0.000766992569},
        {4095, 8.94069672e-08, -1.1920929e-07, 0.000766947865},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.i);
        // Bits are compared so that a coefficient of zero has to be +0.0; a plain comparison would
        // also accept -0.0.
        EXPECT_EQ (bitsOf (kLfoSineUnipolarC3[row.i]), bitsOf (row.c3));
        EXPECT_EQ (bitsOf (kLfoSineUnipolarC2[row.i]), bitsOf (row.c2));
        EXPECT_EQ (bitsOf (kLfoSineUnipolarC1[row.i]), bitsOf (row.c1));
    }
    EXPECT_EQ (bitsOf (kLfoSineUnipolarC3[0]), 0xbe700000001c5f68ull);
    // Neighbouring entries that feed the coefficients above, given so that the rows can be
    // recomputed by hand.
    expectEntries ("kLfoSineUnipolarValues", kLfoSineUnipolarValues, {{4093, 0.497699112}, {4094, 0.498466104}, {1021, 0.999994695}, {1022, 0.999997616}, {3070, 2.35438347e-06}, {2046, 0.501533926}, {2049, 0.499232978}, {2050, 0.498465985}, {2, 0.501533985}, {3, 0.502300978}});

    // The two step-by-step entries, in single precision.
    const auto y = [] (int i)
    { return single (kLfoSineUnipolarValues, i); };
    // Cubic3 at 1022, grouped as 1.5 (y(i) - y(i+1)) - 0.5 y(i-1) + 0.5 y(i+2). Subtracting 0.5 y
    // (1021) rounds to exactly -0.5, and adding 0.5 y (1024) = 0.5 gives the stored 0. Without
    // rounding the result would be near -3e-8.
    const float p = 1.5f * (y (1022) - y (1023));
    EXPECT_EQ (p, (float) -2.68220901e-06);
    const float q = p - 0.5f * y (1021);
    EXPECT_EQ (q, -0.5f);
    // Cubic2 at 1024, grouped as the two positive terms less the two negative ones. Both sums are
    // close to 3, where floats are 2^-22 apart, so the small result carries their rounding;
    // another grouping could give another float.
    const float a = y (1023) + 2.0f * y (1025);
    const float b = 0.5f * y (1026) + 2.5f * y (1024);
    EXPECT_EQ (a, (float) 2.99999809);
    EXPECT_EQ (b, (float) 2.99999881);
    EXPECT_EQ (a - b, single (kLfoSineUnipolarC2, 1024));
}

TEST (SineTablesTest, UnipolarCubicRangesZerosAndRelations)
{
    EXPECT_EQ (indicesOfExtreme (kLfoSineUnipolarC3, false), "1577,1743");
    EXPECT_EQ (*std::min_element (kLfoSineUnipolarC3, kLfoSineUnipolarC3 + 4096), -1.78813934e-07);
    EXPECT_EQ (indicesOfExtreme (kLfoSineUnipolarC3, true), "3929");
    EXPECT_EQ (kLfoSineUnipolarC3[3929], 2.5331974e-07);
    EXPECT_EQ (*std::min_element (kLfoSineUnipolarC2, kLfoSineUnipolarC2 + 4096), -9.53674316e-07);
    // Counted with the index range here and without it below. Both give 26, so the minimum doesn't
    // occur outside 657 to 1446.
    EXPECT_EQ (countIf (kLfoSineUnipolarC2, [] (int i, double v)
                        { return v == -9.53674316e-07 && i >= 657 && i <= 1446; }),
               26);
    EXPECT_EQ (countIf (kLfoSineUnipolarC2, [] (int, double v)
                        { return v == -9.53674316e-07; }),
               26);
    EXPECT_EQ (indicesOfExtreme (kLfoSineUnipolarC2, true), "2712,2822");
    EXPECT_EQ (kLfoSineUnipolarC2[2712], 6.85453415e-07);
    EXPECT_EQ (indicesOfExtreme (kLfoSineUnipolarC1, false), "2044,2045,2046,2049,2050,2051");
    EXPECT_EQ (kLfoSineUnipolarC1[2044], -0.000766992569);
    EXPECT_EQ (indicesOfExtreme (kLfoSineUnipolarC1, true), "1,2,3,4094");

    EXPECT_EQ (countIf (kLfoSineUnipolarC3, [] (int, double v)
                        { return v == 0.0; }),
               1137);
    EXPECT_EQ (countIf (kLfoSineUnipolarC2, [] (int, double v)
                        { return v == 0.0; }),
               345);
    // The slope is half the distance between the two neighbours. At the peak and the trough these
    // are equal, so it is exactly 0 there.
    EXPECT_EQ (indicesOf (kLfoSineUnipolarC1, 0.0), "1024,3072");

    const auto c3 = inUnitsOf2ToMinus26 (kLfoSineUnipolarC3);
    EXPECT_EQ (c3.minimumUnits, -12);
    EXPECT_EQ (c3.maximumUnits, 17);
    EXPECT_EQ (c3.distinct, 26);
    const auto c2 = inUnitsOf2ToMinus26 (kLfoSineUnipolarC2);
    EXPECT_EQ (c2.minimumUnits, -64);
    EXPECT_EQ (c2.maximumUnits, 46);
    EXPECT_EQ (c2.distinct, 37);
    EXPECT_EQ (distinctValues (kLfoSineUnipolarC1), 3324);

    int sumMatchesDifference = 0, c1Mirror = 0, c1AntiMirror = 0, c2HalfPeriod = 0;
    double largestSumGap = 0;
    for (int i = 0; i < 4096; ++i)
    {
        // The slope is also the mean of the steps before and after the entry. At i = 0 the step
        // before is index -1, so single has to wrap: (0.000766903162 + 0.000766992569) / 2 gives
        // the stored 0.000766947865.
        const float halfSum = 0.5f * (single (kLfoSineUnipolarDifferences, i - 1) + single (kLfoSineUnipolarDifferences, i));
        EXPECT_EQ (single (kLfoSineUnipolarC1, i), halfSum) << i;
        // Without rounding the three coefficients add up to the difference. At index 0 they give
        // 0.00076700747 against 0.000766992569, because each was rounded by itself. A cubic
        // reading at t = 1 can thus miss the next entry slightly.
        const double sum = (double) single (kLfoSineUnipolarC3, i) + single (kLfoSineUnipolarC2, i) + single (kLfoSineUnipolarC1, i);
        sumMatchesDifference += sum == (double) single (kLfoSineUnipolarDifferences, i) ? 1 : 0;
        largestSumGap = std::max (largestSumGap, std::abs (sum - (double) single (kLfoSineUnipolarDifferences, i)));
        // An ideal slope is a cosine: even around index 0 and odd around 1024. Both index
        // expressions leave the range 0 to 4095 for some i, so they go through at.
        c1Mirror += at (kLfoSineUnipolarC1, i) == at (kLfoSineUnipolarC1, 4096 - i) ? 1 : 0;
        c1AntiMirror += at (kLfoSineUnipolarC1, i) == -at (kLfoSineUnipolarC1, 2048 - i) ? 1 : 0;
        c2HalfPeriod += at (kLfoSineUnipolarC2, i) == -at (kLfoSineUnipolarC2, i + 2048) ? 1 : 0;
    }
    EXPECT_EQ (sumMatchesDifference, 1322);
    EXPECT_NEAR (largestSumGap, 3.57627869e-07, 1e-15);
    EXPECT_EQ (c1Mirror, 1494);
    EXPECT_EQ (c1AntiMirror, 2596);
    EXPECT_EQ (c2HalfPeriod, 602);
}

TEST (SineTablesTest, CubicSetsOfTheTwoPolaritiesDiffer)
{
    int c3Equal = 0, c2Equal = 0, c1Equal = 0;
    for (int i = 0; i < 4096; ++i)
    {
        // The weights in each coefficient formula sum to 0, so a constant offset of 0.5 would
        // cancel in exact arithmetic. Here the offset changes how the floats round, and just part
        // of the entries agree: 1713, 1025 and 2181 of 4096.
        c3Equal += bitsOf (kLfoSineUnipolarC3[i]) == bitsOf (kLfoSineBipolarC3[i]) ? 1 : 0;
        c2Equal += bitsOf (kLfoSineUnipolarC2[i]) == bitsOf (kLfoSineBipolarC2[i]) ? 1 : 0;
        c1Equal += bitsOf (kLfoSineUnipolarC1[i]) == bitsOf (kLfoSineBipolarC1[i]) ? 1 : 0;
    }
    EXPECT_EQ (c3Equal, 1713);
    EXPECT_EQ (c2Equal, 1025);
    EXPECT_EQ (c1Equal, 2181);
    // One index for each coefficient where the polarities part, with the stored entry of both. At
    // 413 and 562 one side is exactly 0 and the other isn't.
    expectEntries ("kLfoSineUnipolarC3", kLfoSineUnipolarC3, {{413, -1.1920929e-07}});
    expectEntries ("kLfoSineBipolarC3", kLfoSineBipolarC3, {{413, 0.0}});
    expectEntries ("kLfoSineUnipolarC2", kLfoSineUnipolarC2, {{562, 0.0}});
    expectEntries ("kLfoSineBipolarC2", kLfoSineBipolarC2, {{562, -4.76837158e-07}});
    expectEntries ("kLfoSineUnipolarC1", kLfoSineUnipolarC1, {{154, 0.000745654106}});
    expectEntries ("kLfoSineBipolarC1", kLfoSineBipolarC1, {{154, 0.000745683908}});
}

TEST (SineTablesTest, BipolarValuesAndDifferencesWorkedEntries)
{
    const struct
    {
        int i;
        double value, difference;
    } rows[] = {
        {0, 0, 0.000766990124},
        {1, 0.000766990124, 0.000766988262},
        {1023, 0.499999404, 5.96046448e-07},
        {1024, 0.5, -5.96046448e-07},
        {1025, 0.499999404, -1.75833702e-06},
        {2047, 0.000766948564, -0.000766992278},
        {2048, -4.37113883e-08, -0.000766992278},
        {2049, -0.000767035992, -0.000766990473},
        {3071, -0.499999404, -5.96046448e-07},
        {3072, -0.5, 5.96046448e-07},
        {4094, -0.00153389527, 0.000766990415},
        {4095, -0.00076690485, 0.00076690485},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.i);
        EXPECT_EQ (bitsOf (kLfoSineBipolarValues[row.i]), bitsOf (row.value));
        EXPECT_EQ (bitsOf (kLfoSineBipolarDifferences[row.i]), bitsOf (row.difference));
    }
    // The long literal is the float at index 1 in full. The stored double comes from its
    // nine-digit text and is a different number.
    EXPECT_NE (kLfoSineBipolarValues[1], 0.000766990124247968196868896484375);
    // 0.000732421875 fits in nine digits and is held exactly; 0.0003662109375 doesn't and ends in
    // the rounded 8.
    expectEntries ("kLfoSineBipolarDifferences", kLfoSineBipolarDifferences, {{196, 0.000732421875}, {2244, -0.000732421875}, {1348, -0.000366210938}, {2747, -0.000366210938}, {3396, 0.000366210938}});
    expectEntries ("kLfoSineBipolarValues", kLfoSineBipolarValues, {{3073, -0.499999404}});
}

TEST (SineTablesTest, BipolarValuesShape)
{
    const auto* y = kLfoSineBipolarValues;
    EXPECT_EQ (indicesOfExtreme (y, true), "1024");
    EXPECT_EQ (indicesOfExtreme (y, false), "3072");
    // Index 2048 is no zero crossing in the table: it holds -4.37113883e-08, half the sine of the
    // float phase there.
    EXPECT_EQ (indicesOf (y, 0.0), "0");
    EXPECT_EQ (bitsOf (y[0]), 0u);
    // Starts at 1 because the body reads y[i - 1], and because entry 0 is neither positive nor
    // negative. The closing step from 4095 to 0 is checked after the loop.
    for (int i = 1; i < 4096; ++i)
    {
        EXPECT_EQ (y[i] > 0.0, i < 2048) << i;
        const bool isRising = i <= 1024 || i > 3072;
        EXPECT_EQ (y[i] > y[i - 1], isRising) << i;
    }
    EXPECT_GT (y[0], y[4095]);

    int antiMirror = 0, mirror = 0, halfPeriod = 0;
    double worstAntiMirror = 0, worstMirror = 0, worstHalf = 0, worstIdeal = 0;
    int worstIdealAt = -1;
    for (int k = 0; k < 4096; ++k)
    {
        // Odd symmetry around index 0. k and 4096 - k form the same pair, so a matching pair is
        // counted twice; k = 2048 meets itself and fails, as its entry isn't 0.
        if (k >= 1)
        {
            const double gap = (double) single (y, 4096 - k) + single (y, k);
            antiMirror += gap == 0.0 ? 1 : 0;
            worstAntiMirror = std::max (worstAntiMirror, std::abs (gap));
        }
        // Mirror symmetry around the peak at 1024. Pairs count twice here too, and k = 1024
        // compares with itself, which makes the total odd.
        if (k <= 2048)
        {
            const double gap = (double) single (y, 2048 - k) - single (y, k);
            mirror += gap == 0.0 ? 1 : 0;
            worstMirror = std::max (worstMirror, std::abs (gap));
        }
        // Stops before 2048 so that k + 2048 stays inside the period and a pair is counted once.
        if (k < 2048)
        {
            const double gap = (double) single (y, k + 2048) + single (y, k);
            halfPeriod += gap == 0.0 ? 1 : 0;
            worstHalf = std::max (worstHalf, std::abs (gap));
        }
        // Despite its name, this is the distance from the ideal curve, not the ideal value.
        const double ideal = std::abs (y[k] - 0.5 * std::sin (twoPi * k / 4096.0));
        if (ideal > worstIdeal)
        {
            worstIdeal = ideal;
            worstIdealAt = k;
        }
    }
    EXPECT_EQ (antiMirror, 738);
    EXPECT_NEAR (worstAntiMirror, 2.08616257e-07, 1e-15);
    EXPECT_EQ (mirror, 653);
    EXPECT_NEAR (worstMirror, 1.04308128e-07, 1e-15);
    EXPECT_EQ (halfPeriod, 466);
    EXPECT_NEAR (worstHalf, 1.63912773e-07, 1e-15);
    EXPECT_NEAR (worstIdeal, 2.02e-07, 5e-10);
    EXPECT_EQ (worstIdealAt, 4040);
}

TEST (SineTablesTest, BipolarDifferences)
{
    const auto* d = kLfoSineBipolarDifferences;
    for (int i = 0; i < 4096; ++i)
    {
        EXPECT_EQ (d[i] > 0.0, i < 1024 || i >= 3072) << i;
        EXPECT_NE (d[i], 0.0) << i;
    }
    // Entry 0 is exactly 0, so the first step equals the next value and the last step is the
    // negated final value, digit for digit. The unipolar table has no such identity, because it
    // starts at 0.5.
    EXPECT_EQ (d[0], kLfoSineBipolarValues[1]);
    EXPECT_EQ (d[4095], -kLfoSineBipolarValues[4095]);
    EXPECT_EQ (indicesOfExtreme (d, true), "4094");
    EXPECT_EQ (indicesOfExtreme (d, false), "2047,2048");
    int equalNeighbours = 0;
    for (int i = 1; i < 4096; ++i)
        equalNeighbours += d[i] == d[i - 1] ? 1 : 0;
    // The one equal pair is 2047 and 2048, the two indices listed above as the steepest fall. The
    // unipolar steps repeat far more often.
    EXPECT_EQ (equalNeighbours, 1);
}

TEST (SineTablesTest, BipolarCubicWorkedEntries)
{
    const struct
    {
        int i;
        double c3, c2, c1;
    } rows[] = {
        {0, -4.35393304e-08, 8.62055458e-08, 0.000766947516},
        {1, -8.14907253e-10, 0, 0.000766989193},
        {5, 0, -5.58793545e-09, 0.000766967423},
        {163, 0, -1.1920929e-07, 0.000743139535},
        {1023, -1.49011612e-08, -7.15255737e-07, 1.17719173e-06},
        {1024, 1.49011612e-08, -5.96046448e-07, 0},
        {2047, 8.73114914e-10, -1.74622983e-09, -0.000766991347},
        {2048, 8.73114914e-10, -9.31322575e-10, -0.000766992278},
        {3072, -1.49011612e-08, 5.96046448e-07, 0},
        {4093, -1.07684173e-09, 4.19095159e-09, std::nan ("")},
        {4094, -4.44706529e-08, 4.63332981e-08, 0.000766988727},
        {4095, 8.53906386e-08, -1.28289685e-07, 0.000766947633},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.i);
        EXPECT_EQ (bitsOf (kLfoSineBipolarC3[row.i]), bitsOf (row.c3));
        EXPECT_EQ (bitsOf (kLfoSineBipolarC2[row.i]), bitsOf (row.c2));
        // NaN in a row means that no slope is stated for that index. It has to be skipped, since
        // the bits of a NaN wouldn't match a finite entry.
        if (!std::isnan (row.c1))
        {
            EXPECT_EQ (bitsOf (kLfoSineBipolarC1[row.i]), bitsOf (row.c1));
        }
    }
    EXPECT_EQ (bitsOf (kLfoSineBipolarC1[0]), 0x3f49219f3fde329full);
    expectEntries ("kLfoSineBipolarValues", kLfoSineBipolarValues, {{2, 0.00153397839}, {3, 0.00230096304}, {4, 0.00306794234}, {5, 0.00383491465}, {6, 0.00460187718}, {7, 0.0053688297}, {162, 0.122977525}, {163, 0.12372081}, {164, 0.124463804}, {165, 0.1252065}, {1022, 0.499997646}, {2046, 0.00153393904}, {2050, -0.00153402647}, {3074, -0.499997646}, {4093, -0.00230088225}});

    // The two step-by-step entries, in single precision.
    const auto y = [] (int i)
    { return single (kLfoSineBipolarValues, i); };
    // Cubic3 at 163, with the grouping used for the unipolar set. The partial sum is
    // -0.0626032501, and half of y (165) is the same float with the opposite sign, so the stored
    // coefficient is exactly 0.
    const float d = y (163) - y (164);
    EXPECT_EQ (d, (float) -0.000742994249);
    EXPECT_EQ (1.5f * d, (float) -0.00111449137);
    const float q = 1.5f * d - 0.5f * y (162);
    EXPECT_EQ (q, (float) -0.0626032501);
    EXPECT_EQ (q + 0.5f * y (165), 0.0f);
    // Cubic2 at 1023. Both sums are close to 1.5, and their difference of -7.15255737e-07 is the
    // entry in the row above.
    const float a = y (1022) + 2.0f * y (1024);
    const float b = 0.5f * y (1025) + 2.5f * y (1023);
    EXPECT_EQ (a, (float) 1.49999762);
    EXPECT_EQ (b, (float) 1.49999833);
    EXPECT_EQ (a - b, (float) -7.15255737e-07);
}

TEST (SineTablesTest, BipolarCubicRangesZerosAndSymmetry)
{
    EXPECT_EQ (indicesOfExtreme (kLfoSineBipolarC3, false), "1632");
    EXPECT_EQ (kLfoSineBipolarC3[1632], -1.34110451e-07);
    EXPECT_EQ (indicesOfExtreme (kLfoSineBipolarC3, true), "4040");
    EXPECT_EQ (kLfoSineBipolarC3[4040], 2.34693289e-07);
    EXPECT_EQ (countIf (kLfoSineBipolarC3, [] (int, double v)
                        { return v == 0.0; }),
               1162);
    double c3Early = 0, c3Late = 0;
    // Compares the first 512 entries with the last 512, where an ideal sine has curvature terms of
    // equal size. The late ones reach about four times the early maximum, since the phase is
    // rounded more coarsely near the end of the period.
    for (int i = 0; i < 512; ++i)
    {
        c3Early = std::max (c3Early, std::abs (kLfoSineBipolarC3[i]));
        c3Late = std::max (c3Late, std::abs (kLfoSineBipolarC3[3584 + i]));
    }
    EXPECT_EQ (c3Early, 5.96046448e-08);
    EXPECT_EQ (c3Late, 2.34693289e-07);

    // As in the unipolar test, equal counts with and without the index range show that the value
    // doesn't occur outside it.
    EXPECT_EQ (countIf (kLfoSineBipolarC2, [] (int i, double v)
                        { return v == -7.15255737e-07 && i >= 705 && i <= 1328; }),
               51);
    EXPECT_EQ (countIf (kLfoSineBipolarC2, [] (int, double v)
                        { return v == -7.15255737e-07; }),
               51);
    EXPECT_EQ (countIf (kLfoSineBipolarC2, [] (int i, double v)
                        { return v == 7.15255737e-07 && i >= 2712 && i <= 3488; }),
               49);
    EXPECT_EQ (countIf (kLfoSineBipolarC2, [] (int, double v)
                        { return v == 7.15255737e-07; }),
               49);
    // Makes the two values counted above the true extremes of the array, which the counts alone
    // wouldn't show.
    EXPECT_EQ (countIf (kLfoSineBipolarC2, [] (int, double v)
                        { return std::abs (v) > 7.15255737e-07; }),
               0);
    EXPECT_EQ (indicesOf (kLfoSineBipolarC2, 0.0), "1,1854,2187,3819");
    EXPECT_EQ (indicesOfExtreme (kLfoSineBipolarC1, false), "2048");
    EXPECT_EQ (indicesOfExtreme (kLfoSineBipolarC1, true), "1");
    EXPECT_EQ (indicesOf (kLfoSineBipolarC1, 0.0), "1024,3072");

    int c1Mirror = 0, c2HalfPeriod = 0;
    for (int i = 0; i < 4096; ++i)
    {
        // At i = 0 the partner is index 4096, which wraps back to 0, so that entry matches itself.
        c1Mirror += at (kLfoSineBipolarC1, i) == at (kLfoSineBipolarC1, 4096 - i) ? 1 : 0;
        c2HalfPeriod += at (kLfoSineBipolarC2, i) == -at (kLfoSineBipolarC2, i + 2048) ? 1 : 0;
    }
    EXPECT_EQ (c1Mirror, 2284);
    EXPECT_EQ (c2HalfPeriod, 2078);
}

TEST (SineTablesTest, EveryEntryIsTheNineDigitWritingOfItsSingle)
{
    const struct
    {
        const char* name;
        LfoTable table;
    } tables[] = {
        {"kLfoSineUnipolarValues", kLfoSineUnipolarValues},
        {"kLfoSineUnipolarDifferences", kLfoSineUnipolarDifferences},
        {"kLfoSineUnipolarC3", kLfoSineUnipolarC3},
        {"kLfoSineUnipolarC2", kLfoSineUnipolarC2},
        {"kLfoSineUnipolarC1", kLfoSineUnipolarC1},
        {"kLfoSineBipolarValues", kLfoSineBipolarValues},
        {"kLfoSineBipolarDifferences", kLfoSineBipolarDifferences},
        {"kLfoSineBipolarC3", kLfoSineBipolarC3},
        {"kLfoSineBipolarC2", kLfoSineBipolarC2},
        {"kLfoSineBipolarC1", kLfoSineBipolarC1},
    };
    for (const auto& t : tables)
    {
        // Covers the entries that the worked rows don't name. The third argument is left out, so
        // the helper's default treatment of half-way cases applies to the ten tables.
        expectNineDigitEntries (t.name, t.table);
        EXPECT_EQ (countNegativeZeros (t.table), 0) << t.name;
    }
}
