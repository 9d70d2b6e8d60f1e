#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace sonaplex::test
{
/** A buffer whose every channel holds the same sine. */
inline juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double frequency, double sampleRate, float amplitude = 1.0f)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto value = amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
        for (int c = 0; c < numChannels; ++c)
            buffer.setSample (c, i, value);
    }
    return buffer;
}

/** The RMS of one channel over [start, start + length). */
inline double rmsOf (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += static_cast<double> (buffer.getSample (channel, i)) * buffer.getSample (channel, i);
    return std::sqrt (sum / length);
}

/** The ratio of two levels in dB. */
inline double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}
} // namespace sonaplex::test
