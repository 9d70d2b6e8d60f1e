/*
 * Pulls down samples whose measured level exceeds a gliding linear threshold; each channel follows
 * an envelope of its own, so the channels' gains are not linked. A block first has its non-finite
 * samples replaced, then a detector writes one level per sample into that channel's buffer, and
 * applyGain turns threshold over level into a gain of at most 1. The channels share one threshold
 * ramp that advances once per sample of each, so the order in which they are processed decides
 * which part of a glide each one gets.
 */
#include <vantric/Limiter.h>

#include <algorithm>
#include <cmath>

namespace vantric
{

Limiter::Limiter()
{
    // The level buffers get their full slice size here, so processing writes into them without
    // resizing.
    for (auto& levels : levelBuffers)
        levels.assign (static_cast<size_t> (maxBlockSize), 0.0f);

    for (auto& detector : detectors)
    {
        detector = std::make_unique<LevelDetector>();
        detector->setMode (0);
    }

    // A threshold of 0 gives a gain of 0 / level = 0 for any level above 0, so such samples are
    // muted until setThreshold supplies a target.
    thresholdRamp.setCurrentAndTargetValue (0.0f);
    effectKind = 3;
    initialised = true;
}

void Limiter::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;

    for (auto& detector : detectors)
        detector->prepare (static_cast<float> (sampleRate));

    // At 48,000 Hz a glide takes 480 samples. The reset also ends a glide under way by putting the
    // ramp straight on its target.
    thresholdRamp.reset (static_cast<int> (std::floor (sampleRate * 0.01)));
    lastGain = 1.0f;
}

void Limiter::setParameter (int index, float value) noexcept
{
    switch (index)
    {
        // Times arrive in milliseconds and are passed on in seconds, so 5 becomes 0.005.
        case 0:
            setAttack (value * 0.001f);
            break;
        case 1:
            setRelease (value * 0.001f);
            break;
        case 2:
            setThreshold (value);
            break;
        case 3:
            outputGain = std::pow (10.0f, value / 20.0f);
            break;
        default:
            break;
    }
}

void Limiter::setParameter (juce::String, juce::var) noexcept
{
}

void Limiter::setThreshold (float dB) noexcept
{
    thresholdDb = dB;
    // The ramp runs on linear values because applyGain divides it by a linear level; -6 dB becomes
    // about 0.501.
    thresholdLinear = std::pow (10.0f, dB * 0.05f);
    thresholdRamp.setTargetValue (thresholdLinear);
}

void Limiter::setAttack (float seconds) noexcept
{
    attackSeconds = seconds;
    attackCoefficient = LevelDetector::coefficientFor (seconds, static_cast<float> (sampleRate));

    for (auto& detector : detectors)
        detector->setAttack (seconds);
}

void Limiter::setRelease (float seconds) noexcept
{
    releaseSeconds = seconds;
    releaseCoefficient = LevelDetector::coefficientFor (seconds, static_cast<float> (sampleRate));

    for (auto& detector : detectors)
        detector->setRelease (seconds);
}

void Limiter::applyGain (float* x, const float* levels, int n, float perSampleGain) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        // The ramp is read even when the level needs no reduction, since skipping samples would
        // make the glide's length depend on the signal.
        const float t = thresholdRamp.getNextValue();
        const float level = levels[i];
        float g = 1.0f;

        // A level at or under the threshold gives a quotient of at least 1, cut to 1 anyway.
        if (level != 0.0f && !(level <= t))
        {
            // With a threshold of 0.5, a level of 0.8 gives a gain of 0.625, which brings that
            // level back to 0.5.
            g = t / level;
            if (g > 1.0f)
                g = 1.0f;
        }

        // This leaves out perSampleGain, and after a block it belongs to the last sample of the
        // last channel processed.
        lastGain = g;
        x[i] = x[i] * g * perSampleGain;
    }
}

void Limiter::limit (float* samples, int numSamples, int channel, float perSampleGain) noexcept
{
    // The channel must lie in 0 to 3; the callers ensure it.
    auto& levels = levelBuffers[static_cast<size_t> (channel)];
    auto& detector = *detectors[static_cast<size_t> (channel)];

    // Slices keep the level buffer in bounds; the detector and ramp carry over, so the result is the same.
    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        // A block of 10,000 samples runs as slices of 4,096, 4,096 and 1,808.
        const int n = std::min (maxBlockSize, numSamples - start);
        float* x = samples + start;

        // A non-finite sample leaves as silence and is measured as silence.
        for (int i = 0; i < n; ++i)
            x[i] = LevelDetector::finiteOrSilence (x[i]);

        detector.process (x, levels.data(), n);
        applyGain (x, levels.data(), n, perSampleGain);
    }
}

void Limiter::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int channels = std::min (buffer.getNumChannels(), numChannels);
    const int numSamples = buffer.getNumSamples();
    int c = 0;

    // A block that fits one slice has two channels measured side by side; the threshold's ramp
    // still runs through the first channel's samples and then the second's, as one by one.
    if (numSamples <= maxBlockSize)
    {
        // With three channels, 0 and 1 form a pair and 2 is left to the loop below, which also
        // takes every channel of a longer block.
        for (; c + 1 < channels; c += 2)
        {
            float* const first = buffer.getWritePointer (c);
            float* const second = buffer.getWritePointer (c + 1);
            auto& firstLevels = levelBuffers[static_cast<size_t> (c)];
            auto& secondLevels = levelBuffers[static_cast<size_t> (c + 1)];

            for (int i = 0; i < numSamples; ++i)
            {
                first[i] = LevelDetector::finiteOrSilence (first[i]);
                second[i] = LevelDetector::finiteOrSilence (second[i]);
            }

            LevelDetector::processPair (*detectors[static_cast<size_t> (c)], first, firstLevels.data(), *detectors[static_cast<size_t> (c + 1)], second, secondLevels.data(), numSamples);
            applyGain (first, firstLevels.data(), numSamples, 1.0f);
            juce::FloatVectorOperations::multiply (first, outputGain, numSamples);
            applyGain (second, secondLevels.data(), numSamples, 1.0f);
            juce::FloatVectorOperations::multiply (second, outputGain, numSamples);
        }
    }

    for (; c < channels; ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        limit (samples, numSamples, c, 1.0f);
        juce::FloatVectorOperations::multiply (samples, outputGain, numSamples);
    }
}

void Limiter::processChannel (float* samples, int numSamples, int channel) noexcept
{
    // Both per-channel arrays are indexed with this number, so it has to be checked before limit
    // uses it.
    if (channel < 0 || channel >= numChannels)
        return;

    limit (samples, numSamples, channel, outputGain);
}

} // namespace vantric
