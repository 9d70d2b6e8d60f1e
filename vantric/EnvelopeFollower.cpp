/*
 * Follows the level of a signal in decibels, with separate smoothing for rising and falling
 * levels. Each sample becomes a level no lower than the floor, and a one-pole filter moves the
 * envelope towards it. The single-sample and block paths share that envelope, so calls to them may
 * be mixed, though they compute the logarithm differently and can differ slightly. Changing a time
 * or the rate replaces coefficients and leaves the envelope where it is.
 */
#include <vantric/EnvelopeFollower.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vantric
{

namespace
{
    constexpr float floorDb = -60.0f;

    // Natural logarithm of four magnitudes with the Cephes single-precision polynomial: a
    // branch-free body the compiler turns into vector code. Zero and denormals are raised to
    // the smallest normal number, so they give a large negative value rather than -inf; NaN and
    // infinity are taken as zero.
    void ln4 (const float* input, float* output) noexcept
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            std::uint32_t bits;
            std::memcpy (&bits, input + lane, sizeof (bits));
            // Dropping the sign bit gives the magnitude.
            bits &= 0x7fffffffu;
            // NaN and infinity (every exponent bit set) count as silence, like a zero.
            bits = bits >= 0x7f800000u ? 0u : bits;

            float x;
            std::memcpy (&x, &bits, sizeof (x));
            x = std::max (x, std::numeric_limits<float>::min());
            std::memcpy (&bits, &x, sizeof (bits));

            // Splits x into m * 2^e with m from 0.5 up to 1. For 8, the exponent field 130 gives e
            // = 4 and m = 0.5.
            float e = static_cast<float> (static_cast<int> ((bits >> 23) & 0xffu) - 126);
            bits = (bits & 0x007fffffu) | 0x3f000000u;
            float m;
            std::memcpy (&m, &bits, sizeof (m));

            // Moves m to about -0.29 to 0.41 around zero, where the polynomial is accurate. For 8,
            // e becomes 3 and m becomes 0, leaving 3 ln 2 = 2.0794.
            const bool below = m < 0.707106781186547524f;
            e -= below ? 1.0f : 0.0f;
            m = below ? m + m - 1.0f : m - 1.0f;

            const float z = m * m;
            float y = 7.0376836292e-2f;
            y = y * m - 1.1514610310e-1f;
            y = y * m + 1.1676998740e-1f;
            y = y * m - 1.2420140846e-1f;
            y = y * m + 1.4249322787e-1f;
            y = y * m - 1.6668057665e-1f;
            y = y * m + 2.0000714765e-1f;
            y = y * m - 2.4999993993e-1f;
            y = y * m + 3.3333331174e-1f;
            y = y * m * z;
            // ln 2 is split into 0.693359375 and a small correction. The large part has few
            // significant bits, so its product with e is exact, and it is added last to keep the
            // small terms from being rounded away.
            y += e * -2.12194440e-4f;
            y += -0.5f * z;
            output[lane] = m + y + e * 0.693359375f;
        }
    }
} // namespace

EnvelopeFollower::EnvelopeFollower (float newSampleRate, float newAttackSeconds, float newReleaseSeconds)
    : sampleRate (newSampleRate)
    , attackSeconds (newAttackSeconds)
    , releaseSeconds (newReleaseSeconds)
    , levelsDb (4096, floorDb)
    , logSpan (std::log (highPercent / lowPercent))
{
    recomputeCoefficients();
}

float EnvelopeFollower::coefficientFor (float seconds) const noexcept
{
    // After this many samples, the distance to a steady level has shrunk to lowPercent /
    // highPercent of what it was. A zero, negative or NaN count gives 0, which makes the envelope
    // jump straight to the level.
    const float steps = seconds * sampleRate;
    if (!(steps > 0.0f))
        return 0.0f;

    return std::exp (-logSpan / steps);
}

void EnvelopeFollower::recomputeCoefficients() noexcept
{
    attackCoefficient = coefficientFor (attackSeconds);
    releaseCoefficient = coefficientFor (releaseSeconds);
}

void EnvelopeFollower::setSampleRate (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    recomputeCoefficients();
}

void EnvelopeFollower::setAttack (float seconds) noexcept
{
    attackSeconds = seconds;
    attackCoefficient = coefficientFor (seconds);
}

void EnvelopeFollower::setRelease (float seconds) noexcept
{
    releaseSeconds = seconds;
    releaseCoefficient = coefficientFor (seconds);
}

float EnvelopeFollower::processSample (float x) noexcept
{
    // The comparison fails for NaN and infinity, so both count as silence and cannot stick in the
    // envelope.
    x = std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f;
    const float level = std::max (20.0f * std::log10 (std::abs (x) + 1.1754944e-38f), floorDb);
    const float c = level > envelopeDb ? attackCoefficient : releaseCoefficient;
    // With c = 0.9, an envelope of -60 and a level of -20 give -2 - 54 = -56.
    envelopeDb = (1.0f - c) * level + c * envelopeDb;
    return envelopeDb;
}

void EnvelopeFollower::toDecibels4 (const float* input, float* output) noexcept
{
    // 20 / ln(10): natural logarithm to decibels.
    constexpr float toDb = 8.685889638065035f;
    ln4 (input, output);
    for (int lane = 0; lane < 4; ++lane)
        output[lane] = std::max (output[lane] * toDb, floorDb);
}

void EnvelopeFollower::toLog10x4 (const float* input, float* output) noexcept
{
    constexpr float toLog10 = 0.4342944819032518f;
    // No floor is applied here: a zero input gives about -37.9.
    ln4 (input, output);
    for (int lane = 0; lane < 4; ++lane)
        output[lane] *= toLog10;
}

void EnvelopeFollower::processBlock (const float* input, float* output, int numSamples) noexcept
{
    // Slices of the level buffer's capacity; a tail of fewer than four is padded with silence.
    for (int start = 0; start < numSamples; start += capacity)
    {
        const int n = std::min (capacity, numSamples - start);
        const float* x = input + start;
        // For n = 10, eight samples are converted directly and two go through the padded group.
        const int whole = n - n % 4;

        for (int i = 0; i < whole; i += 4)
            toDecibels4 (x + i, levelsDb.data() + i);

        if (whole < n)
        {
            std::array<float, 4> padded{};
            std::copy (x + whole, x + n, padded.begin());
            toDecibels4 (padded.data(), lanes.data());
            // Only the real samples' levels are copied, so the padding never reaches the envelope.
            std::copy (lanes.begin(), lanes.begin() + (n - whole), levelsDb.begin() + whole);
        }

        float* y = output + start;
        // This part runs one sample at a time because each value depends on the one before. The
        // slice's levels are already complete, so output may be the same array as input.
        for (int i = 0; i < n; ++i)
        {
            const float level = levelsDb[static_cast<size_t> (i)];
            const float c = level > envelopeDb ? attackCoefficient : releaseCoefficient;
            envelopeDb = (1.0f - c) * level + c * envelopeDb;
            y[i] = envelopeDb;
        }
    }
}

} // namespace vantric
