// The one rule for a library's sound files: a name ending in .wav, .aif or .ogg in any letter case,
// read by what the file holds, whole; every file it cannot read is refused with the reason, and a
// file cut short is told as such.
#include "TestAudio.h"
#include "TestEnvironment.h"

#include <corpusmaker/soundfiles/LibrarySoundFile.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <limits>

using corpusmaker::LibrarySoundFile;

namespace
{
// A second and a half of a real recording, converted by sox with the given options.
bool soxOf (const juce::File& target, const juce::StringArray& options)
{
    return corpusmaker::test::convertWithSox (corpusmaker::test::sonicPiSample ("loop_amen"), target, options, {"trim", "0", "1.5"});
}

// The file with its last count bytes gone, as a copy interrupted leaves it.
bool cutShort (const juce::File& file, juce::int64 count)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes) || static_cast<juce::int64> (bytes.getSize()) <= count)
        return false;
    return file.replaceWithData (bytes.getData(), bytes.getSize() - static_cast<size_t> (count));
}

juce::int64 soxFrames (const juce::File& file)
{
    return sonaplex::test::runProcess ({"soxi", "-V1", "-s", file.getFullPathName()}).output.trim().getLargeIntValue();
}
} // namespace

TEST (LibrarySoundFileTest, EachKindOfFileIsReadByWhatItHoldsOrRefusedWithWhy)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto folder = temp.get();
    using Format = LibrarySoundFile::Format;
    const struct
    {
        const char* name;
        std::function<bool (const juce::File&)> make;
        bool opens;
        Format format;
        const char* why; // for a file refused
        bool isCutShort;
    } cases[] = {
        {"wav.wav", [] (auto& f)
         { return soxOf (f, {}); },
         true,
         Format::wav,
         "",
         false},
        {"aiff.aif", [] (auto& f)
         { return soxOf (f, {}); },
         true,
         Format::aiff,
         "",
         false},
        {"ogg.ogg", [] (auto& f)
         { return soxOf (f, {}); },
         true,
         Format::oggVorbis,
         "",
         false},
        {"upper case.WAV", [] (auto& f)
         { return soxOf (f, {"-t", "wav"}); },
         true,
         Format::wav,
         "",
         false},
        {"aiff named.wav", [] (auto& f)
         { return soxOf (f, {"-t", "aiff"}); },
         true,
         Format::aiff,
         "",
         false},
        {"wav named.aif", [] (auto& f)
         { return soxOf (f, {"-t", "wav"}); },
         true,
         Format::wav,
         "",
         false},
        {"ogg named.wav", [] (auto& f)
         { return soxOf (f, {"-t", "ogg"}); },
         true,
         Format::oggVorbis,
         "",
         false},
        {"wav named.ogg", [] (auto& f)
         { return soxOf (f, {"-t", "wav", "-b", "24"}); },
         true,
         Format::wav,
         "",
         false},
        {"float with bad samples.wav", [] (auto& f)
         {
             const auto nan = std::numeric_limits<float>::quiet_NaN();
             return corpusmaker::test::writeMonoWav (f, {0.25f, nan, 5000.0f, -std::numeric_limits<float>::infinity(), -0.5f}, 44100, 32);
         },
         true,
         Format::wav,
         "",
         false},
        {"wav cut short.wav", [] (auto& f)
         { return soxOf (f, {"-b", "24", "-c", "2"}) && cutShort (f, 1000); },
         false,
         Format::wav,
         "it is cut short, its sound data ending before its header says",
         true},
        {"wav cut into its last frame.wav", [] (auto& f)
         { return soxOf (f, {"-b", "16", "-c", "2"}) && cutShort (f, 1); },
         false,
         Format::wav,
         "it is cut short, its sound data ending before its header says",
         true},
        {"aiff cut short.aif", [] (auto& f)
         { return soxOf (f, {}) && cutShort (f, 5000); },
         false,
         Format::aiff,
         "it is cut short, its sound data ending before its header says",
         true},
        {"ogg cut short.ogg", [] (auto& f)
         { return soxOf (f, {}) && cutShort (f, 3000); },
         false,
         Format::oggVorbis,
         "it is cut short, its Ogg stream ending before its last page",
         true},
        {"emptied.wav", [] (auto& f)
         { return f.replaceWithText ("") || f.create(); },
         false,
         Format::wav,
         "it is empty",
         false},
        {"text.wav", [] (auto& f)
         { return f.replaceWithText ("this is not a sound\n"); },
         false,
         Format::wav,
         "it is not a WAV, AIFF or Ogg Vorbis file",
         false},
        {"header only cut.wav", [] (auto& f)
         { return soxOf (f, {}) && cutShort (f, f.getSize() - 30); },
         false,
         Format::wav,
         "its WAV header cannot be read",
         false},
        {"other extension.aiff", [] (auto& f)
         { return soxOf (f, {"-t", "aiff"}); },
         false,
         Format::wav,
         "only .wav, .aif and .ogg files are read",
         false},
        {"flac named.flac", [] (auto& f)
         { return soxOf (f, {}); },
         false,
         Format::wav,
         "only .wav, .aif and .ogg files are read",
         false},
        {"pipe.wav", [] (auto& f)
         { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; },
         false,
         Format::wav,
         "not a regular file (a FIFO)",
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (c.make (file));
        const auto opened = LibrarySoundFile::open (file);
        EXPECT_EQ (LibrarySoundFile::hasSoundName (c.name), juce::String (c.why) != "only .wav, .aif and .ogg files are read");
        ASSERT_EQ (opened.isOpen(), c.opens) << opened.whyNot;
        EXPECT_EQ (opened.whyNot, juce::String (c.why));
        EXPECT_EQ (opened.isCutShort, c.isCutShort);
        if (!c.opens)
            continue;
        EXPECT_EQ (opened.format, c.format);
        EXPECT_GT (opened.reader->sampleRate, 0.0);
        if (juce::String (c.name).startsWith ("float"))
            continue;
        // The length sox sees, the first channel read to its end.
        const auto frames = opened.reader->lengthInSamples;
        EXPECT_EQ (frames, soxFrames (file));
        juce::AudioBuffer<float> samples (1, static_cast<int> (frames));
        EXPECT_TRUE (opened.reader->read (&samples, 0, static_cast<int> (frames), 0, true, false));
        EXPECT_GT (samples.getMagnitude (0, static_cast<int> (frames)), 0.01f);
    }
}

TEST (LibrarySoundFileTest, SamplesAreTidiedAsTheyAreRead)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();
    float samples[] = {0.25f, nan, 5000.0f, -infinity, -0.5f, -2000.0f, infinity};
    LibrarySoundFile::tidy (samples, std::size (samples));
    const float expected[] = {0.25f, 0.0f, 1000.0f, 0.0f, -0.5f, -1000.0f, 0.0f};
    for (size_t i = 0; i < std::size (samples); ++i)
        EXPECT_EQ (samples[i], expected[i]) << i;
}
