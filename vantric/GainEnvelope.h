#pragma once

#include <vantric/VantricAudioEffect.h>

#include <array>

namespace vantric
{

/** A gain that follows a five-stage envelope over a sample counter (rise, fall, hold, release, end), applied to every channel. */
class GainEnvelope : public VantricAudioEffect
{
public:
    /** Reset at 44,100 Hz with every stage end at 0. */
    GainEnvelope();

    /** Stores the rate. */
    void prepare (double newSampleRate, int maximumBlockSize) override;

    /** Starts the envelope again at position 0 with its rest values. Audio thread. */
    void reset() noexcept override;

    /** Multiplies every channel by one envelope value per sample. Audio thread. */
    void process (juce::AudioBuffer<float>& buffer) noexcept override { applyNextGains (buffer); }

    /** Does nothing. */
    void reserved() noexcept override {}

    /** The envelope takes no numeric parameters. */
    void setParameter (int, float) noexcept override {}

    /** The envelope takes no switches. */
    void setParameter (juce::String, juce::var) noexcept override {}

    /** Returns the value at the current position and advances by one sample. Audio thread. */
    float getNextGain() noexcept override;

    /** The value of the rise stage at the current position, without advancing. */
    float getRiseValue() const noexcept;

    /** The value of the fall stage at the current position, without advancing. */
    float getFallValue() const noexcept;

    /** The value of the release stage at the current position, without advancing. */
    float getReleaseValue() const noexcept;

    /** Sets the last position of stages 0 to 3. Audio thread. */
    void setStageEnds (int riseEnd, int fallEnd, int holdEnd, int releaseEnd) noexcept;

    /** The rise ramps as position x slope when its length is at least 2. Audio thread. */
    void setRise (float slope, int length) noexcept;

    /** The fall ramps as position x slope + offset when its length is at least 2, else holds the hold value. Audio thread. */
    void setFall (float slope, float offset, int length) noexcept;

    /** The release ramps as position x slope + offset when its length is at least 2, else is 0. Audio thread. */
    void setRelease (float slope, float offset, int length) noexcept;

    /** The level of the hold stage. Audio thread. */
    void setHoldValue (float value) noexcept { holdValue = value; }

    int getPosition() const noexcept { return position; }

private:
    int stageAt (int p) const noexcept;

    double sampleRate = 44100.0;
    int position = 0;
    float riseValue = 0.0f, peakLevel = 1.0f, riseSlope = 0.0f;
    int riseLength = 0;
    float fallSlope = 0.0f, fallOffset = 0.0f;
    int fallLength = 0;
    float holdValue = 1.0f;
    float holdLevel = 0.6f;
    int holdSamples = 0;
    float releaseSlope = 0.0f, releaseOffset = 0.0f;
    int releaseLength = 0;
    std::array<int, 4> stageEnds{};
};

} // namespace vantric
