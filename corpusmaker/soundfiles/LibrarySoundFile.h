#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace corpusmaker
{
/**
    The one rule by which Corpusmaker and the plug-in tell which files are a library's sounds and
    read them, so that what Corpusmaker analyses the plug-in plays: a regular file whose name ends
    in .wav, .aif or .ogg, in any letter case, read by what it holds (WAV, AIFF or Ogg Vorbis,
    whichever of the three names it has), first channel, whole. A file that cannot be read so is
    refused with the reason in words: among them a file cut short (sound data that stops before
    its header says, an Ogg stream without its last page), which is damaged, not changed. A WAV
    or AIFF file written to a pipe, whose writer could not go back to its header, carries a
    placeholder length (isPlaceholderLength): its sound data is the last chunk and runs to the end
    of the file, as every common player reads it; only a real length the file falls short of is
    a cut.
    Any thread but the audio thread; opening reads the header and looks at the file's end.
*/
class LibrarySoundFile
{
public:
    /** What a sound file holds. */
    enum class Format
    {
        wav,
        aiff,
        oggVorbis
    };

    /** Whether a file of this name is one of a library's sounds: its extension, lower-cased, is
        exactly ".wav", ".aif" or ".ogg". */
    static bool hasSoundName (const juce::String& fileName);

    /** The extensions of a library's sounds, for messages: ".wav, .aif and .ogg". */
    static const char* soundNamesText() noexcept { return ".wav, .aif and .ogg"; }

    /** The bytes at a file's start that say what it holds. */
    static constexpr size_t formatHeadBytes = 12;

    /** What the first count bytes of a file say it holds; nothing when none of the three. */
    static std::optional<Format> formatOf (const uint8_t* head, size_t count) noexcept;

    /**
        Whether a length a WAV or AIFF header declares for its sound data (or for the whole
        RIFF or FORM) is a placeholder left by a writer to a pipe, given the bytes that follow
        it in the file: 0 with bytes following, or more than follows when it is 0xffffffff or
        within 16 MiB under 2^31 (sox writes 0x7ffff000 rounded down to whole frames for WAV,
        0x7f000000 for AIFF). Any other length is real, and one past the file's end a cut.
    */
    static bool isPlaceholderLength (uint32_t declared, juce::int64 bytesFollowing) noexcept;

    /** The most channels a header may declare; more means a damaged header, not a recording. */
    static constexpr int maxChannels = 1024;

    /** A file opened by the rule, or why it cannot be read. */
    struct Opened
    {
        std::unique_ptr<juce::AudioFormatReader> reader; // null when the file cannot be read
        Format format = Format::wav;
        juce::int64 fileBytes = 0;
        juce::String whyNot; // why it cannot be read, words that follow the file's name in a message
        bool isCutShort = false;

        bool isOpen() const noexcept { return reader != nullptr; }
    };

    /**
        Opens file by the rule: its name, what its first bytes say it holds, its header, and
        whether it holds all the sound its header claims. The reader gives the samples as tidy
        makes them; it reads through a buffer and may be used on another thread than the one that
        opened it; it never blocks on a special file, which is refused before it is opened.
    */
    static Opened open (const juce::File& file);

    /** Whether file opens by the rule and holds a sound of some length: a file that does not is
        damaged (or no sound file at all), whatever it held once. */
    static bool holdsWholeSound (const juce::File& file);

    /** The largest magnitude a sample is read with: broken float files cannot overflow what is
        computed from them. */
    static constexpr float largestMagnitude = 1000.0f;

    /** Makes samples read from a sound file what the rule reads (open's reader does this
        itself): a value that is not finite becomes 0, magnitudes are held within largestMagnitude. */
    static void tidy (float* samples, size_t count) noexcept;
};
} // namespace corpusmaker
