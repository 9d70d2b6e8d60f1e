#pragma once

namespace sonaplex::audio
{
/**
    A sound read along a run of positions that advance by one increment per sample, as the grain
    and transient engines read their sounds: the positions as a loop of += makes them, and each
    position's sample as SoundStore::interpolate reads it, bit for bit, several at a time. Audio
    thread: noexcept, allocation-free.
*/
class SoundRun
{
public:
    /** positions[i] = start after i additions of increment, each sum rounded as a loop of
        `position += increment` rounds it, for i in [0, count). */
    static void fillPositions (double start, double increment, int count, double* positions) noexcept;

    /** values[i] = SoundStore::interpolate (samples, length, positions[i]) for i in [0, count). */
    static void interpolate (const float* samples, int length, const double* positions, int count, float* values) noexcept;

    /** values[i] = SoundStore::interpolate at start after i additions of increment, for i in
        [0, count) (count > 0); returns the last position read. */
    static double read (const float* samples, int length, double start, double increment, int count, float* values) noexcept;

    /** out[i] += (the sample read as read() reads it) * weights[i], for i in [0, count) (count > 0),
        as that loop would; returns the last position read. */
    static double addWeighted (const float* samples, int length, double start, double increment, int count, const float* weights, float* out) noexcept;

    /** Whether the run of count positions from start is start + i * step exactly (step is then
        set), as RoundedSteps finds it. */
    static bool findStep (double start, double increment, int count, double& step) noexcept;

    SoundRun() = delete;
};
} // namespace sonaplex::audio
