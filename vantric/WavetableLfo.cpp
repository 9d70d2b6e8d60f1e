/*
 * Steps a fractional phase through a wavetable and turns each position into a value, or draws
 * random numbers instead. The phase increment combines frequency, sample rate and table length, so
 * both rate setters recompute it from the stored others. getNextSample() and getNextFour() share
 * the phase, the generator and the table choice, so calls to the two can be mixed freely.
 */
#include <vantric/WavetableLfo.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vantric
{

namespace data = sonaplex::data;

WavetableLfo::WavetableLfo()
{
    // Every shape shares the sine table's period.
    tableLength = static_cast<int> (std::size (data::kLfoSineUnipolarValues));
    // Needs tableLength already set; replaces the initial increment of 1 with 440 / 44,100 of the
    // table.
    setFrequency (frequency);
}

void WavetableLfo::setFrequency (float hz) noexcept
{
    frequency = hz;
    phaseIncrement = hz / sampleRate * static_cast<float> (tableLength);
}

void WavetableLfo::setSampleRate (double rate) noexcept
{
    if (rate == 0.0)
        return;

    sampleRate = static_cast<float> (rate);
    phaseIncrement = frequency / sampleRate * static_cast<float> (tableLength);
}

void WavetableLfo::setRandomRange (float low, float high) noexcept
{
    randomLow = low;
    randomHigh = high;
}

const data::LfoWavetableSet& WavetableLfo::currentSet() const noexcept
{
    const bool isBipolar = bipolar == 1;
    switch (shape)
    {
        case triangle:
            return isBipolar ? data::lfoTriangleBipolar : data::lfoTriangleUnipolar;
        case sawUp:
            return isBipolar ? data::lfoSawUpBipolar : data::lfoSawUpUnipolar;
        case sawDown:
            return isBipolar ? data::lfoSawDownBipolar : data::lfoSawDownUnipolar;
        case square:
            return isBipolar ? data::lfoSquareBipolar : data::lfoSquareUnipolar;
        default:
            // Catches sine and unlisted numbers; random does not get here, as both readers return
            // before asking for a table.
            return isBipolar ? data::lfoSineBipolar : data::lfoSineUnipolar;
    }
}

float WavetableLfo::nextRandom() noexcept
{
    // The generator starts from its default seed, so each new oscillator repeats the same
    // sequence. With a range of -0.5 to 0.5, a u of 0.25 gives -0.25.
    const double u = unit (generator);
    return static_cast<float> (randomLow + u * (static_cast<double> (randomHigh) - randomLow));
}

// Wraps by remainder, which keeps the overshoot: with 100 entries and an increment of 30, 90 goes
// to 20. fmod keeps the sign, so a negative frequency leads to negative phases.
float WavetableLfo::advancePhase() noexcept
{
    // The phase moves before the read, so the first value lies one increment in.
    phase = std::fmod (phase + phaseIncrement, static_cast<float> (tableLength));
    return phase;
}

float WavetableLfo::getNextSample() noexcept
{
    // Random values leave the phase untouched, so a table shape selected later resumes where it
    // stopped.
    if (shape == random)
        return nextRandom();

    const float position = advancePhase();
    // The clamp keeps a negative phase from indexing before the table.
    const int i = std::max (0, static_cast<int> (position));
    const double t = static_cast<double> (position) - i;
    const auto& set = currentSet();

    switch (interpolation)
    {
        case none:
            return static_cast<float> (set.values[i]);
        case linear:
            return static_cast<float> (set.values[i] + set.differences[i] * t);
        default:
            // Cubic in t by Horner's rule; at t = 0 it is values[i]. Modes other than none and
            // linear land here.
            return static_cast<float> (((set.cubic3[i] * t + set.cubic2[i]) * t + set.cubic1[i]) * t + set.values[i]);
    }
}

void WavetableLfo::getNextFour (float out[4]) noexcept
{
    if (shape == random)
    {
        for (int lane = 0; lane < 4; ++lane)
            out[lane] = nextRandom();
        return;
    }

    // The phases follow one another; the reads and the arithmetic then run lane by lane.
    for (int lane = 0; lane < 4; ++lane)
    {
        lanePhase[(size_t) lane] = advancePhase();
        laneIndex[(size_t) lane] = std::max (0, static_cast<int> (lanePhase[(size_t) lane]));
    }

    const auto& set = currentSet();

    // Computed in double as the single read is, so both paths agree bit for bit.
    for (size_t lane = 0; lane < 4; ++lane)
    {
        const int i = laneIndex[lane];
        const double t = static_cast<double> (lanePhase[lane]) - i;
        switch (interpolation)
        {
            case none:
                laneResult[lane] = static_cast<float> (set.values[i]);
                break;
            case linear:
                laneResult[lane] = static_cast<float> (set.values[i] + set.differences[i] * t);
                break;
            default:
                laneResult[lane] = static_cast<float> (((set.cubic3[i] * t + set.cubic2[i]) * t + set.cubic1[i]) * t + set.values[i]);
                break;
        }
    }

    std::copy (laneResult.begin(), laneResult.end(), out);
}

} // namespace vantric
