/*
 * Builds sound files on disk together with the samples a reader should get from them. The sox
 * kinds come first: a shell command makes a piped file and a seekable reference, and the reference
 * is read back for the expected samples. The WAVs with chosen lengths follow, put together in
 * memory from sine data that yields its expected samples alongside. A failing shell command ends
 * the run with an empty list, before the hand-written files are made.
 */
#include "PipedSoundFiles.h"

#include "ExternalTools.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace sonaplex::test
{
namespace
{
    constexpr int rate = 44100;

    // Lays the bytes out lowest first, as RIFF wants, whatever the host's order: 44100 (0xAC44)
    // becomes 44 AC 00 00.
    void putWord (juce::MemoryBlock& bytes, uint32_t value)
    {
        const uint8_t le[4] = {static_cast<uint8_t> (value), static_cast<uint8_t> (value >> 8), static_cast<uint8_t> (value >> 16), static_cast<uint8_t> (value >> 24)};
        bytes.append (le, 4);
    }

    void putHalf (juce::MemoryBlock& bytes, uint16_t value)
    {
        const uint8_t le[2] = {static_cast<uint8_t> (value), static_cast<uint8_t> (value >> 8)};
        bytes.append (le, 2);
    }

    // A mono PCM WAV whose RIFF and data lengths are written as given, followed by data bytes.
    bool writeWav (const juce::File& file, int bits, uint32_t riffLength, uint32_t dataLength, const juce::MemoryBlock& data)
    {
        juce::MemoryBlock bytes;
        bytes.append ("RIFF", 4);
        // A true RIFF length is the data plus 36: 4 bytes for WAVE, 24 for the fmt chunk, 8 for
        // the data chunk's head. Neither length is checked against data, which lets a caller write
        // a false one.
        putWord (bytes, riffLength);
        bytes.append ("WAVEfmt ", 8);
        putWord (bytes, 16);
        putHalf (bytes, 1);
        putHalf (bytes, 1);
        putWord (bytes, rate);
        // Bytes per second, then bytes per frame: 88200 and 2 for 16 bits, 44100 and 1 for 8, with
        // one channel.
        putWord (bytes, static_cast<uint32_t> (rate * bits / 8));
        putHalf (bytes, static_cast<uint16_t> (bits / 8));
        putHalf (bytes, static_cast<uint16_t> (bits));
        bytes.append ("data", 4);
        putWord (bytes, dataLength);
        bytes.append (data.getData(), data.getSize());
        return file.replaceWithData (bytes.getData(), bytes.getSize());
    }

    // Two seconds of a 440 Hz sine as 16-bit samples, and as JUCE reads them (v / 32768).
    void sine16 (int frames, juce::MemoryBlock& data, std::vector<float>& expected)
    {
        for (int i = 0; i < frames; ++i)
        {
            // The peak of 16000 fits int16_t, and expected is taken from the rounded value, so it
            // matches the stored sample exactly.
            const auto value = static_cast<int16_t> (std::lround (16000.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate)));
            putHalf (data, static_cast<uint16_t> (value));
            expected.push_back (static_cast<float> (value) / 32768.0f);
        }
    }

    std::vector<float> firstChannelOf (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        // An unreadable file gives no samples.
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return {buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples()};
    }
} // namespace

std::vector<PipedSoundFile> writePipedSoundFiles (const juce::File& folder, const juce::File& scratch)
{
    std::vector<PipedSoundFile> files;
    folder.createDirectory();
    scratch.createDirectory();

    // sox's own: the header it leaves when it cannot seek back (a pipe), and a real one to compare.
    const struct
    {
        const char* name;
        juce::StringArray options;
    } soxKinds[] = {
        {"sox pipe.wav", {"-t", "wav"}},
        {"sox pipe 24 bit stereo.wav", {"-t", "wav", "-b", "24", "-c", "2"}},
        {"sox pipe.aif", {"-t", "aiff", "-b", "16"}},
    };
    for (const auto& kind : soxKinds)
    {
        const auto options = kind.options.joinIntoString (" ");
        const auto piped = folder.getChildFile (kind.name);
        const auto reference = scratch.getChildFile (kind.name);
        // sh -c takes the first argument after the command as $0 and the next as $1: the piped
        // file and the reference. cat makes sox's output a pipe, and -D turns dither off so that
        // no noise sets the two apart.
        const auto command = "sox -q -D -n " + options + " - synth 2.5 sine 440 | cat > \"$0\" && sox -q -D -n " + options + " \"$1\" synth 2.5 sine 440";
        if (runProcess ({"sh", "-c", command, piped.getFullPathName(), reference.getFullPathName()}).exitCode != 0)
            return {};
        files.push_back ({kind.name, true, firstChannelOf (reference)});
    }

    // Hand-written headers of two seconds of 16-bit mono.
    constexpr int frames = 2 * rate;
    juce::MemoryBlock data;
    std::vector<float> expected;
    sine16 (frames, data, expected);
    const auto dataBytes = static_cast<uint32_t> (data.getSize());
    const auto write = [&] (const char* name, uint32_t riffLength, uint32_t dataLength, const juce::MemoryBlock& bytes, bool isWhole, std::vector<float> samples)
    {
        if (writeWav (folder.getChildFile (name), 16, riffLength, dataLength, bytes))
            files.push_back ({name, isWhole, std::move (samples)});
    };
    write ("placeholder ffffffff.wav", 0xffffffffu, 0xffffffffu, data, true, expected);
    write ("placeholder 7ffff000.wav", 0x7ffff024u, 0x7ffff000u, data, true, expected);
    write ("placeholder zero.wav", 0, 0, data, true, expected);
    write ("exact length.wav", dataBytes + 36, dataBytes, data, true, expected);
    // 176401 bytes hold 88200 whole frames and one stray byte, so the expected samples stay the
    // same.
    auto odd = data;
    odd.append ("\x11", 1); // a frame begun: the data runs to the last whole frame
    write ("placeholder odd byte count.wav", 0xffffffffu, 0xffffffffu, odd, true, expected);
    // Claims 352800 bytes where 176400 follow.
    write ("cut short.wav", 2 * dataBytes + 36, 2 * dataBytes, data, false, {});

    // An odd real length, 8-bit, its pad byte after it.
    juce::MemoryBlock eightBit;
    std::vector<float> eightBitExpected;
    // The <= makes 88201 samples of one byte each, hence the odd length.
    for (int i = 0; i <= frames; ++i)
    {
        // 8-bit WAV samples are unsigned around 128; these stay within 28 to 228.
        const auto value = static_cast<uint8_t> (128 + std::lround (100.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate)));
        eightBit.append (&value, 1);
        eightBitExpected.push_back (static_cast<float> (value - 128) / 128.0f);
    }
    eightBit.append ("\0", 1);
    // The RIFF length counts the pad byte (88202 + 36), the data length does not (88201).
    if (writeWav (folder.getChildFile ("exact odd length 8 bit.wav"), 8, static_cast<uint32_t> (eightBit.getSize()) + 36, frames + 1, eightBit))
        files.push_back ({"exact odd length 8 bit.wav", true, eightBitExpected});
    return files;
}
} // namespace sonaplex::test
