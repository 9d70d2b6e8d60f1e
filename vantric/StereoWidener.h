#pragma once

#include <vantric/BarkAllpassChain.h>
#include <vantric/VantricAudioEffect.h>

namespace vantric
{

/** Turns the left input into a wide stereo pair by mixing it with its once and twice all-passed copies. */
class StereoWidener : public VantricAudioEffect
{
public:
    /** Width 0.5, both chains designed for 44,100 Hz with Q 0.5. */
    StereoWidener();

    /** Designs both chains for the rate with Q 0.5. */
    void prepare (double sampleRate, int maximumBlockSize) override;

    /** Does nothing. Audio thread. */
    void reset() noexcept override {}

    /** Replaces channels 0 and 1 by the widened left input (the right input is discarded); a mono buffer keeps only the left output. Audio thread. */
    void process (juce::AudioBuffer<float>& buffer) noexcept override;

    /** Does nothing. */
    void reserved() noexcept override {}

    /** 0 width; others ignored. Audio thread. */
    void setParameter (int index, float value) noexcept override;

    /** The widener takes no switches. */
    void setParameter (juce::String, juce::var) noexcept override {}

    /** Designs both chains with a rate and Q. */
    void setup (double sampleRate, float q) noexcept;

    void setWidth (float newWidth) noexcept { width = newWidth; }
    float getWidth() const noexcept { return width; }

    /** Widens one sample: right = width left + a, left = a - width b; returns width b. Audio thread. */
    float processSample (float& left, float& right, float sampleWidth) noexcept;

private:
    BarkAllpassChain chainA, chainB;
    float width = 0.5f;
};

} // namespace vantric
