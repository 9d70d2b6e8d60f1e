/*
 * Moves a value to its target in equal steps, counting the samples left in countdown; zero means
 * at rest. Setting a target fixes the step, and getNextValue, skip and fill then advance the same
 * state, so they can be mixed freely. The last sample is assigned the target itself, so rounding
 * in the sums never leaves a remainder.
 */
#include "LinearRamp.h"

#include "RoundedSteps.h"

#include <algorithm>
#include <cmath>

namespace sonaplex::audio
{
void LinearRamp::reset (double sampleRate, double rampSeconds) noexcept
{
    // Rounded down: 0.25 s at 22050 Hz is 5512.5, hence 5512 steps.
    stepsToTarget = static_cast<int> (std::floor (rampSeconds * sampleRate));
    setCurrentAndTargetValue (target);
}

void LinearRamp::setCurrentAndTargetValue (float value) noexcept
{
    target = current = value;
    countdown = 0;
}

void LinearRamp::setTargetValue (float value) noexcept
{
    // Returning here leaves a ramp already heading for this value undisturbed instead of
    // restarting its countdown.
    if (value == target)
        return;
    if (stepsToTarget <= 0)
    {
        setCurrentAndTargetValue (value);
        return;
    }
    target = value;
    countdown = stepsToTarget;
    // Measured from the current value, so a new target in mid-ramp causes no jump. From 0 to 1 in
    // 4 steps gives 0.25.
    step = (target - current) / static_cast<float> (countdown);
}

float LinearRamp::getNextValue() noexcept
{
    if (!isSmoothing())
        return target;
    --countdown;
    if (isSmoothing())
        current += step;
    else
        current = target;
    return current;
}

float LinearRamp::skip (int numSamples) noexcept
{
    if (numSamples >= countdown)
    {
        setCurrentAndTargetValue (target);
        return target;
    }
    current += step * static_cast<float> (numSamples);
    countdown -= numSamples;
    return current;
}

void LinearRamp::fill (float* values, int count) noexcept
{
    for (int i = 0; i < count;)
    {
        if (!isSmoothing())
        {
            std::fill (values + i, values + count, target);
            return;
        }
        // The additions before the last one, which lands on the target.
        float r = 0.0f;
        // With countdown at 4, at most 3 values are additions. When no run is found, getNextValue
        // writes one value, so each pass advances.
        const auto additions = std::min (count - i, countdown - 1);
        const auto k = additions > 0 ? RoundedSteps::exactRun (current, step, additions, r) : 0;
        if (k == 0)
        {
            values[i++] = getNextValue();
            continue;
        }
        const auto from = current;
        for (int m = 0; m < k; ++m)
            values[i + m] = from + static_cast<float> (m + 1) * r;
        current = from + static_cast<float> (k) * r;
        countdown -= k;
        i += k;
    }
}
} // namespace sonaplex::audio
