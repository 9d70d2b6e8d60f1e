/*
 * Checks AudioSampleFile by pushing generated noise through its encoded form and back. Audio set
 * on an object becomes a node whose sample_data text holds a WAV file. The tests take that text
 * apart as raw bytes, through an external tool and through JUCE's own reader, or decode the node
 * into a new object and compare samples. Other tests damage the WAV bytes or the node and check
 * that the object's earlier content, or the node's original text, survives. Error counts come from
 * a process-wide buffer, so a test must clear it before the step whose reports it counts.
 */
#include "ObjectTestHelpers.h"
#include "TestEnvironment.h"

#include <vesk_core/objects/AudioSampleFile.h>
#include <vesk_core/objects/Base64Block.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
using vesk::AudioSampleFile;
using Ptr = juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject>;

// Fills the buffer with repeatable noise: the same seed and size give the same samples.
// nextFloat() lies in [0, 1), so the result lies in [-1, 1); a draw of 0.25 becomes -0.5. Full
// scale is therefore used without exceeding it, which matters when samples are compared after
// conversion to integers.
juce::AudioBuffer<float> makeNoise (int channels, int samples, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    return buffer;
}

// Expects the pointer to hold an AudioSampleFile. The returned reference owns nothing, so the
// caller's Ptr must outlive it.
AudioSampleFile& asSample (const Ptr& object)
{
    auto* sample = dynamic_cast<AudioSampleFile*> (object.get());
    EXPECT_NE (sample, nullptr);
    return *sample;
}

// Undoes the text encoding of sample_data and returns the bare WAV bytes, with a decode limit of 1
// << 30 bytes.
juce::MemoryBlock wavBytesOf (const juce::ValueTree& node)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (vesk::Base64Block::decode (node["sample_data"].toString(), 1 << 30, bytes).wasOk());
    return bytes;
}

// Builds an object node by hand, so a test can supply data text that an AudioSampleFile would not
// produce itself.
juce::ValueTree sampleNode (const juce::String& data, const juce::String& name, const juce::var& rate)
{
    juce::ValueTree node ("serialized_object");
    node.setProperty ("sample_data", data, nullptr);
    node.setProperty ("sample_filename", name, nullptr);
    node.setProperty ("sample_rate", rate, nullptr);
    node.setProperty ("object_type", "audiosamplefile", nullptr);
    node.setProperty ("object_version", 1, nullptr);
    return node;
}

TEST (AudioSampleFileTest, EncodesA24BitBroadcastWaveFileThatSoxReads)
{
    constexpr juce::int64 seed = 42;
    const Ptr original (new AudioSampleFile());
    // The length (44100) and the rate (48000) differ on purpose to the checks below: a file that
    // mixed up the two values would fail both the rate and the sample count test.
    asSample (original).setAudio (makeNoise (1, 44100, seed), 48000.0, "kick.wav");

    const auto node = sonaplex::test::encodeObject (*original);
    // Properties are read by position here, so their order in the node is part of what is tested,
    // not just their presence.
    EXPECT_EQ (node.getPropertyName (0).toString(), "sample_data");
    EXPECT_EQ (node.getPropertyName (1).toString(), "sample_filename");
    EXPECT_EQ (node.getPropertyName (2).toString(), "sample_rate");
    EXPECT_EQ (node["sample_filename"].toString(), "kick.wav");

    const auto wav = wavBytesOf (node);
    // The folder object must stay in scope until soxi has finished, because the file it reads lies
    // inside.
    const sonaplex::test::ScopedTempFolder folder;
    const auto file = folder.get().getChildFile ("encoded.wav");
    ASSERT_TRUE (file.replaceWithData (wav.getData(), wav.getSize()));

    juce::ChildProcess soxi;
    // Needs the soxi program to be installed and on the search path; without it the test stops
    // here.
    ASSERT_TRUE (soxi.start (juce::StringArray{"soxi", file.getFullPathName()}));
    // Reading the output to its end waits for the process to close it, so the exit code is asked
    // for afterwards.
    const auto info = soxi.readAllProcessOutput();
    EXPECT_EQ (soxi.getExitCode(), 0u) << info;
    EXPECT_TRUE (info.contains ("Channels       : 1")) << info;
    EXPECT_TRUE (info.contains ("Sample Rate    : 48000")) << info;
    EXPECT_TRUE (info.contains ("Precision      : 24-bit")) << info;
    EXPECT_TRUE (info.contains ("= 44100 samples")) << info;

    juce::WavAudioFormat format;
    // The stream refers to the bytes in wav without copying them, so wav has to outlive the
    // reader. The last argument makes createReaderFor delete the stream if the format cannot be
    // opened; otherwise the reader owns it.
    const std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (wav, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->metadataValues["bwav description"], "kick.wav");
    EXPECT_EQ (reader->metadataValues["bwav originator"], "Tolvane Audio Sonaplex Pro");
    EXPECT_EQ (reader->metadataValues["bwav originator ref"], "Originator Ref");
    EXPECT_EQ (reader->metadataValues["bwav coding history"], "Coding History");
    EXPECT_EQ (reader->metadataValues["bwav time reference"], "0");
    EXPECT_EQ (reader->metadataValues["bwav origination date"], juce::Time::getCurrentTime().formatted ("%Y-%m-%d"));
    // Only the length is compared, since the clock time changes from run to run; a time such as
    // 12:34:56 has 8 characters.
    EXPECT_EQ (reader->metadataValues["bwav origination time"].length(), 8);
}

// Separates two kinds of precision: the first save may round the float noise to 24 bits, but later
// saves must not change anything more.
TEST (AudioSampleFileTest, DecodedAudioIsWithin24BitsAndRoundTripsSampleIdentically)
{
    constexpr juce::int64 seed = 7;
    const auto noise = makeNoise (2, 10000, seed);
    const Ptr original (new AudioSampleFile());
    asSample (original).setAudio (noise, 44100.0, "loop.wav");

    const Ptr first (AudioSampleFile::fromValueTree (sonaplex::test::encodeObject (*original)));
    // The buffer belongs to the decoded object, so first must stay alive while this pointer is
    // used.
    const auto* firstBuffer = asSample (first).getBuffer();
    ASSERT_NE (firstBuffer, nullptr);
    ASSERT_EQ (firstBuffer->getNumChannels(), 2);
    ASSERT_EQ (firstBuffer->getNumSamples(), 10000);

    // The tolerance 1 / 8388608 is 2 to the power -23, one step of a signed 24-bit sample at full
    // scale.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 10000; ++i)
            ASSERT_NEAR (firstBuffer->getSample (ch, i), noise.getSample (ch, i), 1.0 / 8388608.0) << "seed " << seed;

    // Saved again and read back: the very same samples.
    const Ptr second (AudioSampleFile::fromValueTree (sonaplex::test::encodeObject (asSample (first))));
    const auto* secondBuffer = asSample (second).getBuffer();
    ASSERT_NE (secondBuffer, nullptr);

    // Exact equality is fair here because these samples already come from 24-bit values, so
    // encoding them again has nothing left to round.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 10000; ++i)
            ASSERT_EQ (secondBuffer->getSample (ch, i), firstBuffer->getSample (ch, i)) << "seed " << seed << " ch " << ch << " i " << i;

    EXPECT_EQ (asSample (second).getFileName(), "loop.wav");
    EXPECT_EQ (asSample (second).getSampleRate(), 44100.0);
}

TEST (AudioSampleFileTest, FourChannelsAreWrittenAsTwoAndTheFileRateWins)
{
    const Ptr original (new AudioSampleFile());
    asSample (original).setAudio (makeNoise (4, 100, 3), 44100.0, "quad.wav");

    auto node = sonaplex::test::encodeObject (*original);
    // Makes the node disagree with the WAV data inside it: the property says 22050 while the file
    // was written at 44100. The decoded object must report 44100.
    node.setProperty ("sample_rate", 22050.0, nullptr);

    const Ptr decoded (AudioSampleFile::fromValueTree (node));
    ASSERT_NE (asSample (decoded).getBuffer(), nullptr);
    EXPECT_EQ (asSample (decoded).getBuffer()->getNumChannels(), 2);
    EXPECT_EQ (asSample (decoded).getSampleRate(), 44100.0);
    // The sample count follows the file name with no separator, so quad.wav with 100 samples ends
    // in "quad.wav100".
    EXPECT_EQ (asSample (decoded).getDescription(), "AudioSampleFile: fn=quad.wav100");
}

// Produces a valid mono 16-bit WAV of 64 samples, the starting point for the damaged variants.
juce::MemoryBlock smallWav()
{
    juce::MemoryBlock wav;
    {
        juce::WavAudioFormat format;
        // The writer takes ownership of the memory stream, which in turn writes into wav.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (wav, false), 44100.0, 1, 16, {}, 0));
        const auto noise = makeNoise (1, 64, 11);
        // Leaving this scope destroys the writer, which completes the header and releases the
        // stream. Returning wav from inside the scope would hand out an unfinished file.
        writer->writeFromAudioSampleBuffer (noise, 0, 64);
    }
    return wav;
}

// Overwrites numBytes bytes of one RIFF chunk, lowest byte first, and returns the changed copy;
// the caller's block stays as it was because wav is passed by value. The offset counts from the
// chunk's name: 4 is its size field and 8 the start of its content. In "fmt ", 10 is therefore the
// channel count, 12 the sample rate and 22 the bits per sample.
juce::MemoryBlock patched (juce::MemoryBlock wav, const char* chunk, int offsetInChunk, juce::uint32 value, int numBytes)
{
    const auto* data = static_cast<const char*> (wav.getData());
    // Chunks begin after the 12 bytes of "RIFF", the file size and "WAVE".
    size_t pos = 12;

    // Steps from chunk to chunk by 8 header bytes plus the stored content size: a 16-byte chunk at
    // 12 leads to 36. Searching by name avoids assuming which chunk comes first.
    while (pos + 8 <= wav.getSize() && std::memcmp (data + pos, chunk, 4) != 0)
        pos += 8 + (size_t) juce::ByteOrder::littleEndianInt (data + pos + 4);

    EXPECT_LT (pos + 8, wav.getSize()) << chunk;

    // For 0x40000000 and four bytes this stores 00 00 00 40, the little-endian order RIFF uses.
    for (int i = 0; i < numBytes; ++i)
        wav[pos + (size_t) offsetInChunk + (size_t) i] = (char) ((value >> (8 * i)) & 0xff);

    return wav;
}

TEST (AudioSampleFileTest, UnusableDataIsRefusedWithoutTouchingTheObject)
{
    const auto wav = smallWav();

    struct Case
    {
        const char* what;
        juce::String text;
    };

    // The first three texts fail as text: no valid count, ordinary base-64 without a count, and a
    // count of 2000000000 followed by four characters. The rest are well-formed text around bad
    // bytes. The patched data chunk claims 1073741824 bytes while 128 are present, and a cut at 30
    // bytes leaves no room for a complete format chunk, which needs 12 + 8 + 16 = 36.
    const Case cases[] = {
        {"not base-64", "RIFF....WAVEfmt"},
        {"standard base64", "UklGRiQAAABXQVZFZm10IBAAAAABAAEAQB8AAEAfAAABAAgAZGF0YQAAAAA="},
        {"count claiming gigabytes", "2000000000.AAAA"},
        {"no RIFF header", vesk::Base64Block::encode (juce::MemoryBlock ("just some bytes here", 20))},
        {"data chunk claiming 1 GB", vesk::Base64Block::encode (patched (wav, "data", 4, 0x40000000, 4))},
        {"65535 channels", vesk::Base64Block::encode (patched (wav, "fmt ", 10, 0xffff, 2))},
        {"zero channels", vesk::Base64Block::encode (patched (wav, "fmt ", 10, 0, 2))},
        {"zero sample rate", vesk::Base64Block::encode (patched (wav, "fmt ", 12, 0, 4))},
        {"zero bits", vesk::Base64Block::encode (patched (wav, "fmt ", 22, 0, 2))},
        {"truncated file", vesk::Base64Block::encode (juce::MemoryBlock (wav.getData(), 30))},
    };

    for (const auto& c : cases)
    {
        const Ptr object (new AudioSampleFile());
        auto& sample = asSample (object);
        // Gives the object known content first. A failed load must leave both the name and the 10
        // samples in place, so a partial update would show up below.
        sample.setAudio (makeNoise (1, 10, 5), 8000.0, "before.wav");

        EXPECT_FALSE (sample.loadFromBase64Wav (c.text, "after.wav")) << c.what;
        EXPECT_EQ (sample.getFileName(), "before.wav") << c.what;
        ASSERT_NE (sample.getBuffer(), nullptr) << c.what;
        EXPECT_EQ (sample.getBuffer()->getNumSamples(), 10) << c.what;
    }

    // The untouched file itself loads.
    const Ptr object (new AudioSampleFile());
    auto& sample = asSample (object);
    // Acts as the control for the table: the same bytes without a patch are accepted, so the
    // refusals come from the damage.
    EXPECT_TRUE (sample.loadFromBase64Wav (vesk::Base64Block::encode (wav), "good.wav"));
    EXPECT_EQ (sample.getBuffer()->getNumSamples(), 64);
}

// A node that cannot become audio still has to yield an object, and saving that object must give
// back the node it came from, so that loading and saving a tree loses no data.
TEST (AudioSampleFileTest, NodesThatDoNotDecodeAreKeptAndSavedUnchanged)
{
    const auto lying = vesk::Base64Block::encode (patched (smallWav(), "data", 4, 0x7ffffff0, 4));

    struct Case
    {
        const char* what;
        juce::ValueTree node;
    };

    // The audio in this node is valid; only the missing name keeps it from decoding.
    auto withoutName = sampleNode (vesk::Base64Block::encode (smallWav()), "x.wav", 44100.0);
    withoutName.removeProperty ("sample_filename", nullptr);

    const Case cases[] = {
        {"lying header", sampleNode (lying, "lying.wav", 44100.0)},
        {"garbage data", sampleNode ("garbage", "garbage.wav", 48000.0)},
        {"empty data", sampleNode ("", "empty.wav", 48000.0)},
        {"no file name", withoutName},
    };

    for (const auto& c : cases)
    {
        sonaplex::test::clearReportedErrors();
        const auto tree = sonaplex::test::treeHolding (c.node);
        // Deserialising changes the tree it is given, so it works on a copy and tree remains the
        // reference for the comparison.
        auto restored = tree.createCopy();
        ASSERT_TRUE (vesk::deserializeValueTree (restored)) << c.what;

        auto* sample = dynamic_cast<AudioSampleFile*> (restored.getChildWithName ("holder")["thing"].getObject());
        ASSERT_NE (sample, nullptr) << c.what << ": the property must hold an object, never a null reference";
        EXPECT_EQ (sample->getBuffer(), nullptr) << c.what;
        EXPECT_EQ (sample->getDescription(), "AudioSampleFile (null buffer)") << c.what;
        EXPECT_EQ (sonaplex::test::numReportedErrors(), 1) << c.what;

        // Saved twice, each copy carries the original text.
        for (int save = 0; save < 2; ++save)
        {
            // Two saves from the same restored tree show that the first one neither uses up the
            // kept text nor alters the tree.
            const auto saved = vesk::serializeValueTree (restored);
            EXPECT_TRUE (saved.isEquivalentTo (tree)) << c.what << "\n"
                                                      << saved.toXmlString() << "\nwas\n"
                                                      << tree.toXmlString();
            // JUCE turns an object held in a var into text starting with "Object 0x", so finding
            // it would mean a pointer was saved in place of the object's data.
            EXPECT_FALSE (saved.toXmlString().contains ("Object 0x")) << c.what;
        }
    }

    sonaplex::test::clearReportedErrors();
}

TEST (AudioSampleFileTest, ASampleThatCannotBeEncodedIsReportedAndKeepsItsPreviousText)
{
    const Ptr original (new AudioSampleFile());
    asSample (original).setAudio (makeNoise (1, 100, 9), 44100.0, "snare.wav");
    // Decoding a saved node, not just calling setAudio, is what gives the sample the earlier
    // encoded text that the failed save falls back on.
    const Ptr loaded (AudioSampleFile::fromValueTree (sonaplex::test::encodeObject (*original)));
    auto& sample = asSample (loaded);
    const auto previousText = sample.getEncodedData();
    ASSERT_TRUE (previousText.isNotEmpty());

    // A buffer without channels makes no WAV file.
    sonaplex::test::clearReportedErrors();
    sample.setAudio (juce::AudioBuffer<float> (0, 100), 44100.0, "snare.wav");
    EXPECT_TRUE (sample.toBase64Wav().isEmpty());

    const auto node = sonaplex::test::encodeObject (sample);
    EXPECT_EQ (node["sample_data"].toString(), previousText);
    EXPECT_EQ (node["sample_filename"].toString(), "snare.wav");
    // The count covers both the direct toBase64Wav() call and encodeObject(), which together must
    // leave a single record.
    ASSERT_EQ (sonaplex::test::numReportedErrors(), 1);
    EXPECT_TRUE (vesk::SystemErrorBuffer::getInstance()->getFirstRecord().message.contains ("snare.wav"));
    sonaplex::test::clearReportedErrors();
}

TEST (AudioSampleFileTest, DescriptionsNameTheFileAndLength)
{
    const Ptr object (new AudioSampleFile());
    auto& sample = asSample (object);
    EXPECT_EQ (sample.getDescription(), "AudioSampleFile (null buffer)");
    EXPECT_TRUE (sample.toBase64Wav().isEmpty());
    sample.setAudio (juce::AudioBuffer<float> (1, 100), 44100.0, "kick.wav");
    EXPECT_EQ (sample.getDescription(), "AudioSampleFile: fn=kick.wav100");
}
} // namespace
