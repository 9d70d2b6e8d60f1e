/*
 * Checks the four saw sets against references that carry no rounding. A saw entry is a multiple of
 * 1/4096, so the exact functions are exact in double, and exactDerived builds the expected
 * differences and cubic coefficients from them. What remains between reference and table is the
 * writing of an entry with nine significant digits; the tests pin its size, how often it shows and
 * how it treats halves. Special attention goes to the reset, where segments 4094, 4095 and 0 see
 * both ends of the ramp.
 */
#include "TableChecks.h"

#include <data/LfoWavetableSet.h>

#include <algorithm>
#include <cmath>

using namespace sonaplex::data;
using namespace sonaplex::test;

namespace
{
// A power of two, so i * step and its offsets by 0.5 or 1 are exact in double. Written out it is
// 0.000244140625, just nine significant digits, so the tables can hold it unrounded.
constexpr double step = 1.0 / 4096.0;

struct SawSet
{
    const char* name;
    LfoWavetableSet set;
    double (*exactValue) (int i);
    // How a value exactly half-way between two nine-digit numbers is expected to be written: away
    // from zero when true, to the even ninth digit when false. Saw up bipolar is the one set with
    // false.
    bool tiesAwayFromZero;
};

// Falls from 1 at index 0 to 1/4096 at 4095; 0 isn't reached before the reset.
double sawDownUnipolarExact (int i)
{
    return 1.0 - i * step;
}
double sawDownBipolarExact (int i)
{
    return 0.5 - i * step;
}
double sawUpUnipolarExact (int i)
{
    return i * step;
}
// Gives -0.5 at 0, +0.0 at 2048 and 2047/4096 at 4095, so the range isn't symmetric.
double sawUpBipolarExact (int i)
{
    return i * step - 0.5;
}

const SawSet sawSets[] = {
    {"saw down unipolar", lfoSawDownUnipolar, sawDownUnipolarExact, true},
    {"saw down bipolar", lfoSawDownBipolar, sawDownBipolarExact, true},
    {"saw up unipolar", lfoSawUpUnipolar, sawUpUnipolarExact, true},
    {"saw up bipolar", lfoSawUpBipolar, sawUpBipolarExact, false},
};

// The exact Catmull-Rom arrays of a saw, from its exact values.
struct ExactDerived
{
    double delta, cubic3, cubic2, cubic1;
};

// Uses the neighbours i - 1 to i + 2. The three coefficients add up to delta, which makes the
// cubic y + c1 t + c2 t^2 + c3 t^3 arrive at the next entry for t = 1. For saw down unipolar at 0,
// where y (-1) is 1/4096, cubic3 = 0.5, cubic2 = -1 and cubic1 = 0.5 - 1/4096, with the sum
// -1/4096.
ExactDerived exactDerived (const SawSet& saw, int i)
{
    // 4096 is added before the second remainder because % keeps the sign in C++: -1 becomes 4095,
    // and 4097 becomes 1.
    const auto y = [&] (int k)
    { return saw.exactValue (((k % 4096) + 4096) % 4096); };
    return {y (i + 1) - y (i),
            -0.5 * y (i - 1) + 1.5 * y (i) - 1.5 * y (i + 1) + 0.5 * y (i + 2),
            y (i - 1) - 2.5 * y (i) + 2 * y (i + 1) - 0.5 * y (i + 2),
            0.5 * (y (i + 1) - y (i - 1))};
}
} // namespace

TEST (SawTablesTest, EveryEntryLiesWithinTheToleranceOfItsExactValue)
{
    for (const auto& saw : sawSets)
    {
        SCOPED_TRACE (saw.name);
        int inexactValues = 0, inexactDeltas = 0, inexactCubic1 = 0;
        for (int i = 0; i < 4096; ++i)
        {
            const auto exact = exactDerived (saw, i);
            // Half a unit of the ninth digit, plus the last-place rounding of the double.
            constexpr double tolerance = 5e-10 + 1e-16;
            EXPECT_LE (std::abs (saw.set.values[i] - saw.exactValue (i)), tolerance) << i;
            EXPECT_LE (std::abs (saw.set.differences[i] - exact.delta), tolerance) << i;
            EXPECT_LE (std::abs (saw.set.cubic1[i] - exact.cubic1), tolerance) << i;
            // The curvature arrays hold exact multiples of 0.5, so nine digits change nothing.
            EXPECT_EQ (saw.set.cubic3[i], exact.cubic3) << i;
            EXPECT_EQ (saw.set.cubic2[i], exact.cubic2) << i;
            inexactValues += saw.set.values[i] != saw.exactValue (i) ? 1 : 0;
            inexactDeltas += saw.set.differences[i] != exact.delta ? 1 : 0;
            inexactCubic1 += saw.set.cubic1[i] != exact.cubic1 ? 1 : 0;
        }
        // Only the entries of magnitude 4095/4096 and 2047/4096 need more than nine digits.
        EXPECT_EQ (inexactDeltas, 1);
        // Indices 0 and 4095, where the slope is 2047/4096 = 0.499755859375 in magnitude and would
        // need twelve digits.
        EXPECT_EQ (inexactCubic1, 2);
        EXPECT_GT (inexactValues, 0);
        // 4095/4096 is 0.999755859375 and is stored as 0.999755859, which leaves 3.75e-10.
        EXPECT_NEAR (std::abs (std::abs (saw.set.differences[4095]) - 4095 * step), 3.75e-10, 1e-15);
    }
}

TEST (SawTablesTest, SawDownDerivedArraysAreConstantAwayFromTheReset)
{
    // Saw down in both polarities; saw up unipolar is the negative of each entry.
    const struct
    {
        const char* name;
        LfoTable table;
        double atZero, between, at4094, at4095;
    } columns[] = {
        {"Deltas", sawDownUnipolarDeltas, -step, -step, -step, 0.999755859},
        {"Cubic3", sawDownUnipolarCubic3, 0.5, 0.0, 0.5, -1.0},
        {"Cubic2", sawDownUnipolarCubic2, -1.0, 0.0, -0.5, 1.5},
        {"Cubic1", sawDownUnipolarCubic1, 0.499755859, -step, -step, 0.499755859},
    };
    const LfoTable bipolar[] = {sawDownBipolarDeltas, sawDownBipolarCubic3, sawDownBipolarCubic2, sawDownBipolarCubic1};
    const LfoTable up[] = {sawUpUnipolarDeltas, sawUpUnipolarCubic3, sawUpUnipolarCubic2, sawUpUnipolarCubic1};

    // k pairs a column with the same array in bipolar and up, so the three lists have to keep one
    // order.
    for (size_t k = 0; k < std::size (columns); ++k)
    {
        const auto& column = columns[k];
        SCOPED_TRACE (column.name);
        for (int i = 0; i < 4096; ++i)
        {
            const double expected = i == 0      ? column.atZero
                                    : i == 4094 ? column.at4094
                                    : i == 4095 ? column.at4095
                                                : column.between;
            EXPECT_EQ (bitsOf (column.table[i]), bitsOf (expected)) << i;
            EXPECT_EQ (bitsOf (bipolar[k][i]), bitsOf (expected)) << i;
            // Compared by value, not by bits: negating an expected 0.0 gives -0.0, while the table
            // holds +0.0.
            EXPECT_EQ (up[k][i], -expected) << i;
        }
    }
}

TEST (SawTablesTest, ValuesAtTheEdges)
{
    expectEntries ("sawDownUnipolarValues", sawDownUnipolarValues, {{0, 1.0}, {1, 0.999755859}, {4094, 2 * step}, {4095, step}});
    expectEntries ("sawDownBipolarValues", sawDownBipolarValues, {{0, 0.5}, {1, 0.499755859}, {4094, -0.499511719}, {4095, -0.499755859}});
    expectEntries ("sawUpUnipolarValues", sawUpUnipolarValues, {{0, 0.0}, {1, step}, {4094, 0.999511719}, {4095, 0.999755859}});
}

TEST (SawTablesTest, LinearAndCubicReadingsAcrossTheReset)
{
    for (const auto& saw : sawSets)
    {
        SCOPED_TRACE (saw.name);
        const auto& s = saw.set;
        // The last segment ramps back to the first value instead of jumping.
        EXPECT_NEAR (s.values[4095] + s.differences[4095], s.values[0], 1e-9);
        // From 1 to 4093 the four neighbours lie on one straight line, so the cubic reduces to
        // linear interpolation.
        for (int i = 1; i <= 4093; ++i)
        {
            ASSERT_EQ (s.cubic3[i], 0.0) << i;
            ASSERT_EQ (s.cubic2[i], 0.0) << i;
            ASSERT_EQ (s.cubic1[i], s.differences[i]) << i;
        }
        // The segment that crosses the reset doesn't overshoot; the overshoot sits in the segments
        // on either side of it.
        EXPECT_TRUE (segmentExtremes (s.values, s.cubic3, s.cubic2, s.cubic1, 4095).isMonotonic);
    }

    // Overshoot next to the reset; nothing clamps it.
    const auto down0 = segmentExtremes (sawDownUnipolarValues, sawDownUnipolarCubic3, sawDownUnipolarCubic2, sawDownUnipolarCubic1, 0);
    // The curve is about 1 + t/2 - t^2 + t^3/2. Its slope vanishes at t = 1/3, where it reads 1 +
    // 0.1667 - 0.1111 + 0.0185 = 1.074.
    EXPECT_NEAR (down0.maximum, 1.074, 5e-4);
    EXPECT_NEAR (down0.maximumT, 1.0 / 3.0, 0.01);
    const auto down4094 = segmentExtremes (sawDownUnipolarValues, sawDownUnipolarCubic3, sawDownUnipolarCubic2, sawDownUnipolarCubic1, 4094);
    // Here the curve is about (t^3 - t^2) / 2, lowest at t = 2/3 with -0.0741; the small start
    // value and slope together move that to -0.0737.
    EXPECT_NEAR (down4094.minimum, -0.0737, 5e-4);
    EXPECT_NEAR (down4094.minimumT, 2.0 / 3.0, 0.01);
    const auto bipolar0 = segmentExtremes (sawDownBipolarValues, sawDownBipolarCubic3, sawDownBipolarCubic2, sawDownBipolarCubic1, 0);
    EXPECT_NEAR (bipolar0.maximum, down0.maximum - 0.5, 1e-9);
    const auto up0 = segmentExtremes (sawUpUnipolarValues, sawUpUnipolarCubic3, sawUpUnipolarCubic2, sawUpUnipolarCubic1, 0);
    EXPECT_NEAR (up0.minimum, -0.074, 5e-4);
    const auto up4094 = segmentExtremes (sawUpUnipolarValues, sawUpUnipolarCubic3, sawUpUnipolarCubic2, sawUpUnipolarCubic1, 4094);
    EXPECT_NEAR (up4094.maximum, 1.0737, 5e-4);
}

TEST (SawTablesTest, SawUpBipolarWorkedEntries)
{
    // Index 12 is exactly -0.4970703125 and 1028 is -0.2490234375, both with ten digits ending in
    // 5. They become -0.497070312 and -0.249023438, the even ninth digit in both cases.
    expectEntries ("kLfoSawUpBipolarValues",
                   kLfoSawUpBipolarValues,
                   {{0, -0.5}, {1, -0.499755859}, {2, -0.499511719}, {12, -0.497070312}, {1024, -0.25}, {1028, -0.249023438}, {2043, -0.00122070312}, {2047, -0.000244140625}, {2048, 0.0}, {2053, 0.00122070312}, {2055, 0.00170898438}, {3072, 0.25}, {4094, 0.499511719}, {4095, 0.499755859}});
    // The pattern is 2^-12 as a double, which is 1/4096.
    for (int i = 0; i < 4095; ++i)
        ASSERT_EQ (bitsOf (kLfoSawUpBipolarDifferences[i]), 0x3f30000000000000ull) << i;
    expectEntries ("kLfoSawUpBipolarDifferences", kLfoSawUpBipolarDifferences, {{4095, -0.999755859}});
    EXPECT_EQ (bitsOf (kLfoSawUpBipolarValues[2048]), 0u);
}

TEST (SawTablesTest, SawUpBipolarValuesRiseAndMirror)
{
    EXPECT_EQ (kLfoSawUpBipolarValues[1024], -0.25);
    EXPECT_EQ (kLfoSawUpBipolarValues[3072], 0.25);
    for (int i = 1; i < 4096; ++i)
        ASSERT_LT (kLfoSawUpBipolarValues[i - 1], kLfoSawUpBipolarValues[i]) << i;
    // Flipping the top bit changes the sign alone. Index 0 is left out, as its -0.5 has no
    // counterpart at +0.5.
    for (int k = 1; k <= 2047; ++k)
        ASSERT_EQ (bitsOf (kLfoSawUpBipolarValues[2048 + k]), bitsOf (kLfoSawUpBipolarValues[2048 - k]) ^ 0x8000000000000000ull) << k;

    // Exact entries: those whose exact value has at most nine significant digits.
    int exact = 0;
    for (int i = 0; i < 4096; ++i)
    {
        const int k = std::abs (i - 2048);
        // The exact magnitude is k / 4096. Multiples of 8 end by the ninth decimal. Below 0.1 a
        // tenth decimal fits, which admits multiples of 4 up to 409; below 0.01 even k up to 40
        // fit, and below 0.001 any k up to 4.
        const bool isShort = k <= 4 || (k <= 40 && k % 2 == 0) || (k <= 409 && k % 4 == 0) || k % 8 == 0;
        const bool isExact = kLfoSawUpBipolarValues[i] == sawUpBipolarExact (i);
        EXPECT_EQ (isExact, isShort) << i;
        exact += isExact ? 1 : 0;
    }
    // 512 entries from the multiples of 8, then 102, 20 and 4 more from the three smaller limits.
    EXPECT_EQ (exact, 638);
}

TEST (SawTablesTest, HalfWayValuesGoToTheEvenDigitInBothSigns)
{
    int ties = 0, awayFromZero = 0, towardZero = 0;
    for (int i = 0; i < 4096; ++i)
    {
        const double exact = sawUpBipolarExact (i);
        // The cast to float loses nothing, as the value is a multiple of 1/4096 no larger than
        // 0.5.
        if (!isNineDigitTie (static_cast<float> (exact)))
            continue;
        ++ties;
        (std::abs (kLfoSawUpBipolarValues[i]) > std::abs (exact) ? awayFromZero : towardZero) += 1;
    }
    EXPECT_EQ (ties, 630);
    EXPECT_EQ (awayFromZero, 316);
    EXPECT_EQ (towardZero, 314);

    for (const auto& saw : sawSets)
    {
        SCOPED_TRACE (saw.name);
        // The flag goes to the values alone; the derived arrays contain no half-way case, so the
        // rule can't show in them.
        expectNineDigitEntries ("values", saw.set.values, saw.tiesAwayFromZero);
        expectNineDigitEntries ("differences", saw.set.differences);
        expectNineDigitEntries ("cubic3", saw.set.cubic3);
        expectNineDigitEntries ("cubic2", saw.set.cubic2);
        expectNineDigitEntries ("cubic1", saw.set.cubic1);
    }
}

TEST (SawTablesTest, SawUpBipolarAgainstTheUnipolarSet)
{
    int valuesEqual = 0;
    for (int i = 0; i < 4096; ++i)
    {
        ASSERT_EQ (bitsOf (kLfoSawUpBipolarDifferences[i]), bitsOf (sawUpUnipolarDeltas[i])) << i;
        ASSERT_EQ (bitsOf (kLfoSawUpBipolarC3[i]), bitsOf (sawUpUnipolarCubic3[i])) << i;
        ASSERT_EQ (bitsOf (kLfoSawUpBipolarC2[i]), bitsOf (sawUpUnipolarCubic2[i])) << i;
        ASSERT_EQ (bitsOf (kLfoSawUpBipolarC1[i]), bitsOf (sawUpUnipolarCubic1[i])) << i;
        // At index 1 the unipolar entry is exactly 1/4096; less 0.5 that is -0.499755859375, while
        // the bipolar table holds -0.499755859. The bipolar values therefore can't be derived from
        // the stored unipolar ones.
        valuesEqual += sawUpUnipolarValues[i] - 0.5 == kLfoSawUpBipolarValues[i] ? 1 : 0;
    }
    EXPECT_EQ (valuesEqual, 1595);
    EXPECT_EQ (4096 - valuesEqual, 2501);

    // Steps taken from the stored values would be wrong.
    EXPECT_NE (kLfoSawUpBipolarValues[1] - kLfoSawUpBipolarValues[0], kLfoSawUpBipolarDifferences[0]);
    // One double short of -0.5, so the end of the last segment can't be compared for equality with
    // entry 0.
    EXPECT_EQ (kLfoSawUpBipolarValues[4095] + kLfoSawUpBipolarDifferences[4095], -0.49999999999999994);
    const auto gapAt = [] (int i)
    { return std::abs (kLfoSawUpBipolarValues[i] + kLfoSawUpBipolarDifferences[i] - kLfoSawUpBipolarValues[i + 1]); };
    double largestGap = 0;
    for (int i = 0; i < 4095; ++i)
        largestGap = std::max (largestGap, gapAt (i));
    EXPECT_LE (largestGap, 6.3e-10);
    // Entry 3068 is written 5e-10 too high and 3069 is 1.25e-10 too low; the two errors add up to
    // 6.25e-10.
    EXPECT_EQ (gapAt (3068), largestGap);
}

TEST (SawTablesTest, SawUpBipolarCubicCoefficients)
{
    for (int i = 0; i < 4096; ++i)
    {
        // The segments whose four neighbours include both sides of the drop.
        const bool isWrap = i == 0 || i == 4094 || i == 4095;
        if (!isWrap)
        {
            ASSERT_EQ (bitsOf (kLfoSawUpBipolarC3[i]), 0u) << i;
            ASSERT_EQ (bitsOf (kLfoSawUpBipolarC2[i]), 0u) << i;
            ASSERT_EQ (bitsOf (kLfoSawUpBipolarC1[i]), 0x3f30000000000000ull) << i;
        }
    }
    expectEntries ("kLfoSawUpBipolarC3", kLfoSawUpBipolarC3, {{4094, -0.5}, {4095, 1.0}, {0, -0.5}});
    expectEntries ("kLfoSawUpBipolarC2", kLfoSawUpBipolarC2, {{4094, 0.5}, {4095, -1.5}, {0, 1.0}});
    expectEntries ("kLfoSawUpBipolarC1", kLfoSawUpBipolarC1, {{4094, 0.000244140625}, {4095, -0.499755859}, {0, -0.499755859}});
    EXPECT_EQ (bitsOf (kLfoSawUpBipolarC1[0]), 0xbfdffbffff98ebb9ull);
    // This pattern is exactly -2047/4096; the stored -0.499755859 is a different double.
    EXPECT_NE (bitsOf (kLfoSawUpBipolarC1[4095]), 0xbfdffc0000000000ull);
    // Indices 1 to 4093 plus 4094, whose two direct neighbours still lie on the ramp.
    EXPECT_EQ (countIf (kLfoSawUpBipolarC1, [] (int, double v)
                        { return v == 0.000244140625; }),
               4094);

    // Overshoot of the cubic next to the drop.
    const auto s4094 = segmentExtremes (kLfoSawUpBipolarValues, kLfoSawUpBipolarC3, kLfoSawUpBipolarC2, kLfoSawUpBipolarC1, 4094);
    EXPECT_NEAR (s4094.maximum, 0.5737, 1e-4);
    EXPECT_NEAR (s4094.maximumT, 2.0 / 3.0, 0.01);
    // Half-way down the drop the curve passes the mean of its end points, (0.499755859 - 0.5) / 2.
    EXPECT_NEAR (cubicAt (kLfoSawUpBipolarValues, kLfoSawUpBipolarC3, kLfoSawUpBipolarC2, kLfoSawUpBipolarC1, 4095, 0.5), -0.000122, 1e-6);
    const auto s0 = segmentExtremes (kLfoSawUpBipolarValues, kLfoSawUpBipolarC3, kLfoSawUpBipolarC2, kLfoSawUpBipolarC1, 0);
    EXPECT_NEAR (s0.minimum, -0.5740, 1e-4);
    EXPECT_NEAR (s0.minimumT, 1.0 / 3.0, 0.01);
}
