#pragma once

#include <data/LfoWavetables.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace sonaplex::test
{
/** A table as the tests see it: 4096 doubles behind a name. */
using LfoTable = const double*;

/** One stated entry of a table. */
struct Entry
{
    int index;
    double expected;
};

inline std::uint64_t bitsOf (double value)
{
    std::uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

inline std::uint32_t bitsOf (float value)
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

inline double doubleFromBits (std::uint64_t bits)
{
    double value = 0;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

inline float floatFromBits (std::uint32_t bits)
{
    float value = 0;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

/** Entry i with the index wrapped into one period. */
inline double at (LfoTable table, int i)
{
    constexpr int n = data::lfoTableLength;
    return table[((i % n) + n) % n];
}

/** The single-precision number behind an entry. */
inline float single (LfoTable table, int i)
{
    return static_cast<float> (at (table, i));
}

/** Expects each stated entry bit for bit (so +0.0 and -0.0 differ). */
inline void expectEntries (const char* name, LfoTable table, std::initializer_list<Entry> entries)
{
    for (const auto& entry : entries)
        EXPECT_EQ (bitsOf (table[entry.index]), bitsOf (entry.expected))
            << name << "[" << entry.index << "] is " << table[entry.index] << ", expected " << entry.expected;
}

template <typename Predicate>
int countIf (LfoTable table, Predicate&& predicate)
{
    int count = 0;
    for (int i = 0; i < data::lfoTableLength; ++i)
        if (predicate (i, table[i]))
            ++count;
    return count;
}

/** The indices whose entry is bit for bit the given value. */
inline std::string indicesOf (LfoTable table, double value)
{
    std::string text;
    for (int i = 0; i < data::lfoTableLength; ++i)
        if (bitsOf (table[i]) == bitsOf (value))
            text += (text.empty() ? "" : ",") + std::to_string (i);
    return text;
}

/** True when the float lies exactly half-way between two nine-digit decimals. */
inline bool isNineDigitTie (float value)
{
    if (value == 0.0f)
        return false;
    // printf writes the exact binary fraction; digits 1..9 are kept, so the
    // tenth must be 5 and every later one 0.
    char text[128];
    std::snprintf (text, sizeof (text), "%.70e", std::abs (static_cast<double> (value)));
    const char* tail = text + 10; // "d." and eight more digits
    if (*tail != '5')
        return false;
    for (++tail; *tail != 'e'; ++tail)
        if (*tail != '0')
            return false;
    return true;
}

/** The double nearest the nine-significant-digit decimal of a float (glibc rounds exact ties to even). */
inline double nineDigitDouble (float value, bool tiesAwayFromZero)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.8e", static_cast<double> (value));
    double written = std::strtod (text, nullptr);
    if (tiesAwayFromZero && isNineDigitTie (value) && std::abs (written) < std::abs (static_cast<double> (value)))
    {
        // The even neighbour lay towards zero: take the decimal one unit further out.
        const double other = 2.0 * static_cast<double> (value) - written;
        std::snprintf (text, sizeof (text), "%.8e", other);
        written = std::strtod (text, nullptr);
    }
    return written;
}

/** Expects every entry to be the nine-digit writing of its own single-precision number. */
inline void expectNineDigitEntries (const char* name, LfoTable table, bool tiesAwayFromZero = false)
{
    int mismatches = 0;
    for (int i = 0; i < data::lfoTableLength; ++i)
    {
        const double rewritten = nineDigitDouble (static_cast<float> (table[i]), tiesAwayFromZero);
        if (bitsOf (rewritten) != bitsOf (table[i]) && ++mismatches <= 3)
            ADD_FAILURE() << name << "[" << i << "] = " << table[i] << " rewrites as " << rewritten;
    }
    EXPECT_EQ (mismatches, 0) << name;
}

/** No entry of the table is a negative zero. */
inline int countNegativeZeros (LfoTable table)
{
    return countIf (table, [] (int, double v)
                    { return bitsOf (v) == 0x8000000000000000ull; });
}

/** The Catmull-Rom reading of segment i at fraction t. */
inline double cubicAt (LfoTable values, LfoTable c3, LfoTable c2, LfoTable c1, int i, double t)
{
    return ((c3[i] * t + c2[i]) * t + c1[i]) * t + values[i];
}

/** The smallest and largest cubic reading of segment i, sampled finely, and where they lie. */
struct SegmentExtremes
{
    double minimum, minimumT, maximum, maximumT;
    bool isMonotonic;
};

inline SegmentExtremes segmentExtremes (LfoTable values, LfoTable c3, LfoTable c2, LfoTable c1, int i)
{
    SegmentExtremes result{1e9, 0, -1e9, 0, true};
    constexpr int steps = 3000;
    double previous = values[i];
    int direction = 0;
    for (int k = 0; k <= steps; ++k)
    {
        const double t = (double) k / steps;
        const double y = cubicAt (values, c3, c2, c1, i, t);
        if (y < result.minimum)
            result = {y, t, result.maximum, result.maximumT, result.isMonotonic};
        if (y > result.maximum)
            result = {result.minimum, result.minimumT, y, t, result.isMonotonic};
        if (k > 0 && y != previous)
        {
            const int step = y > previous ? 1 : -1;
            if (direction != 0 && step != direction)
                result.isMonotonic = false;
            direction = step;
        }
        previous = y;
    }
    return result;
}
} // namespace sonaplex::test
