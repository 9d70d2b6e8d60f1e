#include "TestAudio.h"
#include "TestEnvironment.h"

#include <corpusmaker/engine/AudioFileLoader.h>
#include <corpusmaker/engine/BuildMessages.h>
#include <corpusmaker/engine/SoxrResampler.h>
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

using corpusmaker::AudioFileLoader;
using corpusmaker::SoxrResampler;
using corpusmaker::test::querySqlite;

TEST (AudioFileLoaderTest, ConvertingBlockByBlockGivesTheWholeBufferConversionExactly)
{
    sonaplex::test::ScopedTempFolder temp;
    // Several read blocks long, two channels: only the first is read.
    const auto length = 300001;
    const auto left = corpusmaker::test::noise (length, 11, 0.7f);
    const auto right = corpusmaker::test::noise (length, 12, 0.7f);
    const auto file = temp.get().getChildFile ("two channels.wav");
    ASSERT_TRUE (corpusmaker::test::writeWav (file, {left, right}, 96000, 32));

    struct Case
    {
        double rate;
        std::vector<float> expected;
    };
    std::vector<float> at44100, at192000;
    ASSERT_TRUE (SoxrResampler::resample (left.data(), length, 96000, 44100, at44100));
    ASSERT_TRUE (SoxrResampler::resample (left.data(), length, 96000, 192000, at192000));
    const Case cases[] = {{96000, left}, {44100, at44100}, {192000, at192000}};

    for (const auto& c : cases)
    {
        corpusmaker::SampleBuffer loaded;
        ASSERT_EQ (AudioFileLoader::load (file, c.rate, loaded), AudioFileLoader::Outcome::loaded) << c.rate;
        ASSERT_EQ (loaded.size(), static_cast<size_t> (SoxrResampler::outputLength (length, 96000, c.rate))) << c.rate;
        EXPECT_TRUE (std::equal (loaded.begin(), loaded.end(), c.expected.begin())) << c.rate;
    }
}

TEST (AudioFileLoaderTest, OneDecodingForSeveralRatesGivesWhatEachRateGivesAlone)
{
    sonaplex::test::ScopedTempFolder temp;
    using corpusmaker::test::convertWithSox;
    using corpusmaker::test::sonicPiSample;
    const auto wav = temp.get().getChildFile ("choir 48k stereo.wav");
    const auto ogg = temp.get().getChildFile ("drone.ogg");
    const auto broken = temp.get().getChildFile ("broken.wav");
    ASSERT_TRUE (convertWithSox (sonicPiSample ("ambi_choir"), wav, {"-r", "48000"}));
    ASSERT_TRUE (convertWithSox (sonicPiSample ("ambi_drone"), ogg));
    ASSERT_TRUE (broken.replaceWithText ("RIFF but no sound"));

    struct Case
    {
        juce::File file;
        std::vector<double> rates;
    };
    const Case cases[] = {
        {wav, {44100, 48000, 96000, 192000}}, // the file's own rate among converted ones
        {wav, {88200, 44100}},                // only converted rates, in any order
        {ogg, {44100, 48000, 176400}},
        {broken, {44100, 48000}}, // a file that fails, fails every rate alike
    };
    for (const auto& c : cases)
    {
        std::vector<corpusmaker::SampleBuffer> together;
        const auto loads = AudioFileLoader::loadAtRates (c.file, c.rates, together);
        ASSERT_EQ (loads.size(), c.rates.size());
        ASSERT_EQ (together.size(), c.rates.size());
        for (size_t i = 0; i < c.rates.size(); ++i)
        {
            corpusmaker::SampleBuffer alone;
            juce::String reason;
            const auto outcome = AudioFileLoader::load (c.file, c.rates[i], alone, {}, &reason);
            EXPECT_EQ (loads[i].outcome, outcome) << c.file.getFileName() << " at " << c.rates[i];
            EXPECT_EQ (loads[i].reason, reason) << c.file.getFileName() << " at " << c.rates[i];
            EXPECT_TRUE (together[i] == alone) << c.file.getFileName() << " at " << c.rates[i];
            EXPECT_EQ (outcome == AudioFileLoader::Outcome::loaded, c.file != broken);
        }
    }
}

TEST (AudioFileLoaderTest, AFileTooLargeForTheMemoryIsSkippedAndNamedAndOnlyTheLibraryItsFilesFitInIsBuilt)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer's shadow memory alone exceeds the address-space limit this test sets";
#endif
    sonaplex::test::ScopedTempFolder temp;
    const auto root = temp.get().getChildFile ("libraries");
    const auto makeFolder = [&] (const juce::String& name)
    {
        const auto folder = temp.get().getChildFile (name);
        folder.createDirectory();
        return folder;
    };
    const auto fits = makeFolder ("five minutes");
    const auto tooLarge = makeFolder ("two hours and a short one");
    const auto onlyTooLarge = makeFolder ("two hours");
    const auto small = makeFolder ("small");

    // Five minutes at 44.1 kHz (53 MB as floats) analysed at 48 kHz (58 MB): within 115 MB only
    // when the conversion never holds the source and the result at once.
    ASSERT_EQ (corpusmaker::test::runProcess ({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", fits.getChildFile ("five minutes.wav").getFullPathName(), "synth", "300", "pinknoise"}).exitCode, 0);
    for (const auto& folder : {fits, tooLarge, small})
        ASSERT_TRUE (corpusmaker::test::writeMonoWav (folder.getChildFile ("short.wav"), corpusmaker::test::noise (88200, 13), 44100));
    // A legal two-hour recording of silence: 1.4 GB as floats, read from a sparse file.
    for (const auto& folder : {tooLarge, onlyTooLarge})
        ASSERT_TRUE (corpusmaker::test::writeWavHeader (folder.getChildFile ("two hours.wav"), 1, 44100, 16, juce::int64 (2) * 3600 * 44100 * 2));

    const auto build = [&] (const juce::File& media, const juce::String& name)
    {
        return corpusmaker::test::runCorpusBuild ({"--folder", media.getFullPathName(), "--name", name, "--rates", "48000", "--root", root.getFullPathName(), "--seed", "3"},
                                                  {"prlimit", "--as=" + juce::String (115 << 20)});
    };
    const auto filesIn = [&] (const juce::String& name)
    {
        return querySqlite (root.getChildFile (name + "/Clustering/48000/Clustered_48000_256.db"),
                            "select group_concat(filename || ':' || blocks) from (select h.filename, count(a.ID) as blocks from hashcodeTOfilename h "
                            "left join AllTablesSC a on a.name = h.hashcodeInt where h.hashcodeInt != 1111111 group by h.filename order by h.filename);");
    };

    ASSERT_EQ (build (small, "Kept").exitCode, 0);
    const auto kept = filesIn ("Kept");
    ASSERT_EQ (kept, "short.wav:188"); // (96000 - 48000) / 256 rounded up

    const juce::String skipped ("Warning! File: two hours.wav skipped: not enough memory to analyse it");
    struct Case
    {
        const char* what;
        juce::File media;
        juce::String name;
        int exitCode;
        juce::String message; // the report's message after "Done!" or instead of it
        juce::String library; // files and their blocks in the library of that name afterwards
    };
    const Case cases[] = {
        {"long file converted block by block", fits, "Fits", 0, {}, "five minutes.wav:56063,short.wav:188"},
        {"one file too large", tooLarge, "Partly", 0, juce::String (corpusmaker::BuildMessages::done) + "\n1 of your samples is too large for the memory available and was left out: two hours.wav.\n\n", "short.wav:188"},
        {"nothing fits: the old library stays", onlyTooLarge, "Kept", 1, "1 of your samples is too large for the memory available and was left out: two hours.wav.\n\nNone of your samples are usable, this Library is not going to work", kept},
    };
    for (const auto& c : cases)
    {
        const auto result = build (c.media, c.name);
        EXPECT_EQ (result.exitCode, c.exitCode) << c.what << result.output;
        EXPECT_EQ (result.output.contains (skipped), c.media != fits) << c.what << result.output;
        EXPECT_TRUE (result.output.contains (c.message)) << c.what << result.output;
        EXPECT_EQ (filesIn (c.name), c.library) << c.what;
    }
}
