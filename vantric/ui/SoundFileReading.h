#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <optional>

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

/** Opens a sound file's header for the editor. */
using SoundFileOpener = std::function<SoundFileOpening (const juce::File&)>;

/** How long the message thread waits at most for a header read off it. */
constexpr int soundFileWaitMs = 1000;

/** Runs opener on file on the disk looks' thread (platform::DiskLook), as the editor opens a sound
    to show: the file may be on a disk that stalls. Waits soundFileWaitMs at most for it, and not at
    all while an earlier such open has not answered: the opening when it came in time; otherwise
    none, and late hears it on the message thread once the disk answers (nothing at JUCE's
    shutdown). opener runs on that thread: it must be safe there. Message thread. */
std::optional<SoundFileOpening> openSoundFileBounded (const juce::File& file, SoundFileOpener opener, std::function<void (SoundFileOpening)> late);

/** Reports a refused sound file once, as information (severity 0). */
void reportRefusedSoundFile (const juce::File& file, const juce::String& problem);
} // namespace vantric
