#include <vantric/LevelDetector.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // ifTrue where a >= b (false for a NaN), else ifFalse, picked by a mask on their bits, so the
    // compiler cannot turn the choice back into a branch on the signal.
    inline float selectAtLeast (float a, float b, float ifTrue, float ifFalse) noexcept
    {
#if defined(__SSE2__)
        const __m128 mask = _mm_cmpge_ps (_mm_set1_ps (a), _mm_set1_ps (b));
        return _mm_cvtss_f32 (_mm_or_ps (_mm_and_ps (mask, _mm_set1_ps (ifTrue)), _mm_andnot_ps (mask, _mm_set1_ps (ifFalse))));
#else
        uint32_t t, f;
        std::memcpy (&t, &ifTrue, sizeof (t));
        std::memcpy (&f, &ifFalse, sizeof (f));
        const uint32_t mask = 0u - static_cast<uint32_t> (a >= b);
        const uint32_t chosen = (t & mask) | (f & ~mask);
        float result;
        std::memcpy (&result, &chosen, sizeof (result));
        return result;
#endif
    }

    // One step of a running RMS over Size squares. Once warm, the window holds Size - 1 squares
    // but divides by Size, as the detector has always measured. Size is a power of two, so that
    // quotient is the product by its exact reciprocal, the same float without a division.
    template <int Size>
    inline float windowedRmsStep (float x, SampleRing& squares, float& sum, int& count) noexcept
    {
        static_assert (Size > 0 && (Size & (Size - 1)) == 0);
        constexpr float reciprocal = 1.0f / static_cast<float> (Size);
        const float s = x * x;
        float newSum;
        float mean;

        if (count < Size - 1)
        {
            newSum = sum + s;
            mean = newSum / static_cast<float> (count + 1);
        }
        else
        {
            newSum = std::abs (sum + s - squares.pop());
            mean = newSum * reciprocal;
        }

        squares.push (s);
        if (count < Size)
            ++count;
        sum = newSum;
        return std::sqrt (mean);
    }
} // namespace

float LevelDetector::rmsStep (float x) noexcept
{
    return windowedRmsStep<windowSize> (x, squares, runningSum, runningCount);
}

float LevelDetector::historyRmsStep (float x) noexcept
{
    return windowedRmsStep<historySize> (x, historySquares, historySum, historyCount);
}

float LevelDetector::measureHistory (int index, float x) noexcept
{
    x = finiteOrSilence (x);
    const int slot = ((index % historyWindow) + historyWindow) % historyWindow;
    history[static_cast<size_t> (slot)] = x;
    return historyRmsStep (x);
}

LevelDetector::Blend LevelDetector::getBlend() const noexcept
{
    // Held in locals by the loops: as members they could alias output and be loaded again after
    // every store.
    return {attackCoefficient, releaseCoefficient, 1.0f - attackCoefficient, 1.0f - releaseCoefficient};
}

template <int Mode, bool Averaging>
[[gnu::always_inline]] inline float LevelDetector::step (float input, int index, float level, const Blend& blend) noexcept
{
    const float x = finiteOrSilence (input);
    float a = 0.0f;

    if constexpr (Mode == 1)
        a = windowedRmsStep<windowSize> (x, squares, runningSum, runningCount);
    else if constexpr (Mode == 0)
        a = std::abs (x);

    if constexpr (Averaging)
        a = (measureHistory (index, x) + a) * 0.5f;

    // Both of the envelope's possible steps are worked out and one is picked, rather than a
    // branch on the signal that mispredicts half the time; each is the sum of the same two
    // products it has always been.
    const float risen = blend.attackComplement * a + blend.attack * level;
    const float fallen = blend.releaseComplement * a + blend.release * level;
    return selectAtLeast (a, level, risen, fallen);
}

template <int Mode, bool Averaging>
void LevelDetector::run (const float* input, float* output, int numSamples) noexcept
{
    const auto blend = getBlend();
    // The envelope is kept in a local: as a member it could alias output and be stored per sample.
    float level = envelope;

    for (int i = 0; i < numSamples; ++i)
    {
        level = step<Mode, Averaging> (input[i], i, level, blend);
        output[i] = level;
    }

    envelope = level;
}

template <int Mode, bool Averaging>
void LevelDetector::runPair (LevelDetector& first, const float* firstInput, float* firstOutput, LevelDetector& second, const float* secondInput, float* secondOutput, int numSamples) noexcept
{
    // Each envelope step waits for the one before it; two detectors' steps side by side let the
    // processor work on one while the other waits.
    const auto firstBlend = first.getBlend();
    const auto secondBlend = second.getBlend();
    float firstLevel = first.envelope;
    float secondLevel = second.envelope;

    for (int i = 0; i < numSamples; ++i)
    {
        firstLevel = first.step<Mode, Averaging> (firstInput[i], i, firstLevel, firstBlend);
        secondLevel = second.step<Mode, Averaging> (secondInput[i], i, secondLevel, secondBlend);
        firstOutput[i] = firstLevel;
        secondOutput[i] = secondLevel;
    }

    first.envelope = firstLevel;
    second.envelope = secondLevel;
}

void LevelDetector::process (const float* input, float* output, int numSamples) noexcept
{
    if (mode == 0)
        averaging ? run<0, true> (input, output, numSamples) : run<0, false> (input, output, numSamples);
    else if (mode == 1)
        averaging ? run<1, true> (input, output, numSamples) : run<1, false> (input, output, numSamples);
    else
        averaging ? run<2, true> (input, output, numSamples) : run<2, false> (input, output, numSamples);

    finishBlock();
}

void LevelDetector::processPair (LevelDetector& first, const float* firstInput, float* firstOutput, LevelDetector& second, const float* secondInput, float* secondOutput, int numSamples) noexcept
{
    if (&first == &second || first.mode != second.mode || first.averaging != second.averaging)
    {
        first.process (firstInput, firstOutput, numSamples);
        second.process (secondInput, secondOutput, numSamples);
        return;
    }

    const auto pair = [&] (auto mode, auto averaging)
    { runPair<decltype (mode)::value, decltype (averaging)::value> (first, firstInput, firstOutput, second, secondInput, secondOutput, numSamples); };
    using Peak = std::integral_constant<int, 0>;
    using Rms = std::integral_constant<int, 1>;
    using Silent = std::integral_constant<int, 2>;

    if (first.mode == 0)
        first.averaging ? pair (Peak{}, std::true_type{}) : pair (Peak{}, std::false_type{});
    else if (first.mode == 1)
        first.averaging ? pair (Rms{}, std::true_type{}) : pair (Rms{}, std::false_type{});
    else
        first.averaging ? pair (Silent{}, std::true_type{}) : pair (Silent{}, std::false_type{});

    first.finishBlock();
    second.finishBlock();
}

void LevelDetector::finishBlock() noexcept
{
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
