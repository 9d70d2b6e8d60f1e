#include <vantric/TransientShaper2.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantric
{

namespace
{
    float clampToUnit (float x) noexcept
    {
        return std::fmax (std::fmin (x, 1.0f), -1.0f);
    }
} // namespace

TransientShaper2::TransientShaper2 (float newSampleRate)
    : sampleRate (newSampleRate)
    , fastFollower (newSampleRate, fastAttackSeconds, releaseSeconds)
    , slowFollower (newSampleRate, slowAttackSeconds, releaseSeconds)
    , shortFollower (newSampleRate, sustainAttackSeconds, shortReleaseSeconds)
    , longFollower (newSampleRate, sustainAttackSeconds, longReleaseSeconds)
{
    for (auto& envelope : envelopes)
        envelope.assign (static_cast<size_t> (maxBlockSize), 0.0f);

    effectKind = 7;
    initialised = true;
}

void TransientShaper2::prepare (double newSampleRate, int)
{
    sampleRate = static_cast<float> (newSampleRate);

    for (auto* follower : {&fastFollower, &slowFollower, &shortFollower, &longFollower})
        follower->setSampleRate (sampleRate);
}

void TransientShaper2::setParameter (int index, float value) noexcept
{
    switch (index)
    {
        case 0:
            setAttackPercent (value);
            break;
        case 1:
            setSustainPercent (value);
            break;
        case 2:
            setOutputDb (value);
            break;
        default:
            break;
    }
}

void TransientShaper2::setParameter (juce::String, juce::var) noexcept
{
}

void TransientShaper2::setAttackPercent (float percent) noexcept
{
    attackAmount = percent / 100.0f * attackRange;
}

void TransientShaper2::setSustainPercent (float percent) noexcept
{
    sustainAmount = percent / 100.0f * sustainRange;
}

float TransientShaper2::getSampleGain (float inputSample) noexcept
{
    const float fast = fastFollower.processSample (inputSample);
    const float slow = slowFollower.processSample (inputSample);
    const float shortTail = shortFollower.processSample (inputSample);
    const float longTail = longFollower.processSample (inputSample);
    const float dB = (longTail - shortTail) * sustainAmount + (fast - slow) * attackAmount + outputDb;
    return std::pow (10.0f, dB / 20.0f);
}

void TransientShaper2::processSlice (float* samples, int numSamples) noexcept
{
    fastFollower.processBlock (samples, envelopes[0].data(), numSamples);
    slowFollower.processBlock (samples, envelopes[1].data(), numSamples);
    shortFollower.processBlock (samples, envelopes[2].data(), numSamples);
    longFollower.processBlock (samples, envelopes[3].data(), numSamples);

    const float* fast = envelopes[0].data();
    const float* slow = envelopes[1].data();
    const float* shortTail = envelopes[2].data();
    const float* longTail = envelopes[3].data();

    for (int i = 0; i < numSamples; i += 4)
    {
        float dB[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            const int k = i + lane;
            dB[lane] = (longTail[k] - shortTail[k]) * sustainAmount + (fast[k] - slow[k]) * attackAmount + outputDb;
        }

        for (int lane = 0; lane < 4; ++lane)
            samples[i + lane] = clampToUnit (std::pow (10.0f, dB[lane] / 20.0f) * samples[i + lane]);
    }
}

void TransientShaper2::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // A non-finite sample is shaped as silence: the unit clamp would turn NaN into full scale.
    for (int c = 0; c < numChannels; ++c)
    {
        float* x = buffer.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
            x[i] = std::abs (x[i]) <= std::numeric_limits<float>::max() ? x[i] : 0.0f;
    }

    if (numSamples % 4 != 0)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            float* x = buffer.getWritePointer (c);
            for (int i = 0; i < numSamples; ++i)
                x[i] = clampToUnit (getSampleGain (x[i]) * x[i]);
        }
        return;
    }

    // Slices of the envelope buffers' size (a multiple of four); the followers run on, so slicing changes nothing.
    for (int c = 0; c < numChannels; ++c)
    {
        float* x = buffer.getWritePointer (c);
        for (int start = 0; start < numSamples; start += maxBlockSize)
            processSlice (x + start, std::min (maxBlockSize, numSamples - start));
    }
}

} // namespace vantric
