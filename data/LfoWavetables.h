#pragma once

// The wavetable LFO's shapes: ten shape variants of five arrays each, constant
// data written at build time by tools/lfo_tables. Read-only from any thread.
// Each variant holds its values y[i] at phase i/4096, the steps y[i+1] - y[i]
// and the three Catmull-Rom coefficients of the segment from entry i to i+1,
// all with the wrap at the end of the period folded in.

namespace sonaplex::data
{
/** The number of entries of every LFO wavetable: one period. */
constexpr int lfoTableLength = 4096;

/** Saw down unipolar, 1 - i/4096. */
extern const double sawDownUnipolarValues[lfoTableLength];
extern const double sawDownUnipolarDeltas[lfoTableLength];
extern const double sawDownUnipolarCubic3[lfoTableLength];
extern const double sawDownUnipolarCubic2[lfoTableLength];
extern const double sawDownUnipolarCubic1[lfoTableLength];

/** Saw down bipolar, 0.5 - i/4096. */
extern const double sawDownBipolarValues[lfoTableLength];
extern const double sawDownBipolarDeltas[lfoTableLength];
extern const double sawDownBipolarCubic3[lfoTableLength];
extern const double sawDownBipolarCubic2[lfoTableLength];
extern const double sawDownBipolarCubic1[lfoTableLength];

/** Saw up unipolar, i/4096. */
extern const double sawUpUnipolarValues[lfoTableLength];
extern const double sawUpUnipolarDeltas[lfoTableLength];
extern const double sawUpUnipolarCubic3[lfoTableLength];
extern const double sawUpUnipolarCubic2[lfoTableLength];
extern const double sawUpUnipolarCubic1[lfoTableLength];

/** Saw up bipolar, i/4096 - 0.5. */
extern const double kLfoSawUpBipolarValues[lfoTableLength];
extern const double kLfoSawUpBipolarDifferences[lfoTableLength];
extern const double kLfoSawUpBipolarC3[lfoTableLength];
extern const double kLfoSawUpBipolarC2[lfoTableLength];
extern const double kLfoSawUpBipolarC1[lfoTableLength];

/** Sine unipolar, 0.5 + 0.5 sin, in single precision from a single-precision phase. */
extern const double kLfoSineUnipolarValues[lfoTableLength];
extern const double kLfoSineUnipolarDifferences[lfoTableLength];
extern const double kLfoSineUnipolarC3[lfoTableLength];
extern const double kLfoSineUnipolarC2[lfoTableLength];
extern const double kLfoSineUnipolarC1[lfoTableLength];

/** Sine bipolar, 0.5 sin, computed on its own (not the unipolar less 0.5). */
extern const double kLfoSineBipolarValues[lfoTableLength];
extern const double kLfoSineBipolarDifferences[lfoTableLength];
extern const double kLfoSineBipolarC3[lfoTableLength];
extern const double kLfoSineBipolarC2[lfoTableLength];
extern const double kLfoSineBipolarC1[lfoTableLength];

/** Square unipolar, 1 for the first half of the period, 0 for the second. */
extern const double kLfoSquareUnipolarValues[lfoTableLength];
extern const double kLfoSquareUnipolarDifferences[lfoTableLength];
extern const double kLfoSquareUnipolarC3[lfoTableLength];
extern const double kLfoSquareUnipolarC2[lfoTableLength];
extern const double kLfoSquareUnipolarC1[lfoTableLength];

/** Square bipolar, 0.5 for the first half of the period, -0.5 for the second. */
extern const double squareBipolarValues[lfoTableLength];
extern const double squareBipolarDifferences[lfoTableLength];
extern const double squareBipolarC3[lfoTableLength];
extern const double squareBipolarC2[lfoTableLength];
extern const double squareBipolarC1[lfoTableLength];

/** Triangle unipolar, 0.5 + 0.5 tri, as the single-precision arcsine of a sine. */
extern const double triangleUnipolarValues[lfoTableLength];
extern const double triangleUnipolarDifferences[lfoTableLength];
extern const double triangleUnipolarC3[lfoTableLength];
extern const double triangleUnipolarC2[lfoTableLength];
extern const double triangleUnipolarC1[lfoTableLength];

/** Triangle bipolar, 0.5 tri, computed on its own (not the unipolar less 0.5). */
extern const double triangleBipolarValues[lfoTableLength];
extern const double triangleBipolarDifferences[lfoTableLength];
extern const double triangleBipolarC3[lfoTableLength];
extern const double triangleBipolarC2[lfoTableLength];
extern const double triangleBipolarC1[lfoTableLength];
} // namespace sonaplex::data
