#include <vantric/SaturatorCurves.h>

#include <algorithm>
#include <cmath>

namespace vantric
{

namespace
{
    float signOf (float x) noexcept
    {
        return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
    }
} // namespace

float saturateCubic (float x) noexcept
{
    if (x > 1.0f || x < -1.0f)
        return signOf (x);
    return 1.5f * x - 0.5f * x * x * x;
}

float saturateSine (float x) noexcept
{
    if (x > 1.0f || x < -1.0f)
        return signOf (x);
    return std::sin (x * 1.57079632679f);
}

float saturatePower (float x) noexcept
{
    constexpr float inverseExponent = 1.0f / 1.3f;
    return signOf (x) * std::pow (std::atan (std::pow (std::abs (x), 1.3f)), inverseExponent);
}

float saturateParabolic (float x) noexcept
{
    if (x > 1.0f || x < -1.0f)
        return signOf (x);
    return signOf (x) * (2.0f * std::abs (x) - x * x);
}

float saturateRational (float x) noexcept
{
    const float magnitude = std::abs (x);
    return (magnitude + 1.5f) * x / (x * x + 0.5f * magnitude + 1.0f);
}

float saturateSoftRatio (float x) noexcept
{
    return 2.0f * x / (std::abs (x) + 1.0f) / 1.2f;
}

float saturateExponential (float x) noexcept
{
    return signOf (x) * (1.0f - std::exp (-std::abs (x)));
}

float saturateHardClip (float x) noexcept
{
    return std::clamp (x, -1.0f, 1.0f);
}

} // namespace vantric
