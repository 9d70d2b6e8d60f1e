/*
 * Supplies defaults for effects that generate no gain and measure nothing, and multiplies a buffer
 * by an effect's gain sequence.
 */
#include <vantric/VantricAudioEffect.h>

namespace vantric
{

float VantricAudioEffect::getNextGain() noexcept
{
    return 0.0f;
}

float VantricAudioEffect::getSampleGain (float) noexcept
{
    return 0.0f;
}

juce::var VantricAudioEffect::getReadout() noexcept
{
    return juce::var (0.0);
}

void VantricAudioEffect::applyNextGains (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        // Drawn outside the channel loop, so all channels share it; an effect without its own
        // getNextGain() silences the buffer.
        const float g = getNextGain();
        for (int c = 0; c < numChannels; ++c)
            channels[c][i] *= g;
    }
}

} // namespace vantric
