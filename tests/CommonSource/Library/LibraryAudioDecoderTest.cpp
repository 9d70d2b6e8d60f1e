// What Corpusmaker analyses the voices play: the voices' decoder reads every kind of sound file by
// the rule Corpusmaker's loader reads it by, sample for sample, and refuses what it refuses, naming why.
#include "AudioTestLibraries.h"
#include "PipedSoundFiles.h"
#include "TestEnvironment.h"

#include <CommonSource/Audio/Library/DecodedAudioBudget.h>
#include <CommonSource/Audio/Library/LibraryAudioDecoder.h>
#include <corpusmaker/engine/AudioFileLoader.h>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace sonaplex::audio;
using sonaplex::test::runProcess;

namespace
{
// A second and a half of a real recording, converted by sox with the given output options.
bool soxOf (const juce::File& target, const juce::StringArray& options)
{
    // sox reads its command line by position: options between the input and output names describe
    // the output file, and effects follow the output name. So the caller's options go in before
    // the target, and "trim 0 1.5" comes last.
    juce::StringArray arguments{"sox", "-q", sonaplex::test::sonicPiSample ("loop_amen").getFullPathName()};
    arguments.addArray (options);
    arguments.addArray ({target.getFullPathName(), "trim", "0", "1.5"});
    return runProcess (arguments).exitCode == 0 && target.existsAsFile();
}

// Drops the last count bytes and keeps everything before them, so a length written in the header
// still describes the longer file. A 1000-byte file with count 7 is left with 993 bytes. The count
// must not exceed the file's size, because the subtraction is unsigned and would wrap.
bool cutShort (const juce::File& file, juce::int64 count)
{
    juce::MemoryBlock bytes;
    return file.loadFileAsData (bytes) && file.replaceWithData (bytes.getData(), bytes.getSize() - static_cast<size_t> (count));
}

// A float WAV with samples no recording has: not finite, and far past full scale.
bool writeBrokenFloats (const juce::File& file)
{
    juce::AudioBuffer<float> samples (1, 70000);
    for (int i = 0; i < samples.getNumSamples(); ++i)
        samples.setSample (0, i, 0.3f * std::sin (0.01f * static_cast<float> (i)));
    // The two non-finite samples sit near the start and the huge one at 69999, the last index of
    // 70000, so a reading that loses the end of the file differs as well.
    samples.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    samples.setSample (0, 20, std::numeric_limits<float>::infinity());
    samples.setSample (0, 69999, -1.0e6f);
    // A JUCE file output stream opens an existing file at its end, so an old file has to go first
    // or the new WAV would be appended to it.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // At 32 bits JUCE's WAV writer stores floats, which lets the non-finite values reach the disk.
    // The writer takes over the released stream, and its destruction on return completes the
    // header before a test opens the file.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 44100.0, 1, 32, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}

// The voices' reading of one file as the one sound of a library: what the decoder answered, what
// it decoded, and each failure it told, as "file name: why".
struct VoicesReading
{
    // The one id given to decode, by which the tests find the sound again through indexOf.
    static constexpr int soundId = 2000001;

    // Decodes during construction, so a finished object already holds the answer. The work is done
    // in the body, when copy, budget and failed have all been built and can be written to.
    explicit VoicesReading (const juce::File& file)
    {
        // Only the file name is kept, so the expected text does not depend on the temporary
        // folder: an empty file gives "emptied.wav: it is empty".
        const LibraryAudioDecoder::Problems problems{[this] (const juce::String& path, const juce::String& why)
                                                     { failed.add (juce::File (path).getFileName() + ": " + why); },
                                                     {}};
        decoded = LibraryAudioDecoder::decode (
            copy,
            {{soundId, file.getFullPathName()}},
            budget,
            []
            { return false; },
            problems);
    }

    // Gives back to the budget the bytes counted in copy. The destructor's body runs before any
    // member is destroyed, so both are still alive here.
    ~VoicesReading() { budget.release (copy.bytes); }

    DecodedLibrary copy;
    DecodedAudioBudget budget;
    juce::StringArray failed;
    LibraryAudioDecoder::Result decoded{};
};
} // namespace

TEST (LibraryAudioDecoderTest, TheVoicesReadEveryFileAsCorpusmakerDoesAndRefuseWhatItRefuses)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto folder = temp.get();
    const struct
    {
        // The name also sets the extension, from which sox picks the output format unless "-t"
        // says otherwise. "aiff named.wav" therefore holds AIFF data under a WAV name, and is read
        // only if the content decides.
        const char* name;
        std::function<bool (const juce::File&)> make;
        bool reads;
        // The exact reason expected from both readers, empty for a file that is read.
        const char* why;
    } cases[] = {
        {"wav.wav", [] (auto& f)
         { return soxOf (f, {"-b", "16"}); },
         true,
         ""},
        {"stereo float.wav", [] (auto& f)
         { return soxOf (f, {"-b", "32", "-e", "floating-point", "-c", "2"}); },
         true,
         ""},
        {"broken floats.wav", writeBrokenFloats, true, ""},
        {"aiff.aif", [] (auto& f)
         { return soxOf (f, {}); },
         true,
         ""},
        {"ogg.ogg", [] (auto& f)
         { return soxOf (f, {}); },
         true,
         ""},
        {"aiff named.wav", [] (auto& f)
         { return soxOf (f, {"-t", "aiff"}); },
         true,
         ""},
        {"wav named.aif", [] (auto& f)
         { return soxOf (f, {"-t", "wav"}); },
         true,
         ""},
        {"ogg named.wav", [] (auto& f)
         { return soxOf (f, {"-t", "ogg", "-c", "2"}); },
         true,
         ""},
        {"wav named.ogg", [] (auto& f)
         { return soxOf (f, {"-t", "wav"}); },
         true,
         ""},
        {"upper case.WAV", [] (auto& f)
         { return soxOf (f, {"-t", "wav"}); },
         true,
         ""},
        {"cut short.wav", [] (auto& f)
         { return soxOf (f, {"-b", "24"}) && cutShort (f, 7); },
         false,
         "it is cut short, its sound data ending before its header says"},
        {"cut short named.aif", [] (auto& f)
         { return soxOf (f, {"-t", "wav"}) && cutShort (f, 400); },
         false,
         "it is cut short, its sound data ending before its header says"},
        {"cut short.ogg", [] (auto& f)
         { return soxOf (f, {}) && cutShort (f, 2000); },
         false,
         "it is cut short, its Ogg stream ending before its last page"},
        {"emptied.wav", [] (auto& f)
         { return f.create(); },
         false,
         "it is empty"},
        {"text.ogg", [] (auto& f)
         { return f.replaceWithText ("not a sound"); },
         false,
         "it is not a WAV, AIFF or Ogg Vorbis file"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        // A file that could not be made ends the whole test, so a missing sox is not mistaken for
        // a reader's refusal.
        ASSERT_TRUE (c.make (file));

        // Corpusmaker's reading, at the file's own rate: no conversion.
        const auto rate = juce::String (runProcess ({"soxi", "-V1", "-r", file.getFullPathName()}).output.trim()).getDoubleValue();
        // The rate matters only for files that are to be read. Refused ones, such as plain text,
        // may have none to report, so they are loaded at 44100.0 below.
        if (c.reads)
        {
            ASSERT_GT (rate, 0.0);
        }
        corpusmaker::SampleBuffer analysed;
        juce::String analysedWhy;
        const auto outcome = corpusmaker::AudioFileLoader::load (file, c.reads ? rate : 44100.0, analysed, {}, &analysedWhy);
        ASSERT_EQ (outcome == corpusmaker::AudioFileLoader::Outcome::loaded, c.reads) << analysedWhy;
        EXPECT_EQ (analysedWhy, juce::String (c.why));

        // The voices' reading of the same file, as one sound of a library.
        const VoicesReading read (file);
        if (!c.reads)
        {
            EXPECT_EQ (read.decoded, LibraryAudioDecoder::Result::someFilesFailed);
            // Comparing the whole list also catches a failure told twice or a second reason added
            // to the first.
            EXPECT_EQ (read.failed, juce::StringArray (juce::String (c.name) + ": " + c.why));
            continue;
        }
        ASSERT_EQ (read.decoded, LibraryAudioDecoder::Result::loaded) << read.failed.joinIntoString ("\n");
        const auto& sounds = read.copy.sounds;
        const auto index = sounds.indexOf (VoicesReading::soundId);
        ASSERT_GE (index, 0);
        EXPECT_EQ (sounds.getSampleRate (index), rate);
        // The lengths must agree before going on, since memcmp below reads analysed.size() floats
        // from both sides.
        ASSERT_EQ (static_cast<size_t> (sounds.getLength (index)), analysed.size());
        // Bytes are compared instead of floats because a NaN is unequal to itself, and "broken
        // floats.wav" was written with one.
        EXPECT_EQ (std::memcmp (sounds.getReadPointer (index), analysed.data(), analysed.size() * sizeof (float)), 0) << "the samples differ";
    }
}

// A WAV or AIFF file written to a pipe carries a placeholder length: Corpusmaker's loader and the
// voices both read it to its end, as players do, sample for sample the sound with a real header,
// and both name a file whose real length runs past its end as cut short.
TEST (LibraryAudioDecoderTest, AFileWrittenToAPipeIsReadWholeAndOneCutShortIsRefusedAlike)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto files = sonaplex::test::writePipedSoundFiles (temp.get().getChildFile ("sounds"), temp.get().getChildFile ("references"));
    // A fixed count keeps the loop from passing with files absent, or with no files at all.
    ASSERT_EQ (files.size(), 10u);
    for (const auto& piped : files)
    {
        SCOPED_TRACE (piped.name);
        const auto file = temp.get().getChildFile ("sounds").getChildFile (piped.name);
        const auto rate = juce::String (runProcess ({"soxi", "-V1", "-r", file.getFullPathName()}).output.trim()).getDoubleValue();
        // Unlike in the test above, the cut short files need a rate too, as each file is loaded at
        // its own.
        ASSERT_GT (rate, 0.0);

        corpusmaker::SampleBuffer analysed;
        juce::String analysedWhy;
        const auto outcome = corpusmaker::AudioFileLoader::load (file, rate, analysed, {}, &analysedWhy);
        const juce::String cutShort ("it is cut short, its sound data ending before its header says");
        EXPECT_EQ (outcome == corpusmaker::AudioFileLoader::Outcome::loaded, piped.isWhole) << analysedWhy;
        EXPECT_EQ (analysedWhy, piped.isWhole ? juce::String() : cutShort);

        const VoicesReading read (file);
        if (!piped.isWhole)
        {
            EXPECT_EQ (read.decoded, LibraryAudioDecoder::Result::someFilesFailed);
            EXPECT_EQ (read.failed, juce::StringArray (juce::String (piped.name) + ": " + cutShort));
            continue;
        }
        const auto& sounds = read.copy.sounds;
        const auto index = sounds.indexOf (VoicesReading::soundId);
        // Recorded as a failure followed by continue, where an ASSERT would end the test and leave
        // the remaining files untried. A negative index must not reach the reads below.
        if (read.decoded != LibraryAudioDecoder::Result::loaded || index < 0)
        {
            ADD_FAILURE() << "the voices did not read it: " << read.failed.joinIntoString ("\n");
            continue;
        }
        // Copied into a vector so that a wrong length makes the comparison false instead of
        // reading past the end.
        const std::vector<float> played (sounds.getReadPointer (index), sounds.getReadPointer (index) + sounds.getLength (index));
        EXPECT_EQ (played.size(), piped.expected.size());
        EXPECT_TRUE (played == piped.expected) << "the voices' samples differ from the sound's";
        // Both readings are held against the expected samples and not just against each other, so
        // an error the two share still shows.
        EXPECT_TRUE (std::vector<float> (analysed.begin(), analysed.end()) == piped.expected) << "Corpusmaker's samples differ from the sound's";
    }
}
