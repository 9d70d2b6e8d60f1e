#pragma once

#include <vantric/VantricAudioEffect.h>
#include <vantric/WavetableLfo.h>

namespace vantric
{

/** Modulates the amplitude of every channel with a wavetable LFO: x (1 - depth + depth m). */
class Tremolo : public VantricAudioEffect
{
public:
    /** Depth 0.5 at 5 Hz, unipolar sine read with linear interpolation, 44,100 Hz. */
    Tremolo();

    /** Gives the LFO the rate; a rate of 0 is ignored. */
    void prepare (double newSampleRate, int maximumBlockSize) override;

    /** Starts the LFO's period again. Audio thread. */
    void reset() noexcept override { resetPhase(); }

    /** Modulates every channel in place; the LFO advances once per sample. Audio thread. */
    void process (juce::AudioBuffer<float>& buffer) noexcept override;

    /** Does nothing. */
    void reserved() noexcept override {}

    /** 0 rate in Hz, 1 depth (0 none .. 1 full); others ignored. Audio thread. */
    void setParameter (int index, float value) noexcept override;

    /** A name containing "WAVE" or "wave" selects the shape: 1 sine, 2 triangle, 3 saw up, 4 saw down, 5 square. Audio thread. */
    void setParameter (juce::String name, juce::var value) noexcept override;

    /** Sets the LFO's phase to the start of its period; returns 0. Audio thread. */
    int resetPhase() noexcept;

    void setDepth (float newDepth) noexcept { depth = newDepth; }
    /** Sets the rate in Hz. Audio thread. */
    void setRate (float hz) noexcept;
    /** The LFO, for choosing its polarity and interpolation. */
    WavetableLfo& getLfo() noexcept { return lfo; }

private:
    WavetableLfo lfo;
    double sampleRate = 44100.0;
    float depth = 0.5f;
    float rate = 5.0f;
    float modulation[4]{};
};

} // namespace vantric
