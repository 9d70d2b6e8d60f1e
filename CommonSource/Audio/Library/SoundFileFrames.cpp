/*
 * Caps the frame count claimed by a WAV or AIFF header at what the file's bytes can hold.
 */
#include "SoundFileFrames.h"

#include <algorithm>

namespace sonaplex::audio::SoundFileFrames
{
juce::int64 framesPresent (const juce::AudioFormatReader& reader, juce::int64 fileBytes)
{
    const auto claimed = std::max<juce::int64> (0, reader.lengthInSamples);
    const auto format = reader.getFormatName();
    if (format != "WAV file" && format != "AIFF file")
        return claimed;
    // A 16-bit stereo frame takes 4 bytes, so 1000 bytes give at most 250 frames.
    const auto bytesPerFrame = static_cast<juce::int64> (std::max (1, static_cast<int> (reader.numChannels)))
                               * std::max (1, static_cast<int> (reader.bitsPerSample) / 8);
    return std::min (claimed, std::max<juce::int64> (0, fileBytes) / bytesPerFrame);
}
} // namespace sonaplex::audio::SoundFileFrames
