#include "LfoShapes.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// Every table is defined by a chain of single-precision operations, each rounded
// by itself. This file is compiled without floating-point contraction, and on
// x86-64 float arithmetic has no wider intermediates, so each expression below
// rounds exactly where it is written.

namespace sonaplex::tools
{
namespace
{
    constexpr int n = lfoTableLength;
    constexpr float lengthF = (float) n;

    // The single-precision pi, 3.14159274 (0x40490FDB), a little above pi.
    constexpr float piF = 3.14159265358979323846f;

    float at (const FloatTable& y, int i)
    {
        return y[(size_t) (((i % n) + n) % n)];
    }

    // The phase angle of entry i: the product with i is rounded once; the scaling
    // by 2 and by 1/4096 is exact.
    float phaseAngle (int i)
    {
        const float twoPi = 2.0f * piF;
        return (twoPi * (float) i) / lengthF;
    }

    // The sine of a single-precision angle, correctly rounded to single precision:
    // the double sine rounded once gives it at every phase of the table.
    float sineOf (float x)
    {
        return (float) std::sin ((double) x);
    }

    // The single-precision arcsine nearest the exact one, from the long double arcsine.
    float nearestArcsine (float s)
    {
        return (float) std::asin ((long double) s);
    }

    // The other single-precision neighbour of the exact arcsine.
    float fartherArcsine (float s)
    {
        const long double exact = std::asin ((long double) s);
        const float nearest = (float) exact;
        const float direction = (long double) nearest > exact ? -INFINITY : INFINITY;
        return std::nextafter (nearest, direction);
    }

    // The bipolar triangle's known entries where the shipped arcsine is the farther
    // neighbour; everywhere else the nearest arcsine is used.
    constexpr int triangleBipolarFartherArcsine[] = {21, 729, 1024, 3072};

    template <typename Function>
    FloatTable tabulate (Function&& valueOf)
    {
        FloatTable table{};
        for (int i = 0; i < n; ++i)
            table[(size_t) i] = valueOf (i);
        return table;
    }
} // namespace

std::vector<NamedTable> makeSet (const FloatTable& y, const SetNames& names, TieRule valuesTieRule)
{
    FloatTable differences{}, cubic3{}, cubic2{}, cubic1{};
    for (int i = 0; i < n; ++i)
    {
        const float ym1 = at (y, i - 1);
        const float y0 = at (y, i);
        const float y1 = at (y, i + 1);
        const float y2 = at (y, i + 2);

        differences[(size_t) i] = y1 - y0;

        // The grouping is part of the shipped contents: other groupings of the
        // same Catmull-Rom terms round differently.
        const float d = y0 - y1;
        const float p = 1.5f * d;
        const float q = p - 0.5f * ym1;
        cubic3[(size_t) i] = q + 0.5f * y2;

        const float a = ym1 + 2.0f * y1;
        const float b = 0.5f * y2 + 2.5f * y0;
        cubic2[(size_t) i] = a - b;

        const float e = y1 - ym1;
        cubic1[(size_t) i] = 0.5f * e;
    }

    return {{names.values, y, valuesTieRule},
            {names.differences, differences, TieRule::toEvenDigit},
            {names.cubic3, cubic3, TieRule::toEvenDigit},
            {names.cubic2, cubic2, TieRule::toEvenDigit},
            {names.cubic1, cubic1, TieRule::toEvenDigit}};
}

FloatTable sawDownUnipolarValues()
{
    return tabulate ([] (int i)
                     { return 1.0f - (float) i / lengthF; });
}

FloatTable sawDownBipolarValues()
{
    return tabulate ([] (int i)
                     { return 0.5f - (float) i / lengthF; });
}

FloatTable sawUpUnipolarValues()
{
    return tabulate ([] (int i)
                     { return (float) i / lengthF; });
}

FloatTable sawUpBipolarValues()
{
    return tabulate ([] (int i)
                     { return (float) i / lengthF - 0.5f; });
}

FloatTable sineUnipolarValues()
{
    return tabulate ([] (int i)
                     { return 0.5f + 0.5f * sineOf (phaseAngle (i)); });
}

FloatTable sineBipolarValues()
{
    return tabulate ([] (int i)
                     { return 0.5f * sineOf (phaseAngle (i)); });
}

FloatTable squareUnipolarValues()
{
    return tabulate ([] (int i)
                     { return i < n / 2 ? 1.0f : 0.0f; });
}

FloatTable squareBipolarValues()
{
    return tabulate ([] (int i)
                     { return i < n / 2 ? 0.5f : -0.5f; });
}

FloatTable triangleUnipolarValues()
{
    return tabulate ([] (int i)
                     {
                         const float a = nearestArcsine (sineOf (phaseAngle (i)));
                         const float t = (2.0f * a) / piF;
                         return 0.5f + 0.5f * t; });
}

FloatTable triangleBipolarValues()
{
    return tabulate ([] (int i)
                     {
                         const float s = sineOf (phaseAngle (i));
                         const bool isFarther = std::find (std::begin (triangleBipolarFartherArcsine),
                                                           std::end (triangleBipolarFartherArcsine),
                                                           i)
                                                != std::end (triangleBipolarFartherArcsine);
                         const float a = isFarther ? fartherArcsine (s) : nearestArcsine (s);
                         return a / piF; });
}
} // namespace sonaplex::tools
