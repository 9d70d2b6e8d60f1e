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
    more than 2^31 - 1, or shorter than its header says. Reads the header only; the reader may
    then be used on another thread. */
SoundFileOpening openSoundFile (const juce::File& file);

/** Reports a refused sound file once, as information (severity 0). */
void reportRefusedSoundFile (const juce::File& file, const juce::String& problem);
} // namespace vantric
