#pragma once

#include <array>
#include <vector>

namespace vantric
{

/** A one-pole envelope follower in the decibel domain (floored at -60 dB) with separate attack and release times; a NaN or infinite sample counts as silence. */
class EnvelopeFollower
{
public:
    /** Computes both coefficients for the rate and times (seconds) and allocates the block buffer. */
    EnvelopeFollower (float sampleRate, float attackSeconds, float releaseSeconds);

    /** Runs one sample and returns the envelope in dB. Audio-thread safe. */
    float processSample (float x) noexcept;

    /** Writes the envelope in dB of each input sample to output, converting four samples at a time. Audio-thread safe. */
    void processBlock (const float* input, float* output, int numSamples) noexcept;

    /** Sets the rate and recomputes both coefficients. */
    void setSampleRate (float newSampleRate) noexcept;

    /** Sets the attack time in seconds and recomputes its coefficient. */
    void setAttack (float seconds) noexcept;

    /** Sets the release time in seconds and recomputes its coefficient. */
    void setRelease (float seconds) noexcept;

    /** Returns exp(-ln(99) / (seconds × rate)): the follower covers 1 % to 99 % of a step in that time. */
    float coefficientFor (float seconds) const noexcept;

    /** Returns the current envelope in dB. */
    float getEnvelopeDb() const noexcept { return envelopeDb; }

    /** Returns the attack coefficient. */
    float getAttackCoefficient() const noexcept { return attackCoefficient; }

    /** Returns the release coefficient. */
    float getReleaseCoefficient() const noexcept { return releaseCoefficient; }

    /** Converts four samples to 20 × log10 |x|, floored at -60 dB (0 gives -60). */
    static void toDecibels4 (const float* input, float* output) noexcept;

    /** Converts four samples to log10 |x| (0 gives about -37.9, the floor of the normal range). */
    static void toLog10x4 (const float* input, float* output) noexcept;

private:
    void recomputeCoefficients() noexcept;

    float sampleRate;
    float attackSeconds;
    float releaseSeconds;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float envelopeDb = -60.0f;
    std::vector<float> levelsDb;
    std::array<float, 4> lanes{};
    int capacity = 4096;
    float lowPercent = 1.0f;
    float highPercent = 99.0f;
    float logSpan;
};

} // namespace vantric
