#pragma once

#include <data/LfoWavetables.h>

namespace sonaplex::data
{
/** The five arrays of one LFO shape variant, as the oscillator reads them. */
struct LfoWavetableSet
{
    const double* values;
    const double* differences;
    const double* cubic3;
    const double* cubic2;
    const double* cubic1;
};

// The one place where the oscillator's set names meet the arrays' own names.
inline constexpr LfoWavetableSet lfoSawDownUnipolar{sawDownUnipolarValues, sawDownUnipolarDeltas, sawDownUnipolarCubic3, sawDownUnipolarCubic2, sawDownUnipolarCubic1};
inline constexpr LfoWavetableSet lfoSawDownBipolar{sawDownBipolarValues, sawDownBipolarDeltas, sawDownBipolarCubic3, sawDownBipolarCubic2, sawDownBipolarCubic1};
inline constexpr LfoWavetableSet lfoSawUpUnipolar{sawUpUnipolarValues, sawUpUnipolarDeltas, sawUpUnipolarCubic3, sawUpUnipolarCubic2, sawUpUnipolarCubic1};
inline constexpr LfoWavetableSet lfoSawUpBipolar{kLfoSawUpBipolarValues, kLfoSawUpBipolarDifferences, kLfoSawUpBipolarC3, kLfoSawUpBipolarC2, kLfoSawUpBipolarC1};
inline constexpr LfoWavetableSet lfoSineUnipolar{kLfoSineUnipolarValues, kLfoSineUnipolarDifferences, kLfoSineUnipolarC3, kLfoSineUnipolarC2, kLfoSineUnipolarC1};
inline constexpr LfoWavetableSet lfoSineBipolar{kLfoSineBipolarValues, kLfoSineBipolarDifferences, kLfoSineBipolarC3, kLfoSineBipolarC2, kLfoSineBipolarC1};
inline constexpr LfoWavetableSet lfoSquareUnipolar{kLfoSquareUnipolarValues, kLfoSquareUnipolarDifferences, kLfoSquareUnipolarC3, kLfoSquareUnipolarC2, kLfoSquareUnipolarC1};
inline constexpr LfoWavetableSet lfoSquareBipolar{squareBipolarValues, squareBipolarDifferences, squareBipolarC3, squareBipolarC2, squareBipolarC1};
inline constexpr LfoWavetableSet lfoTriangleUnipolar{triangleUnipolarValues, triangleUnipolarDifferences, triangleUnipolarC3, triangleUnipolarC2, triangleUnipolarC1};
inline constexpr LfoWavetableSet lfoTriangleBipolar{triangleBipolarValues, triangleBipolarDifferences, triangleBipolarC3, triangleBipolarC2, triangleBipolarC1};
} // namespace sonaplex::data
