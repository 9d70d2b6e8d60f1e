#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace sonaplex::audio
{
/** How much of a sound file is really there, whatever its header claims. Loader threads. */
namespace SoundFileFrames
{
    /**
        The frames a reader can really deliver: an uncompressed file (WAV, AIFF) holds at most what
        its bytes carry, whatever its header claims; other formats give their own count.
    */
    juce::int64 framesPresent (const juce::AudioFormatReader& reader, juce::int64 fileBytes);
} // namespace SoundFileFrames
} // namespace sonaplex::audio
