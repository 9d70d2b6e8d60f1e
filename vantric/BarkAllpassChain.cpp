/*
 * Shifts the phase of a signal while leaving its level alone, by running each sample through
 * second-order sections in series and then a first-order one. design() sets the coefficients and
 * decides which sections take part, but keeps the filter state, so clear() is a separate step.
 * Stored outputs pass through a guard because they feed back into later samples.
 */
#include <vantric/BarkAllpassChain.h>

#include <cmath>

namespace vantric
{

namespace
{
    constexpr double twoPi = 6.283185307179586476925;

    // Tiny values would turn denormal and huge ones mean a runaway state: both become 0.
    float guard (float value) noexcept
    {
        // Both comparisons are false for NaN, so it becomes 0 as well.
        const float magnitude = std::abs (value);
        return (magnitude > 1.0e-15f && magnitude < 1.0e15f) ? value : 0.0f;
    }
} // namespace

const std::array<float, BarkAllpassChain::numSections> BarkAllpassChain::centreFrequencies{
    50.0f, 150.0f, 250.0f, 350.0f, 450.0f, 570.0f, 700.0f, 840.0f, 1000.0f, 1170.0f, 1370.0f, 1600.0f, 1850.0f, 2150.0f, 2500.0f, 2900.0f, 3400.0f, 4000.0f, 4800.0f, 5800.0f, 7000.0f, 8500.0f, 10500.0f, 13500.0f};

void BarkAllpassChain::design (double sampleRate, float q) noexcept
{
    for (int s = 0; s < numSections; ++s)
    {
        const double omega = twoPi * centreFrequencies[(size_t) s] / sampleRate;
        const double alpha = std::sin (omega) / (2.0 * q);
        auto& section = sections[(size_t) s];
        auto& c = section.coefficients;
        // The feedback pair mirrors the feedforward set (c0, c1, 1 against 1, c1, c0), which gives
        // a gain of 1 at every frequency. At 16 kHz the 8500 Hz section has a negative sine, so c0
        // exceeds 1 and the section is left out.
        c.c0 = static_cast<float> ((1.0 - alpha) / (1.0 + alpha));
        c.c1 = static_cast<float> (-2.0 * std::cos (omega) / (1.0 + alpha));
        c.c2 = 1.0f;
        c.c3 = c.c1;
        c.c4 = c.c0;
        // Above the Nyquist frequency the formula puts the poles outside the
        // unit circle; such a section would only ring up to the guard, so it is
        // passed by instead.
        section.isActive = std::abs (c.c4) < 1.0f && std::abs (c.c3) < 1.0f + c.c4;
    }
}

float BarkAllpassChain::processSample (float x) noexcept
{
    for (auto& s : sections)
    {
        if (!s.isActive)
            continue;
        const auto& c = s.coefficients;
        const float y = c.c0 * x + c.c1 * s.x1 + c.c2 * s.x2 - c.c3 * s.y1 - c.c4 * s.y2;
        // The inputs are stored unguarded: a bad one drops out after two samples, while a bad
        // output would circulate.
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = guard (s.y1);
        s.y1 = guard (y);
        x = y;
    }

    // First-order all-pass with its pole at 0.5; a constant input settles at the same constant.
    const float out = previousInput - 0.5f * x + 0.5f * previousOutput;
    previousInput = guard (x);
    previousOutput = guard (out);
    return out;
}

void BarkAllpassChain::clear() noexcept
{
    for (auto& s : sections)
        s.x1 = s.x2 = s.y1 = s.y2 = 0.0f;
    previousInput = previousOutput = 0.0f;
}

void BarkAllpassChain::setSectionOutputs (int section, float y1, float y2) noexcept
{
    auto& s = sections[(size_t) section];
    s.y1 = guard (y1);
    s.y2 = guard (y2);
}

std::array<float, 2> BarkAllpassChain::getSectionOutputs (int section) const noexcept
{
    const auto& s = sections[(size_t) section];
    return {s.y1, s.y2};
}

} // namespace vantric
