#pragma once

namespace sonaplex::audio
{
/**
    A linear ramp to a target over a set number of samples: the values of juce::SmoothedValue
    <float, Linear> (the same operations, bit for bit), whose runs of values fill() works out in
    closed form (RoundedSteps) instead of one addition after another. Trivially copyable; its
    state is compared by its bits (SharedHopAnalysis). Audio thread: noexcept.
*/
class LinearRamp
{
public:
    /** Ramps of floor(rampSeconds * sampleRate) samples from now on; stops any ramp at its target. */
    void reset (double sampleRate, double rampSeconds) noexcept;

    /** Jumps to value and stays there. */
    void setCurrentAndTargetValue (float value) noexcept;

    /** Heads for value from where it is, over the ramp's length (at once for a zero length). */
    void setTargetValue (float value) noexcept;

    /** Whether a ramp is under way. */
    bool isSmoothing() const noexcept { return countdown > 0; }

    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }

    /** The next value. */
    float getNextValue() noexcept;

    /** Moves on numSamples values as juce::SmoothedValue::skip does (one product, not a sum per
        sample); returns the value reached. */
    float skip (int numSamples) noexcept;

    /** values[i] = the i-th next value, for i in [0, count). */
    void fill (float* values, int count) noexcept;

private:
    float current = 0.0f, target = 0.0f;
    int countdown = 0;
    float step = 0.0f;
    int stepsToTarget = 0;
};
} // namespace sonaplex::audio
