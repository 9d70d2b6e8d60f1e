#include <vantric/LevelDetector.h>

#include <algorithm>
#include <cmath>

namespace vantric
{

LevelDetector::LevelDetector()
    : history (static_cast<size_t> (historySize), 0.0f)
{
}

float LevelDetector::coefficientFor (float seconds, float rate) noexcept
{
    const float steps = seconds * rate;

    // A zero or negative time means "follow at once" rather than a division by zero.
    if (!(steps > 0.0f))
        return 0.0f;

    return std::clamp (std::exp (std::log (0.01f) / steps), 0.0f, 1.0f);
}

void LevelDetector::prepare (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // A detector prepared again reads as a new one: a window kept from another rate or block
    // size would over-read until it had been flushed by a full window of silence.
    clearState();
    attackCoefficient = coefficientFor (attackSeconds, sampleRate);
    releaseCoefficient = coefficientFor (releaseSeconds, sampleRate);
}

void LevelDetector::clearState() noexcept
{
    squares.fill (0.0f);
    historySquares.fill (0.0f);
    std::fill (history.begin(), history.end(), 0.0f);
    runningSum = 0.0f;
    runningCount = 0;
    historySum = 0.0f;
    historyCount = 0;
    envelope = 0.0f;
}

void LevelDetector::setAttack (float seconds) noexcept
{
    attackSeconds = seconds;
    attackCoefficient = coefficientFor (seconds, sampleRate);
}

void LevelDetector::setRelease (float seconds) noexcept
{
    releaseSeconds = seconds;
    releaseCoefficient = coefficientFor (seconds, sampleRate);
}

void LevelDetector::setHistoryWindow (int numSamples) noexcept
{
    historyWindow = std::clamp (numSamples, 1, historySize);
}

namespace
{
    // One step of a running RMS over `size` squares. Once warm, the window holds size - 1
    // squares but divides by size, as the detector has always measured.
    inline float windowedRmsStep (float x, SampleRing& squares, float& sum, int& count, int size) noexcept
    {
        const float s = x * x;
        float newSum;
        float divisor;

        if (count < size - 1)
        {
            newSum = sum + s;
            divisor = static_cast<float> (count + 1);
        }
        else
        {
            newSum = std::abs (sum + s - squares.pop());
            divisor = static_cast<float> (size);
        }

        squares.push (s);
        if (count < size)
            ++count;
        sum = newSum;
        return std::sqrt (newSum / divisor);
    }
} // namespace

float LevelDetector::rmsStep (float x) noexcept
{
    return windowedRmsStep (x, squares, runningSum, runningCount, windowSize);
}

float LevelDetector::historyRmsStep (float x) noexcept
{
    return windowedRmsStep (x, historySquares, historySum, historyCount, historySize);
}

float LevelDetector::measureHistory (int index, float x) noexcept
{
    x = finiteOrSilence (x);
    const int slot = ((index % historyWindow) + historyWindow) % historyWindow;
    history[static_cast<size_t> (slot)] = x;
    return historyRmsStep (x);
}

template <int Mode, bool Averaging>
float LevelDetector::run (const float* input, float* output, int numSamples, float level) noexcept
{
    // Everything the loop reads is held in locals: as members they could alias output and be
    // loaded again after every store. Both blends are worked out before the comparison, so the
    // envelope's step is a select rather than a branch the level's wobble keeps mispredicting;
    // each product and sum is the one it has always been, in the same order.
    const float attack = attackCoefficient;
    const float release = releaseCoefficient;
    const float attackComplement = 1.0f - attack;
    const float releaseComplement = 1.0f - release;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = finiteOrSilence (input[i]);
        float a = 0.0f;

        if constexpr (Mode == 1)
            a = windowedRmsStep (x, squares, runningSum, runningCount, windowSize);
        else if constexpr (Mode == 0)
            a = std::abs (x);

        if constexpr (Averaging)
            a = (measureHistory (i, x) + a) * 0.5f;

        const bool rising = a >= level;
        const float c = rising ? attack : release;
        const float complement = rising ? attackComplement : releaseComplement;
        level = complement * a + c * level;
        output[i] = level;
    }

    return level;
}

void LevelDetector::process (const float* input, float* output, int numSamples) noexcept
{
    // The envelope is kept in a local: as a member it could alias output and be stored per sample.
    float level = envelope;

    if (mode == 0)
        level = averaging ? run<0, true> (input, output, numSamples, level) : run<0, false> (input, output, numSamples, level);
    else if (mode == 1)
        level = averaging ? run<1, true> (input, output, numSamples, level) : run<1, false> (input, output, numSamples, level);
    else
        level = averaging ? run<2, true> (input, output, numSamples, level) : run<2, false> (input, output, numSamples, level);

    envelope = level;

    // Finite samples whose squares overflow could still poison the running sums: start afresh
    // rather than read infinity or NaN for ever.
    if (!std::isfinite (runningSum) || !std::isfinite (historySum) || !std::isfinite (envelope))
    {
        clearState();
        return;
    }

    // Clears the rounding residue a running sum keeps after the window has gone silent; a sum
    // already at zero (always, in peak mode) has none to clear.
    if (runningSum != 0.0f && squares.isSilent())
        runningSum = 0.0f;
}

} // namespace vantric
