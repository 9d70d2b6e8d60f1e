#pragma once

#include <vantric/EnvelopeFollower.h>
#include <vantric/VantricAudioEffect.h>

#include <array>
#include <vector>

namespace vantric
{

/** Boosts or cuts attack and sustain independently from the differences of four decibel envelope followers. */
class TransientShaper2 : public VantricAudioEffect
{
public:
    /** The largest slice of the four-lane path; longer blocks are processed in slices of this size. */
    static constexpr int maxBlockSize = 4096;

    /** Builds the four followers for the rate; amounts and output gain start at 0. */
    explicit TransientShaper2 (float sampleRate);

    /** Gives the rate to the four followers. */
    void prepare (double newSampleRate, int maximumBlockSize) override;

    /** Does nothing: the envelopes persist. Audio thread. */
    void reset() noexcept override {}

    /** Shapes every channel in place and clamps to [-1, 1]; a non-finite sample becomes silence; the followers run on across channels. Audio thread. */
    void process (juce::AudioBuffer<float>& buffer) noexcept override;

    /** Runs the followers on x and returns its linear gain. Audio thread. */
    float getSampleGain (float inputSample) noexcept override;

    /** Does nothing. */
    void reserved() noexcept override {}

    /** 0 attack percent, 1 sustain percent, 2 output dB; others ignored. Audio thread. */
    void setParameter (int index, float value) noexcept override;

    /** Ignores its arguments. */
    void setParameter (juce::String name, juce::var value) noexcept override;

    /** Sets the attack amount from a percentage (100 % gives 2 dB per dB of difference). Audio thread. */
    void setAttackPercent (float percent) noexcept;

    /** Sets the sustain amount from a percentage. Audio thread. */
    void setSustainPercent (float percent) noexcept;

    /** Sets the output gain in dB. Audio thread. */
    void setOutputDb (float dB) noexcept { outputDb = dB; }

    /** Returns the attack amount in dB per dB. */
    float getAttackAmount() const noexcept { return attackAmount; }

    /** Returns the sustain amount in dB per dB. */
    float getSustainAmount() const noexcept { return sustainAmount; }

    /** Returns the output gain in dB. */
    float getOutputDb() const noexcept { return outputDb; }

private:
    void processSlice (float* samples, int numSamples) noexcept;

    float sampleRate;
    float attackRange = 2.0f;
    float sustainRange = 2.0f;
    float fastAttackSeconds = 0.005f;
    float releaseSeconds = 1.0f;
    float slowAttackSeconds = 0.1f;
    float sustainAttackSeconds = 0.005f;
    float shortReleaseSeconds = 0.5f;
    float longReleaseSeconds = 2.5f;
    std::array<std::vector<float>, 4> envelopes;
    EnvelopeFollower fastFollower;
    EnvelopeFollower slowFollower;
    EnvelopeFollower shortFollower;
    EnvelopeFollower longFollower;
    float attackAmount = 0.0f;
    float sustainAmount = 0.0f;
    float outputDb = 0.0f;
};

} // namespace vantric
