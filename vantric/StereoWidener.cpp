#include <vantric/StereoWidener.h>

namespace vantric
{

StereoWidener::StereoWidener()
{
    setup (44100.0, 0.5f);
    initialised = true;
}

void StereoWidener::prepare (double sampleRate, int)
{
    setup (sampleRate, 0.5f);
}

void StereoWidener::setup (double sampleRate, float q) noexcept
{
    chainA.design (sampleRate, q);
    chainB.design (sampleRate, q);
}

void StereoWidener::setParameter (int index, float value) noexcept
{
    if (index == 0)
        width = value;
}

float StereoWidener::processSample (float& left, float& right, float sampleWidth) noexcept
{
    const float a = chainA.processSample (left);
    const float b = chainB.processSample (a);
    right = sampleWidth * left + a;
    left = a - b * sampleWidth;
    return b * sampleWidth;
}

void StereoWidener::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() == 0)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    for (int i = 0; i < numSamples; ++i)
    {
        float discarded = 0.0f;
        processSample (left[i], right != nullptr ? right[i] : discarded, width);
    }
}

} // namespace vantric
