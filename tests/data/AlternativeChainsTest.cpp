// The shipped tables follow one exact chain of single-precision operations.
// These tests recompute the nearby alternatives (another phase, another
// grouping, another rounding) and check that each changes the stated number of
// entries, so a generator that drifted to one of them would be caught by name.

#include "TableChecks.h"

#include <data/LfoWavetableSet.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace sonaplex::data;
using namespace sonaplex::test;

namespace
{
constexpr double pi = 3.141592653589793238462643;
// Given as bit patterns so that no decimal conversion can shift them. The two differ by one
// exponent step, which makes twoPiF exactly twice piF.
const float piF = floatFromBits (0x40490FDB);
const float twoPiF = floatFromBits (0x40C90FDB);

// Counts the entries for which the alternative yields another single. The stored double is
// narrowed first, so the number of decimals it was written with does not matter here.
int countChanged (LfoTable table, const std::function<float (int)>& alternative)
{
    return countIf (table, [&] (int i, double entry)
                    { return alternative (i) != static_cast<float> (entry); });
}

// True when a double lies exactly half-way between two neighbouring floats.
bool isHalfWayBetweenFloats (double value)
{
    // The second candidate is the neighbour on the other side of the value. For 1 + 2^-24 the
    // nearest float is 1, by ties to even, and the other is 1 + 2^-23; both lie 2^-24 away, so the
    // result is true. A value that is itself a float is excluded first, as it has no rounding to
    // decide.
    const float nearest = static_cast<float> (value);
    const float other = std::nextafter (nearest, value > nearest ? INFINITY : -INFINITY);
    return static_cast<double> (nearest) != value && std::abs (value - nearest) == std::abs (other - value);
}

// The float nearest a double, half-way cases away from zero.
float roundTiesAway (double value)
{
    const float nearest = static_cast<float> (value);
    if (!isHalfWayBetweenFloats (value))
        return nearest;
    // At a tie the cast has picked the neighbour with the even last bit; this takes the one of
    // larger magnitude instead, so 1 + 2^-24 becomes 1 + 2^-23.
    const float other = std::nextafter (nearest, value > nearest ? INFINITY : -INFINITY);
    return std::abs (other) > std::abs (nearest) ? other : nearest;
}

float sineY (int i)
{
    return single (kLfoSineUnipolarValues, i);
}

float sineBipolarY (int i)
{
    return single (kLfoSineBipolarValues, i);
}

float phaseOf (int i)
{
    // The order matters: the index converts exactly and dividing by 4096, a power of two, is exact
    // too, so the product is the one step that rounds.
    return (twoPiF * static_cast<float> (i)) / 4096.0f;
}
} // namespace

TEST (AlternativeChainsTest, SineUnipolarValuesNeedTheirExactPhaseAndRounding)
{
    const auto* y = kLfoSineUnipolarValues;
    // Halving a single is exact, so the addition is the one rounding here.
    const auto fromSine = [] (float s)
    { return 0.5f + 0.5f * s; };

    // Computes the phase in double and rounds it once at the end, so it starts from a more precise
    // pi than twoPiF.
    EXPECT_EQ (countChanged (y, [&] (int i)
                             { return fromSine ((float) std::sin ((double) (float) (2.0 * pi * i / 4096.0))); }),
               963);
    // Leaves the phase in double altogether, so the sine sees an argument that was never rounded
    // to single.
    EXPECT_EQ (countChanged (y, [&] (int i)
                             { return fromSine ((float) std::sin (2.0 * pi * i / 4096.0)); }),
               1930);
    // Adds up the step instead of multiplying by the index. Rounding errors pile up from entry to
    // entry, which leaves just 116 of the 4096 entries unchanged.
    float accumulated = 0.0f;
    int accumulatedChanges = 0;
    for (int i = 0; i < 4096; ++i)
    {
        accumulatedChanges += fromSine ((float) std::sin ((double) accumulated)) != sineY (i) ? 1 : 0;
        accumulated = accumulated + twoPiF / 4096.0f;
    }
    EXPECT_EQ (accumulatedChanges, 3980);

    // The sum of 0.5 and half a single sine is formed in double, so a tie in the final rounding is
    // still visible. The two tie rules can differ at these 1051 entries alone, and they do so
    // where the even neighbour is the one nearer zero, 519 times.
    int ties = 0;
    for (int i = 0; i < 4096; ++i)
        ties += isHalfWayBetweenFloats (0.5 + 0.5 * (double) (float) std::sin ((double) phaseOf (i))) ? 1 : 0;
    EXPECT_EQ (ties, 1051);
    EXPECT_EQ (countChanged (y, [] (int i)
                             { return roundTiesAway (0.5 + 0.5 * (double) (float) std::sin ((double) phaseOf (i))); }),
               519);
    // Keeps the sine in double until the end, dropping the rounding between the sine and the
    // scaling.
    EXPECT_EQ (countChanged (y, [] (int i)
                             { return (float) (0.5 + 0.5 * std::sin ((double) phaseOf (i))); }),
               1571);
}

TEST (AlternativeChainsTest, SineUnipolarCoefficientsNeedTheirGrouping)
{
    // The table is periodic. The % operator keeps the sign of its left side, so 4096 is added
    // before the second one: -1 becomes 4095, and 4097 becomes 1.
    const auto at = [] (int i)
    { return sineY (((i % 4096) + 4096) % 4096); };

    // C3: the three entries where the subtraction of step 3 rounds.
    const auto otherGrouping = [&] (int i)
    { return 0.5f * (at (i + 2) - at (i - 1)) + 1.5f * (at (i) - at (i + 1)); };
    // Collects the indices as text rather than a count, so a failure shows which entries moved.
    std::string changed;
    for (int i = 0; i < 4096; ++i)
        if (otherGrouping (i) != single (kLfoSineUnipolarC3, i))
            changed += (changed.empty() ? "" : ",") + std::to_string (i);
    EXPECT_EQ (changed, "0,1022,4094");
    EXPECT_EQ (otherGrouping (0), (float) -4.47034836e-08);
    EXPECT_EQ (otherGrouping (1022), (float) -2.98023224e-08);
    // Works in double and rounds once at the cast. It changes three entries, as the regrouping
    // above does, while the term-by-term sum in single below changes 2149: its partial sums are as
    // large as the samples, and their rounding errors swamp the tiny result.
    const auto exactOnce = [&] (int i)
    { return (float) (-0.5 * at (i - 1) + 1.5 * (double) at (i) - 1.5 * (double) at (i + 1) + 0.5 * at (i + 2)); };
    EXPECT_EQ (countChanged (kLfoSineUnipolarC3, exactOnce), 3);
    EXPECT_EQ (countChanged (kLfoSineUnipolarC3, [&] (int i)
                             { return ((-0.5f * at (i - 1) + 1.5f * at (i)) - 1.5f * at (i + 1)) + 0.5f * at (i + 2); }),
               2149);

    // C2.
    const auto leftToRight = [&] (int i)
    { return ((at (i - 1) - 2.5f * at (i)) + 2.0f * at (i + 1)) - 0.5f * at (i + 2); };
    const auto c2Once = [&] (int i)
    { return (float) ((double) at (i - 1) - 2.5 * at (i) + 2.0 * at (i + 1) - 0.5 * at (i + 2)); };
    // Rounds 2.5 y0 + 0.5 y2 once, as a fused multiply-add would, instead of rounding the product
    // first.
    const auto fusedB = [&] (int i)
    { return (at (i - 1) + 2.0f * at (i + 1)) - (float) (2.5 * (double) at (i) + 0.5 * (double) at (i + 2)); };
    EXPECT_EQ (countChanged (kLfoSineUnipolarC2, leftToRight), 2628);
    EXPECT_EQ (countChanged (kLfoSineUnipolarC2, c2Once), 2774);
    EXPECT_EQ (countChanged (kLfoSineUnipolarC2, fusedB), 777);
    // Entry 1024, the crest, gives the same value in both forms; entry 2048 tells them apart, even
    // by sign.
    EXPECT_EQ (leftToRight (1024), (float) -5.96046448e-07);
    EXPECT_EQ (leftToRight (2048), (float) 1.49011612e-08);
    EXPECT_EQ (c2Once (1024), (float) -5.96046448e-07);
    EXPECT_EQ (c2Once (2048), (float) -2.98023224e-08);
}

TEST (AlternativeChainsTest, SineBipolarCoefficientsNeedTheirGrouping)
{
    const auto at = [] (int i)
    { return sineBipolarY (((i % 4096) + 4096) % 4096); };
    const auto otherGrouping = [&] (int i)
    { return 0.5f * (at (i + 2) - at (i - 1)) + 1.5f * (at (i) - at (i + 1)); };
    EXPECT_EQ (otherGrouping (5), (float) -1.16415322e-10);
    EXPECT_EQ (otherGrouping (163), (float) -3.7252903e-09);
    // 1.5 d - 0.5 ym1 fused into one rounding.
    const auto fusedStep3 = [&] (int i)
    { return std::fma (1.5f, at (i) - at (i + 1), -0.5f * at (i - 1)) + 0.5f * at (i + 2); };
    EXPECT_EQ (fusedStep3 (2047), (float) 9.02218744e-10);
    EXPECT_EQ (fusedStep3 (4095), (float) 8.54197424e-08);

    const auto leftToRight = [&] (int i)
    { return ((at (i - 1) - 2.5f * at (i)) + 2.0f * at (i + 1)) - 0.5f * at (i + 2); };
    const auto c2Once = [&] (int i)
    { return (float) ((double) at (i - 1) - 2.5 * at (i) + 2.0 * at (i + 1) - 0.5 * at (i + 2)); };
    // At entry 1 the two forms differ by a factor of two: -2^-33 from left to right, -2^-34 when
    // rounded once.
    EXPECT_EQ (leftToRight (1), (float) -1.16415322e-10);
    EXPECT_EQ (leftToRight (1023), (float) -6.55651093e-07);
    EXPECT_EQ (c2Once (1), (float) -5.82076609e-11);
    EXPECT_EQ (c2Once (1023), (float) -5.66244125e-07);

    // The shortest decimal that identifies each single is another writing rule.
    int shortestDiffers = 0;
    for (int i = 0; i < 4096; ++i)
    {
        char text[32] = {};
        // Tries one digit more each time and stops at the first text that reads back as the same
        // single. Nine significant digits are enough for any single, so the loop finds a match.
        for (int digits = 1; digits <= 9; ++digits)
        {
            std::snprintf (text, sizeof (text), "%.*g", digits, (double) sineBipolarY (i));
            if ((float) std::strtod (text, nullptr) == sineBipolarY (i))
                break;
        }
        // Compares as doubles: the shortest text names the same single as the stored number, yet
        // usually not the same decimal.
        shortestDiffers += std::strtod (text, nullptr) != kLfoSineBipolarValues[i] ? 1 : 0;
    }
    EXPECT_EQ (shortestDiffers, 3708);
}

TEST (AlternativeChainsTest, TriangleUnipolarValuesNeedTheirExactChain)
{
    // Maps the triangle from -1..1 to 0..1. At i = 1024 the arcsine is pi / 2, so t is 1 and the
    // value 1; at i = 3072 t is -1 and the value 0.
    const auto fromT = [] (float t)
    { return 0.5f + 0.5f * t; };
    // The long double overload keeps the arcsine's own error from adding a second rounding where
    // that type is wider than double.
    const auto nearestArcsine = [] (double s)
    { return (float) std::asin ((long double) s); };
    const int changes[] = {
        // a single-precision 2/pi in place of the division by pi
        countChanged (triangleUnipolarValues, [&] (int i)
                      { return fromT (nearestArcsine ((float) std::sin ((double) phaseOf (i))) * (float) (2.0 / pi)); }),
        // a double-precision pi in the phase
        countChanged (triangleUnipolarValues, [&] (int i)
                      { return fromT ((2.0f * nearestArcsine ((float) std::sin ((double) ((float) (2.0 * pi * i) / 4096.0f)))) / piF); }),
        // the sine not rounded to single precision
        countChanged (triangleUnipolarValues, [&] (int i)
                      { return fromT ((2.0f * nearestArcsine (std::sin ((double) phaseOf (i)))) / piF); }),
        // the whole chain in double, rounded once
        countChanged (triangleUnipolarValues, [&] (int i)
                      { return (float) (0.5 + std::asin (std::sin (2.0 * pi * i / 4096.0)) / pi); }),
    };
    // Pinning the smallest and largest of the four counts shows that each alternative changes at
    // least 296 entries; the two in between are merely bounded.
    EXPECT_EQ (*std::min_element (std::begin (changes), std::end (changes)), 296);
    EXPECT_EQ (*std::max_element (std::begin (changes), std::end (changes)), 2007);
}

TEST (AlternativeChainsTest, TriangleUnipolarC2NeedsItsGrouping)
{
    const auto at = [] (int i)
    { return single (triangleUnipolarValues, i); };
    const int leftToRight = countChanged (triangleUnipolarC2, [&] (int i)
                                          { return ((at (i - 1) - 2.5f * at (i)) + 2.0f * at (i + 1)) - 0.5f * at (i + 2); });
    const int once = countChanged (triangleUnipolarC2, [&] (int i)
                                   { return (float) ((double) at (i - 1) - 2.5 * at (i) + 2.0 * at (i + 1) - 0.5 * at (i + 2)); });
    // The bounds are shared because either grouping has to disturb a large part of the table, from
    // about 41 to 81 percent of its 4096 entries.
    for (const int count : {leftToRight, once})
    {
        EXPECT_GE (count, 1669);
        EXPECT_LE (count, 3307);
    }
}

TEST (AlternativeChainsTest, SawCoefficientsFromTheStoredValuesWouldBeWrong)
{
    int missedC1 = 0, nonZeroC3 = 0;
    double worstC1 = 0.0, worstC3 = 0.0;
    for (int i = 0; i < 4096; ++i)
    {
        const double ym1 = at (kLfoSawUpBipolarValues, i - 1), y0 = at (kLfoSawUpBipolarValues, i);
        const double y1 = at (kLfoSawUpBipolarValues, i + 1), y2 = at (kLfoSawUpBipolarValues, i + 2);
        // The saw jumps where it wraps, so a difference across the ends says nothing about the
        // slope. C1 reads one entry to each side, which rules out 0 and 4095.
        if (i == 0 || i == 4095)
            continue;
        // The expected slope is 1 / 4096 = 0.000244140625 per entry. The stored values are
        // rounded, so their difference misses it at 4051 of the 4094 entries tested.
        const double c1 = 0.5 * (y1 - ym1);
        missedC1 += c1 != 0.000244140625 ? 1 : 0;
        worstC1 = std::max (worstC1, std::abs (c1 - 0.000244140625));
        // C3 also reads two entries ahead, which from 4094 lands beyond the wrap, so its checks
        // stop at 4093.
        if (i == 4094)
            continue;
        // On an exact ramp with step d this is -1.5 d + 0.5 * 3 d = 0, so any other result comes
        // from the rounding of the stored values.
        const double c3 = (1.5 * (y0 - y1) - 0.5 * ym1) + 0.5 * y2;
        nonZeroC3 += c3 != 0.0 ? 1 : 0;
        worstC3 = std::max (worstC3, std::abs (c3));
    }
    EXPECT_EQ (missedC1, 4051);
    // The extra 1e-16 leaves room for the rounding of the double arithmetic in this test.
    EXPECT_LE (worstC1, 3.75e-10 + 1e-16);
    EXPECT_GT (nonZeroC3, 4000);
    EXPECT_LE (worstC3, 1.01e-9);
}
