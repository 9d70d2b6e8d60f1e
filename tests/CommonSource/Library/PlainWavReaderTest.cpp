// The loader's own WAV reading gives, for every kind of file sox writes that libraries hold, the
// very samples JUCE's reader gives, however the file's bytes are split into chunks; anything it
// does not read plainly it leaves to the rule's reader, which refuses a file cut short.
#include "ExternalTools.h"
#include "TestEnvironment.h"

#include <CommonSource/Audio/Library/PlainWavReader.h>
#include <corpusmaker/soundfiles/LibrarySoundFile.h>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <vector>

using namespace sonaplex::audio;

namespace
{
struct Decoded
{
    bool opened = false;
    double rate = 0.0;
    std::vector<float> samples;
};

/** The file as the loader reads it by the rule, with JUCE's reader: its first channel, whole. */
Decoded readWithJuce (const juce::File& file)
{
    const auto opened = corpusmaker::LibrarySoundFile::open (file);
    const auto& reader = opened.reader;
    Decoded decoded;
    if (reader == nullptr)
        return decoded;
    const auto frames = static_cast<int> (reader->lengthInSamples);
    juce::AudioBuffer<float> buffer (1, frames);
    buffer.clear();
    reader->read (&buffer, 0, frames, 0, true, false);
    decoded.opened = true;
    decoded.rate = reader->sampleRate;
    decoded.samples.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + frames);
    return decoded;
}

/** The file through the chunk decoder, its bytes handed over chunkBytes at a time. */
Decoded readPlainly (const juce::File& file, size_t chunkBytes)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* data = static_cast<const uint8_t*> (bytes.getData());
    const auto size = static_cast<juce::int64> (bytes.getSize());
    Decoded decoded;
    const auto layout = PlainWavReader::parse (data, std::min<size_t> (bytes.getSize(), PlainWavReader::headerBytes), size);
    if (!layout.has_value())
        return decoded;
    decoded.opened = true;
    decoded.rate = layout->sampleRate;
    decoded.samples.assign (static_cast<size_t> (layout->frames), 0.0f);
    PlainWavReader::ChunkDecoder decoder (decoded.samples.data(), layout->frames);
    for (juce::int64 offset = 0; offset < size; offset += static_cast<juce::int64> (chunkBytes))
        decoder.take (data + offset, static_cast<size_t> (std::min<juce::int64> (static_cast<juce::int64> (chunkBytes), size - offset)), offset, size);
    decoder.finish();
    EXPECT_TRUE (decoder.getLayout().has_value());
    return decoded;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0);
}

class PlainWavReaderTest : public ::testing::Test
{
protected:
    sonaplex::test::ScopedTempFolder scratch;
    const juce::File folder{scratch.get()};

    /** A stretch of a real recording written by sox with the given output options. */
    juce::File make (const juce::String& name, const juce::StringArray& options)
    {
        const auto target = folder.getChildFile (name);
        juce::StringArray arguments{"sox", "-R", sonaplex::test::sonicPiSample ("loop_amen").getFullPathName()};
        arguments.addArray (options);
        arguments.addArray ({target.getFullPathName(), "trim", "0", "0.37"});
        EXPECT_EQ (sonaplex::test::runProcess (arguments).exitCode, 0) << arguments.joinIntoString (" ");
        return target;
    }
};
} // namespace

TEST_F (PlainWavReaderTest, EveryKindOfPlainFileGivesJucesSamplesBitForBit)
{
    struct Kind
    {
        const char* name;
        juce::StringArray options;
    };
    const std::vector<Kind> kinds{
        {"s16_stereo_48k.wav", {"-b", "16", "-e", "signed-integer", "-c", "2", "-r", "48000"}},
        {"s16_mono_44k.wav", {"-b", "16", "-e", "signed-integer", "-c", "1", "-r", "44100"}},
        {"s16_quad_96k.wav", {"-b", "16", "-e", "signed-integer", "-c", "4", "-r", "96000"}}, // extensible header
        {"s24_stereo_48k.wav", {"-b", "24", "-e", "signed-integer", "-c", "2", "-r", "48000"}},
        {"s24_three_44k.wav", {"-b", "24", "-e", "signed-integer", "-c", "3", "-r", "44100"}},
        {"s32_mono_48k.wav", {"-b", "32", "-e", "signed-integer", "-c", "1", "-r", "48000"}},
        {"f32_stereo_48k.wav", {"-b", "32", "-e", "floating-point", "-c", "2", "-r", "48000"}},
        {"f32_mono_22k.wav", {"-b", "32", "-e", "floating-point", "-c", "1", "-r", "22050"}},
        {"u8_mono_8k.wav", {"-b", "8", "-e", "unsigned-integer", "-c", "1", "-r", "8000"}},
        {"s24_plain_header.wav", {"-t", "wavpcm", "-b", "24", "-e", "signed-integer", "-c", "2", "-r", "48000"}},
    };
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        const auto file = make (kind.name, kind.options);
        const auto expected = readWithJuce (file);
        ASSERT_TRUE (expected.opened);
        ASSERT_GT (expected.samples.size(), 1000u);
        // Chunks that split frames and samples, and the whole file in one.
        for (const size_t chunk : {size_t (777), size_t (1) << 20})
        {
            const auto got = readPlainly (file, chunk);
            ASSERT_TRUE (got.opened) << "read plainly";
            EXPECT_EQ (got.rate, expected.rate);
            EXPECT_TRUE (sameBits (got.samples, expected.samples)) << got.samples.size() << " against " << expected.samples.size();
        }
    }
}

TEST_F (PlainWavReaderTest, AFileCutShortIsNotReadPlainlyAndTheRuleRefusesIt)
{
    for (const juce::String bits : {"16", "24"})
    {
        const auto file = make ("cut" + bits + ".wav", {"-b", bits, "-e", "signed-integer", "-c", "2", "-r", "48000"});
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        // One byte into the last frame's left sample, and a whole frame short: the data chunk
        // still claims the whole length.
        const auto frameBytes = static_cast<size_t> (bits.getIntValue() / 8 * 2);
        for (const auto cut : {frameBytes * 10 + frameBytes - 1, frameBytes})
        {
            auto shortened = bytes;
            shortened.setSize (bytes.getSize() - cut);
            ASSERT_TRUE (file.replaceWithData (shortened.getData(), shortened.getSize()));
            EXPECT_FALSE (readPlainly (file, 1000).opened) << bits << " cut by " << cut;
            const auto opened = corpusmaker::LibrarySoundFile::open (file);
            EXPECT_FALSE (opened.isOpen()) << bits << " cut by " << cut;
            EXPECT_TRUE (opened.isCutShort) << opened.whyNot;
        }
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        EXPECT_TRUE (readPlainly (file, 1000).opened) << bits;
    }
}

TEST_F (PlainWavReaderTest, WhatItDoesNotReadPlainlyIsLeftToJuce)
{
    const auto base = make ("base.wav", {"-b", "16", "-c", "1", "-r", "48000"});
    juce::MemoryBlock original;
    base.loadFileAsData (original);
    const auto* data = static_cast<const uint8_t*> (original.getData());
    const auto size = static_cast<juce::int64> (original.getSize());
    ASSERT_TRUE (PlainWavReader::parse (data, original.getSize(), size).has_value());

    // A chunk after the data (JUCE reads on into it), with the RIFF size grown to cover it.
    auto trailing = original;
    const char list[] = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
    trailing.append (list, sizeof (list));
    const auto riff = static_cast<uint32_t> (trailing.getSize() - 8);
    std::memcpy (static_cast<char*> (trailing.getData()) + 4, &riff, 4);
    EXPECT_FALSE (PlainWavReader::parse (static_cast<const uint8_t*> (trailing.getData()), trailing.getSize(), static_cast<juce::int64> (trailing.getSize())).has_value());

    // Another byte order, another container, a header cut off before the data.
    auto rifx = original;
    std::memcpy (rifx.getData(), "RIFX", 4);
    EXPECT_FALSE (PlainWavReader::parse (static_cast<const uint8_t*> (rifx.getData()), rifx.getSize(), size).has_value());
    EXPECT_FALSE (PlainWavReader::parse (data, 30, size).has_value());

    // Encodings that are no plain PCM: sox's a-law and 64-bit floats.
    for (const auto& [name, options] : std::vector<std::pair<juce::String, juce::StringArray>>{{"alaw.wav", {"-e", "a-law", "-c", "1"}}, {"f64.wav", {"-b", "64", "-e", "floating-point", "-c", "1"}}})
    {
        const auto file = make (name, options);
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        EXPECT_FALSE (PlainWavReader::parse (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize(), static_cast<juce::int64> (bytes.getSize())).has_value()) << name;
    }
}
