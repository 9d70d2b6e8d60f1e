#pragma once

#include <vantric/VantricAudioEffect.h>

#include <array>

namespace vantric
{

/** Mutes the signal while the RMS level of a detection signal (the input or a side-chain) stays below a threshold, with hold-and-ramp transitions. */
class NoiseGate : public VantricAudioEffect
{
public:
    /** The states of the gate. */
    enum State
    {
        open = 0,
        closing = 1,
        closed = 2,
        opening = 3
    };

    /** The number of squared levels in the sliding RMS window. */
    static constexpr int windowLength = 512;

    /** Open, threshold -50 dB, attack 1 ms, release 50 ms, detection gain 0 dB, side-chain off, 44,100 Hz. */
    NoiseGate();

    /** Stores the rate and recomputes the attack and release lengths. */
    void prepare (double newSampleRate, int maximumBlockSize) override;

    /** Does nothing: the gate's state and level window run on. Audio thread. */
    void reset() noexcept override {}

    /** Gates the buffer by its own level. Audio thread. */
    void process (juce::AudioBuffer<float>& buffer) noexcept override { process (buffer, buffer); }

    /** Gates the buffer by the level of the detection buffer (samples beyond its end count as silence). Audio thread. */
    void process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& detectionBuffer) noexcept;

    /** Does nothing. */
    void reserved() noexcept override {}

    /** 0 detection gain dB, 1 threshold dB, 2 attack ms, 3 release ms (times at least 1 ms); others ignored. Audio thread. */
    void setParameter (int index, float value) noexcept override;

    /** SIDECHAIN_ON/sidechain_on switches the detection gain in, else SOURCE/source stores the source number. Audio thread. */
    void setParameter (juce::String name, juce::var value) noexcept override;

    void setDetectionGainDb (float dB) noexcept;
    void setThresholdDb (float dB) noexcept;
    /** Sets the attack in ms, raised to 1 ms when smaller. Audio thread. */
    void setAttackMs (float ms) noexcept;
    /** Sets the release in ms, raised to 1 ms when smaller. Audio thread. */
    void setReleaseMs (float ms) noexcept;
    void setSideChainOn (bool shouldBeOn) noexcept { sideChainOn = shouldBeOn; }

    int getState() const noexcept { return state; }
    float getAttackMs() const noexcept { return attackMs; }
    float getReleaseMs() const noexcept { return releaseMs; }
    float getThreshold() const noexcept { return threshold; }
    int getSource() const noexcept { return source; }

private:
    float stepState (float level) noexcept;
    int rampSteps (float ms) const noexcept;

    float detectionGain = 1.0f;
    float threshold = 0.0f;
    float attackMs = 1.0f;
    float releaseMs = 50.0f;
    float attackSamples = 0.0f;
    float releaseSamples = 0.0f;
    double sampleRate = 44100.0;
    int state = open;
    int openCount = 0;
    int closeCount = 0;
    std::array<float, windowLength> levels{};
    int levelIndex = 0;
    juce::LinearSmoothedValue<float> gain{1.0f};
    bool sideChainOn = false;
    int source = 0;
};

} // namespace vantric
