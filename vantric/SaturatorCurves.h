#pragma once

// The saturator's shaping curves that its editor panel also draws.

namespace vantric
{

/** Curve 15: 1.5x - 0.5x^3 inside [-1, 1], +-1 beyond. */
float saturateCubic (float x) noexcept;

/** Curve 11: sin(x pi/2) inside [-1, 1], +-1 beyond. */
float saturateSine (float x) noexcept;

/** Curve 12: sign(x) atan(|x|^1.3)^(1/1.3). */
float saturatePower (float x) noexcept;

/** Curve 8: sign(x)(2|x| - x^2) inside [-1, 1], +-1 beyond. */
float saturateParabolic (float x) noexcept;

/** Curve 10: (|x| + 1.5) x / (x^2 + 0.5|x| + 1). */
float saturateRational (float x) noexcept;

/** Curve 13: 2x / (|x| + 1) / 1.2. */
float saturateSoftRatio (float x) noexcept;

/** Curve 14: sign(x)(1 - e^-|x|). */
float saturateExponential (float x) noexcept;

/** Curve 16: x clamped to [-1, 1]. */
float saturateHardClip (float x) noexcept;

} // namespace vantric
