#pragma once

#include <vantric/LevelDetector.h>
#include <vantric/VantricAudioEffect.h>

#include <array>
#include <memory>
#include <vector>

namespace vantric
{

/** A peak limiter: divides a smoothed linear threshold by the detected peak envelope and never amplifies. */
class Limiter : public VantricAudioEffect
{
public:
    /** The number of channels limited; further channels of a buffer pass unchanged. */
    static constexpr int numChannels = 4;

    /** The largest slice processed at once; longer blocks are processed in slices of this size. */
    static constexpr int maxBlockSize = 4096;

    /** Builds the limiter with its threshold target at 0 until setThreshold is called (its users call all three setters). */
    Limiter();

    /** Stores the rate, prepares each detector (clearing its envelope) and sets the threshold glide to floor(rate × 0.01) samples. */
    void prepare (double newSampleRate, int maximumBlockSize) override;

    /** Does nothing: the limiter keeps its envelopes. Audio thread. */
    void reset() noexcept override {}

    /** Limits channels 0 to 3 in place and applies the output gain; a non-finite sample becomes silence. Audio thread. */
    void process (juce::AudioBuffer<float>& buffer) noexcept override;

    /** Does nothing. */
    void reserved() noexcept override {}

    /** 0 attack ms, 1 release ms, 2 threshold dB, 3 output gain dB; other indices are ignored. Audio thread. */
    void setParameter (int index, float value) noexcept override;

    /** Ignores its arguments. */
    void setParameter (juce::String name, juce::var value) noexcept override;

    /** Limits one channel in place, applying the output gain per sample; channels from 4 up pass unchanged. Audio thread. */
    void processChannel (float* samples, int numSamples, int channel) noexcept;

    /** Sets the threshold in dB; the linear threshold glides there. Audio thread. */
    void setThreshold (float dB) noexcept;

    /** Sets every detector's attack time in seconds. Audio thread. */
    void setAttack (float seconds) noexcept;

    /** Sets every detector's release time in seconds. Audio thread. */
    void setRelease (float seconds) noexcept;

    /** Returns the gain applied to the most recent sample. */
    float getLastGain() const noexcept { return lastGain; }

    /** Returns the linear output gain. */
    float getOutputGain() const noexcept { return outputGain; }

    /** Returns the threshold in dB. */
    float getThresholdDb() const noexcept { return thresholdDb; }

private:
    void limit (float* samples, int numSamples, int channel, float perSampleGain) noexcept;
    void applyGain (float* x, const float* levels, int n, float perSampleGain) noexcept;

    double sampleRate = 48000.0;
    float thresholdDb = -0.3f;
    float attackSeconds = 0.00001f;
    float releaseSeconds = 0.0001f;
    float outputGain = 1.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float thresholdLinear = 0.0f;
    float lastGain = 1.0f;
    std::array<std::vector<float>, numChannels> levelBuffers;
    std::array<std::unique_ptr<LevelDetector>, numChannels> detectors;
    juce::LinearSmoothedValue<float> thresholdRamp;
};

} // namespace vantric
