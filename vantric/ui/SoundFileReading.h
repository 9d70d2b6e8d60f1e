#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace vantric
{
/** A reader for a sound file, or why there is none. */
struct SoundFileOpening
{
    /** Null when the file is refused. */
    std::unique_ptr<juce::AudioFormatReader> reader;
    /** Why the file was refused; empty when it opened. */
    juce::String problem;
};

/** Opens a regular file with JUCE's basic formats (WAV, AIFF, FLAC, Ogg Vorbis) and refuses,
    before anything is sized for its sound, a file without channels or rate, of zero frames or
    more than 2^31 - 1, or shorter than its header says. Message thread. */
SoundFileOpening openSoundFile (const juce::File& file);

/** Frames read at a time from a sound file: a block of a few hundred kilobytes stays in the
    processor's cache while it is used, where a whole long sound would not. */
inline constexpr int soundFileBlockFrames = 1 << 16;

/** Resizes a buffer for a sound, keeping its memory when the sound needs at least half of it:
    memory touched for the first time is dear, one sound follows another. */
void resizeForSound (juce::AudioBuffer<float>& buffer, int channels, int frames);

/** Reports a refused sound file once, as information (severity 0). */
void reportRefusedSoundFile (const juce::File& file, const juce::String& problem);
} // namespace vantric
