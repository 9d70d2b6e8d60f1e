#pragma once

#include <vantric/SampleRing.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vantric
{

/** Turns samples into a per-sample level envelope: peak (mode 0) or sliding-window RMS (mode 1), smoothed by attack and release. */
class LevelDetector
{
public:
    /** Peak mode, 1 ms attack and release, coefficients 0 (the envelope follows its input) until prepared. */
    LevelDetector();

    LevelDetector (const LevelDetector&) = delete;
    LevelDetector& operator= (const LevelDetector&) = delete;

    /** Stores the rate, clears the envelope, windows and sums (as new) and recomputes both coefficients. Audio-thread safe. */
    void prepare (float newSampleRate) noexcept;

    /** Sets the attack time in seconds and recomputes its coefficient. Audio-thread safe. */
    void setAttack (float seconds) noexcept;

    /** Sets the release time in seconds and recomputes its coefficient. Audio-thread safe. */
    void setRelease (float seconds) noexcept;

    /** Sets how many raw samples the averaging history keeps (1 to 1024). Audio-thread safe. */
    void setHistoryWindow (int numSamples) noexcept;

    /** Switches averaging of the level with the history RMS. Audio-thread safe. */
    void setAveraging (bool shouldAverage) noexcept { averaging = shouldAverage; }

    /** Sets the mode: 0 peak, 1 RMS, anything else a level of 0. Audio-thread safe. */
    void setMode (int newMode) noexcept { mode = newMode; }

    /** Returns the mode. */
    int getMode() const noexcept { return mode; }

    /** Stores x in the history at index modulo the history window and returns the history RMS step on it. Audio-thread safe. */
    float measureHistory (int index, float x) noexcept;

    /** Writes the envelope of numSamples input samples to output (which may not alias input); a
        non-finite sample counts as silence. Audio-thread safe. */
    void process (const float* input, float* output, int numSamples) noexcept;

    /** Does process for two detectors at once, each on its own input and output (no two of the
        four arrays overlapping), with the result of one call after the other. Audio-thread safe. */
    static void processPair (LevelDetector& first, const float* firstInput, float* firstOutput, LevelDetector& second, const float* secondInput, float* secondOutput, int numSamples) noexcept;

    /** Returns the coefficient that covers 99 % of a step in the given time: exp(ln 0.01 / (rate × time)) in [0, 1]. */
    static float coefficientFor (float seconds, float rate) noexcept;

    /** Returns the current envelope value. */
    float getEnvelope() const noexcept { return envelope; }

    /** Returns the attack coefficient. */
    float getAttackCoefficient() const noexcept { return attackCoefficient; }

    /** Returns the release coefficient. */
    float getReleaseCoefficient() const noexcept { return releaseCoefficient; }

    /** x, or 0 when x is NaN or infinite: what the effects treat such a sample as. */
    static float finiteOrSilence (float x) noexcept { return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f; }

private:
    void clearState() noexcept;
    float rmsStep (float x) noexcept;
    float historyRmsStep (float x) noexcept;
    // The envelope's coefficients and their complements, as the loops hold them.
    struct Blend
    {
        float attack, release, attackComplement, releaseComplement;
    };

    Blend getBlend() const noexcept;
    void finishBlock() noexcept;
    template <int Mode, bool Averaging>
    float step (float input, int index, float level, const Blend& blend) noexcept;
    template <int Mode, bool Averaging>
    void run (const float* input, float* output, int numSamples) noexcept;
    template <int Mode, bool Averaging>
    static void runPair (LevelDetector& first, const float* firstInput, float* firstOutput, LevelDetector& second, const float* secondInput, float* secondOutput, int numSamples) noexcept;

    static constexpr int historySize = 1024;
    static constexpr int windowSize = 2048;
    float attackSeconds = 0.001f;
    float releaseSeconds = 0.001f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float sampleRate = 48000.0f;
    float envelope = 0.0f;
    SampleRing squares{windowSize};
    SampleRing historySquares{historySize};
    int historyWindow = 128;
    float runningSum = 0.0f;
    int runningCount = 0;
    float historySum = 0.0f;
    int historyCount = 0;
    bool averaging = false;
    int mode = 0;
    std::vector<float> history;
};

} // namespace vantric
