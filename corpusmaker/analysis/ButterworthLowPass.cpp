#include "ButterworthLowPass.h"

#include <cmath>

namespace corpusmaker
{
ButterworthLowPass::ButterworthLowPass() noexcept
{
    design (0.3f);
}

void ButterworthLowPass::design (float cutoffFraction) noexcept
{
    design (static_cast<double> (cutoffFraction));
}

void ButterworthLowPass::design (double cutoffFraction) noexcept
{
    // The bilinear pre-warp is taken in double and only then narrowed, as the stored libraries were made.
    const auto k = static_cast<float> (std::tan (3.14159265358979323846 * cutoffFraction));
    const auto sqrt2 = static_cast<float> (std::sqrt (2.0));
    const auto kk = k * k;
    const auto norm = 1.0f + sqrt2 * k + kk;
    b0 = kk / norm;
    b1 = 2.0f * kk / norm;
    b2 = b0;
    a1 = 2.0f * (kk - 1.0f) / norm;
    a2 = (1.0f - sqrt2 * k + kk) / norm;
}

float ButterworthLowPass::process (float x) noexcept
{
    const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

void ButterworthLowPass::resetState() noexcept
{
    x1 = x2 = y1 = y2 = 0.0f;
}
} // namespace corpusmaker
