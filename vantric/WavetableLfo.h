#pragma once

#include <data/LfoWavetableSet.h>

#include <array>
#include <random>

namespace vantric
{

/** A low-frequency oscillator reading precomputed wavetables of five shapes, or producing uniform random values. */
class WavetableLfo
{
public:
    /** Shape numbers of setShape(); any other number reads as sine. */
    enum Shape
    {
        sine = 0,
        triangle = 1,
        sawUp = 2,
        sawDown = 3,
        square = 4,
        random = 25
    };

    /** Interpolation modes of setInterpolation(). */
    enum Interpolation
    {
        none = 0,
        linear = 1,
        cubic = 2
    };

    /** Ready to run: 440 Hz at 44,100 Hz, bipolar sine, cubic interpolation, phase 0. */
    WavetableLfo();

    /** Sets the frequency in Hz and the phase increment that follows from it. Audio thread. */
    void setFrequency (float hz) noexcept;

    /** Sets the sample rate and recomputes the increment; a rate of 0 is ignored. */
    void setSampleRate (double rate) noexcept;

    /** Selects the shape (see Shape). Audio thread. */
    void setShape (int newShape) noexcept { shape = newShape; }

    /** Reads the bipolar tables (-0.5 to 0.5). Audio thread. */
    void setBipolar() noexcept { bipolar = 1; }

    /** Reads the unipolar tables (0 to 1). Audio thread. */
    void setUnipolar() noexcept { bipolar = 0; }

    /** Selects none, linear or cubic interpolation (see Interpolation). Audio thread. */
    void setInterpolation (int mode) noexcept { interpolation = mode; }

    /** Sets the range of the random shape's values. Audio thread. */
    void setRandomRange (float low, float high) noexcept;

    /** Sets the table position, 0 <= position < the table length. Audio thread. */
    void setPhase (float position) noexcept { phase = position; }

    /** Advances by one increment and returns the shape's value there. Audio thread. */
    float getNextSample() noexcept;

    /** Returns the next four values exactly as four calls of getNextSample() would. Audio thread. */
    void getNextFour (float out[4]) noexcept;

    float getPhase() const noexcept { return phase; }
    float getPhaseIncrement() const noexcept { return phaseIncrement; }
    float getFrequency() const noexcept { return frequency; }
    float getSampleRate() const noexcept { return sampleRate; }
    int getTableLength() const noexcept { return tableLength; }
    int getShape() const noexcept { return shape; }
    bool isBipolar() const noexcept { return bipolar == 1; }

private:
    const sonaplex::data::LfoWavetableSet& currentSet() const noexcept;
    float nextRandom() noexcept;
    float advancePhase() noexcept;

    std::array<float, 4> lanePhase{}, laneResult{};
    std::array<int, 4> laneIndex{};

    float phase = 0.0f;
    float phaseIncrement = 1.0f;
    float frequency = 440.0f;
    float sampleRate = 44100.0f;
    int tableLength = 0;
    std::mt19937 generator;
    std::uniform_real_distribution<double> unit{0.0, 1.0};
    float randomLow = -0.5f;
    float randomHigh = 0.5f;
    int bipolar = 1;
    int shape = sine;
    int interpolation = cubic;
};

} // namespace vantric
