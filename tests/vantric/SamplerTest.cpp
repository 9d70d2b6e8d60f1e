/*
 * Plays WAV files of known noise through a sampler and compares what comes out with what was
 * written. The fixture writes a mono and a stereo file for each test, and Player wraps the sampler
 * so that a test can load, start and render in a few lines. Files are read on a background thread,
 * so rendering repeats a block until the sampler no longer reports that it is waiting. The tests
 * cover the played range, the rate, restarting, the number of outputs, failed loads, switching and
 * unloading files, and resampling.
 */
#include <vantric/Sampler.h>

#include "TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <WaitLimit.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

constexpr double hostRate = 48000.0;

// Writes a 32-bit float WAV of seeded noise, so the file's samples can be compared exactly.
std::vector<std::vector<float>> writeNoiseWav (const juce::File& file, int channels, int length, double rate, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-0.9f, 0.9f);
    std::vector<std::vector<float>> data (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (length)));
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
        {
            const float x = distribution (generator);
            data[static_cast<size_t> (c)][static_cast<size_t> (i)] = x;
            buffer.setSample (c, i, x);
        }

    // A JUCE file output stream opens an existing file at its end, so an old file has to go first
    // or the new data would be appended to it.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, static_cast<unsigned> (channels), 32, {}, 0));
    EXPECT_NE (writer, nullptr);
    // Once created, the writer owns the stream and deletes it. Releasing the pointer here prevents
    // a second delete. The file is completed when the writer is destroyed on return.
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, length);
    return data;
}

// Drives the player like an audio callback: blocks that had to wait for the read-ahead are retried
// (they change nothing), so the collected output is what an uninterrupted host would hear.
struct Player
{
    vantric::Sampler sampler;
    std::vector<std::vector<float>> out;
    // Read at the start of render and used for all its samples, so a change takes effect with the
    // next render.
    float rate = 1.0f;

    // Returns false if a block is still waiting at its time limit. The output is emptied first, so
    // it holds this call's samples alone, while the sampler's position carries on from the
    // previous call.
    bool render (int blockSize, int channels, int numBlocks)
    {
        out.assign (static_cast<size_t> (channels), {});
        std::vector<std::vector<float>> block (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (blockSize)));
        std::vector<float*> pointers;
        for (auto& b : block)
            pointers.push_back (b.data());

        // The rate is passed as a signal with one value per sample, and the sampler takes the
        // address of the channel list, hence the extra level of pointers.
        std::vector<float> rateValues (static_cast<size_t> (blockSize), rate);
        float* rateChannels[1] = {rateValues.data()};
        float** rateSource = rateChannels;

        for (int n = 0; n < numBlocks; ++n)
        {
            // The read-ahead thread fills the player meanwhile: waited for, up to the limit.
            const auto end = juce::Time::getMillisecondCounterHiRes() + sonaplex::test::waitLimitMs;
            // The time limit is set anew for each block and checked after an attempt, so a block
            // is tried at least once.
            for (;;)
            {
                sampler.getNextAudioBlock (pointers.data(), 0, 0, blockSize, channels, &rateSource);
                if (!sampler.isWaitingForData())
                    break;
                if (juce::Time::getMillisecondCounterHiRes() > end)
                    return false;
                juce::Thread::sleep (1);
            }

            // Reached once the block is complete, so unfinished attempts never enter the output.
            for (size_t c = 0; c < block.size(); ++c)
                out[c].insert (out[c].end(), block[c].begin(), block[c].end());
        }
        return true;
    }

    // Asks for the file and starts playback; the waiting is left to render. A result of 0 from
    // loadFile means that the request was taken, not that the file can be read. The function
    // returns void because ASSERT_EQ requires it.
    void play (const juce::File& file, float start, float end)
    {
        sampler.prepareToPlay (256, hostRate);
        sampler.setStartFraction (start);
        sampler.setEndFraction (end);
        ASSERT_EQ (sampler.loadFile (file.getFullPathName(), false), 0);
        sampler.restart (0);
    }
};

// Members are initialised in the order they are declared, so the folder must come first, then the
// paths, then the noise written to them. The folder is also destroyed last.
class SamplerTest : public testing::Test
{
protected:
    sonaplex::test::ScopedTempFolder temp;
    juce::File monoFile = temp.get().getChildFile ("mono.wav");
    juce::File stereoFile = temp.get().getChildFile ("stereo.wav");
    static constexpr int length = 48000;
    // Different seeds give the two files different noise, so playing the wrong file would be
    // noticed.
    std::vector<std::vector<float>> mono = writeNoiseWav (monoFile, 1, length, hostRate, 21);
    std::vector<std::vector<float>> stereo = writeNoiseWav (stereoFile, 2, length, hostRate, 22);
};

TEST_F (SamplerTest, NewPlayerIsSilentAndWithoutAFileRendersNothing)
{
    vantric::Sampler sampler;
    EXPECT_EQ (sampler.getReadAheadThread().getThreadName(), "Background m_thread");
    EXPECT_EQ (sampler.getLoadState(), vantric::Sampler::LoadState::empty);

    // The marker 7 tells written silence apart from an untouched buffer. The first call overwrites
    // it with zeros; after restart, with no file loaded, the second call leaves it in place.
    std::vector<float> left (64, 7.0f), right (64, 7.0f);
    float* outputs[2] = {left.data(), right.data()};
    sampler.getNextAudioBlock (outputs, 0, 0, 64, 2, nullptr);
    EXPECT_EQ (left, std::vector<float> (64, 0.0f));

    sampler.setStartFraction (0.0f);
    sampler.setEndFraction (1.0f);
    sampler.restart (0);
    std::fill (left.begin(), left.end(), 7.0f);
    sampler.getNextAudioBlock (outputs, 0, 0, 64, 2, nullptr);
    EXPECT_EQ (left, std::vector<float> (64, 7.0f));
}

// Takes the files from the fixture and adds the block size as a parameter.
class SamplerBlockSizeTest : public SamplerTest, public testing::WithParamInterface<int>
{
};

TEST_P (SamplerBlockSizeTest, QuarterToThreeQuartersPlaysTheMiddleHalf)
{
    const int blockSize = GetParam();
    Player player;
    player.play (monoFile, 0.25f, 0.75f);
    // Enough blocks for the 24000 samples of the range plus at least 4096 of silence. At 256 this
    // is 109 + 2 = 111 blocks, or 28416 samples.
    const int blocks = (length / 2 + 4096) / blockSize + 2;
    ASSERT_TRUE (player.render (blockSize, 2, blocks));

    const auto& left = player.out[0];
    const auto& right = player.out[1];
    const auto& file = mono[0];

    // The first output sample is the interpolator's starting zero; the end may round by a sample.
    for (int j = 1; j < length / 2 - 2; ++j)
    {
        // A quarter of 48000 is 12000, so output sample 1 must equal file sample 12001. The mono
        // file appears on both outputs.
        ASSERT_EQ (left[static_cast<size_t> (j)], file[static_cast<size_t> (length / 4 + j)]) << "sample " << j;
        ASSERT_EQ (right[static_cast<size_t> (j)], left[static_cast<size_t> (j)]) << "sample " << j;
    }

    for (size_t j = length / 2 + 2; j < left.size(); ++j)
        ASSERT_EQ (left[j], 0.0f) << "sample " << j;

    // Rendering ran past the range, so the progress must have reached the full span.
    EXPECT_GE (player.sampler.getProgress(), player.sampler.getSpan());
}

// 256 is the size the sampler is prepared with; the others are far smaller or larger than that.
INSTANTIATE_TEST_SUITE_P (Blocks, SamplerBlockSizeTest, testing::Values (256, 7, 1, 4096, 8192));

TEST_F (SamplerTest, StereoFilePlaysEachChannelOnItsOutput)
{
    Player player;
    player.play (stereoFile, 0.0f, 0.1f);
    ASSERT_TRUE (player.render (256, 2, 30));

    // A tenth of the file is 4800 samples, and 30 blocks render 7680. The two channels hold
    // different noise, so swapped or mixed outputs would fail.
    for (int j = 1; j < length / 10 - 2; ++j)
    {
        ASSERT_EQ (player.out[0][static_cast<size_t> (j)], stereo[0][static_cast<size_t> (j)]) << j;
        ASSERT_EQ (player.out[1][static_cast<size_t> (j)], stereo[1][static_cast<size_t> (j)]) << j;
    }
}

TEST_F (SamplerTest, ReversedFractionsPlayForwardForTheSpan)
{
    Player player;
    // The span is the distance between the fractions, 24000 samples, and playback starts at 36000.
    // The file therefore ends after 12000 samples, halfway through the span.
    player.play (monoFile, 0.75f, 0.25f);
    ASSERT_TRUE (player.render (256, 1, (length / 2) / 256 + 10));

    const auto& out = player.out[0];
    for (int j = 1; j < length / 4 - 1; ++j)
        ASSERT_EQ (out[static_cast<size_t> (j)], mono[0][static_cast<size_t> (3 * length / 4 + j)]) << j;

    // Past the file's end the span runs on in silence.
    for (size_t j = length / 4 + 1; j < out.size(); ++j)
        ASSERT_EQ (out[j], 0.0f) << j;
    EXPECT_GE (player.sampler.getProgress(), player.sampler.getSpan());
}

TEST_F (SamplerTest, DoubleRateSkipsEverySecondSample)
{
    Player player;
    player.rate = 2.0f;
    player.play (monoFile, 0.25f, 0.75f);
    // At rate 2 the 24000 source samples last 12000 outputs. The 56 blocks give 14336, which
    // leaves room to check the silence after them.
    ASSERT_TRUE (player.render (256, 2, (length / 4) / 256 + 10));

    // The last block's valid count is measured in source samples, so away from rate 1 the end moves by up to a block.
    for (int j = 1; j < length / 4 - 256; ++j)
        ASSERT_EQ (player.out[0][static_cast<size_t> (j)], mono[0][static_cast<size_t> (length / 4 + 2 * j)]) << j;
    for (size_t j = length / 4 + 256; j < player.out[0].size(); ++j)
        ASSERT_EQ (player.out[0][j], 0.0f) << j;
}

TEST_F (SamplerTest, HalfRateInterpolatesOneSampleBehind)
{
    Player player;
    player.rate = 0.5f;
    player.play (monoFile, 0.25f, 0.75f);
    ASSERT_TRUE (player.render (256, 2, length / 256 + 10));

    // Below rate 1 the output at read position p is the file at p - 1, linearly interpolated.
    const auto& file = mono[0];
    const size_t start = length / 4;
    for (size_t j = 4; j < length - 512; ++j)
    {
        // Two outputs share one source step. With start at 12000, output 10 is file sample 12004,
        // and output 11 is the mean of 12004 and 12005.
        const size_t k = j / 2;
        const float expected = j % 2 == 0 ? file[start + k - 1] : 0.5f * file[start + k - 1] + 0.5f * file[start + k];
        ASSERT_NEAR (player.out[0][j], expected, 1.0e-6f) << j;
    }

    const float total = static_cast<float> (player.out[0].size());
    size_t lastSound = 0;
    for (size_t j = 0; j < player.out[0].size(); ++j)
        if (player.out[0][j] != 0.0f)
            lastSound = j;
    // 24000 source samples at half rate last 48000 outputs, so the sound should end there, give or
    // take 512.
    EXPECT_NEAR (static_cast<float> (lastSound), static_cast<float> (length), 512.0f) << total;
}

TEST_F (SamplerTest, RatesAreClampedBetweenATenthAndFour)
{
    struct Case
    {
        float requested, equivalent;
    };

    // Each pair must sound the same. Too small a rate is raised to 0.1, too large a one is cut to
    // 4, a negative one counts by its magnitude, and NaN plays as rate 1.
    for (const Case c : {Case{0.05f, 0.1f}, Case{-2.0f, 2.0f}, Case{100.0f, 4.0f}, Case{NAN, 1.0f}})
    {
        std::vector<float> results[2];
        for (int k = 0; k < 2; ++k)
        {
            // A new player per run makes both start from the same state, so exact equality can be
            // asked for. Even at rate 4 the 5120 outputs use about 20480 source samples, well
            // inside the file.
            Player player;
            player.rate = k == 0 ? c.requested : c.equivalent;
            player.play (monoFile, 0.0f, 1.0f);
            ASSERT_TRUE (player.render (128, 1, 40));
            results[k] = player.out[0];
        }
        EXPECT_EQ (results[0], results[1]) << "rate " << c.requested;
    }
}

TEST_F (SamplerTest, RestartOneSilencesTheNextBlock)
{
    Player player;
    player.play (monoFile, 0.0f, 1.0f);
    ASSERT_TRUE (player.render (256, 2, 4));
    // Confirms that there was sound to stop; otherwise the silence below would prove nothing.
    EXPECT_GT (std::abs (player.out[0][300]), 0.0f);

    player.sampler.restart (1);
    ASSERT_TRUE (player.render (256, 2, 2));
    for (float x : player.out[0])
        ASSERT_EQ (x, 0.0f);

    // Sample 5 of the output is sample 5 of the file again, so playback begins anew and does not
    // resume where it stopped.
    player.sampler.restart (0);
    ASSERT_TRUE (player.render (256, 2, 2));
    EXPECT_EQ (player.out[0][5], mono[0][5]);
}

TEST_F (SamplerTest, OnlyTheOutputsThatExistAreWritten)
{
    Player player;
    player.play (stereoFile, 0.0f, 1.0f);
    ASSERT_TRUE (player.render (64, 1, 3));
    EXPECT_EQ (player.out.size(), 1u);
    EXPECT_EQ (player.out[0][10], stereo[0][10]);

    // Playback goes on from the previous render without a restart. The file has two channels, so
    // outputs 2 to 7 stay at zero.
    ASSERT_TRUE (player.render (64, 8, 3));
    for (size_t c = 2; c < 8; ++c)
        for (float x : player.out[c])
            ASSERT_EQ (x, 0.0f);
}

TEST_F (SamplerTest, RandomRateOffsetStaysWithinTheVariation)
{
    Player player;
    player.play (monoFile, 0.0f, 1.0f);
    player.sampler.setRateVariation (0.5f);
    ASSERT_TRUE (player.render (64, 2, 1));

    // The starting values lie outside the allowed range, so the first offset replaces both.
    float lowest = 1.0f, highest = -1.0f;
    for (int i = 0; i < 2000; ++i)
    {
        player.sampler.restart (0);
        const float offset = player.sampler.getRandomRateOffset();
        ASSERT_GE (offset, -0.5f);
        ASSERT_LE (offset, 0.5f);
        lowest = std::min (lowest, offset);
        highest = std::max (highest, offset);
    }
    // If the offsets are spread evenly, a tenth of them fall below -0.4 and a tenth above 0.4, so
    // 2000 draws practically cannot miss either end.
    EXPECT_LT (lowest, -0.4f);
    EXPECT_GT (highest, 0.4f);
}

TEST_F (SamplerTest, UnreadableFileKeepsThePreviousPreview)
{
    const auto text = temp.get().getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("not audio at all"));
    // A FIFO named like a sound: opening it would wait for a writer that never comes.
    const auto fifo = temp.get().getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    Player player;
    player.play (monoFile, 0.0f, 1.0f);
    ASSERT_TRUE (player.render (256, 1, 2));

    // Covers a file that is not audio, a relative path, a missing file and a pipe. All four
    // requests are accepted with 0.
    for (const auto& path : {text.getFullPathName(), juce::String ("relative/file.wav"), temp.get().getChildFile ("missing.wav").getFullPathName(), fifo.getFullPathName()})
    {
        ASSERT_EQ (player.sampler.loadFile (path, false), 0) << path;
        player.sampler.restart (0);
        ASSERT_TRUE (player.render (256, 1, 2)) << path;
        // The failure appears in the load state, checked after rendering, while the earlier file
        // still plays from its start.
        EXPECT_EQ (player.sampler.getLoadState(), vantric::Sampler::LoadState::failed) << path;
        EXPECT_EQ (player.out[0][100], mono[0][100]) << path;
    }

    // Unlike the paths above, a default-constructed one is turned down at once with 1.
    EXPECT_EQ (player.sampler.loadFile ({}, false), 1);
}

TEST_F (SamplerTest, SwitchingFilesPlaysTheNewOneFromItsStart)
{
    Player player;
    player.play (monoFile, 0.0f, 1.0f);
    ASSERT_TRUE (player.render (256, 2, 3));

    ASSERT_EQ (player.sampler.loadFile (stereoFile.getFullPathName(), false), 0);
    player.sampler.prepareToPlay (256, hostRate);
    player.sampler.restart (0);
    ASSERT_TRUE (player.render (256, 2, 3));
    EXPECT_EQ (player.sampler.getLoadState(), vantric::Sampler::LoadState::loaded);
    // The second channel is compared, since the new file's noise there matches nothing in the mono
    // file.
    for (size_t j = 1; j < 700; ++j)
        ASSERT_EQ (player.out[1][j], stereo[1][j]) << j;
}

TEST_F (SamplerTest, UnloadDropsTheFileAndAnyPendingRequest)
{
    Player player;
    player.play (monoFile, 0.0f, 1.0f);
    ASSERT_TRUE (player.render (256, 1, 2));

    ASSERT_EQ (player.sampler.loadFile (stereoFile.getFullPathName(), false), 0);
    // The new file is requested and then dropped without rendering in between, so the request may
    // still be pending when unloadFile is called.
    player.sampler.restart (1);
    player.sampler.unloadFile();
    // Gives a late load time to finish, so that it would show up in the state below.
    juce::Thread::sleep (50);
    EXPECT_EQ (player.sampler.getLoadState(), vantric::Sampler::LoadState::empty);

    player.sampler.restart (0);
    std::vector<float> block (256, 3.0f);
    float* outputs[1] = {block.data()};
    player.sampler.getNextAudioBlock (outputs, 0, 0, 256, 1, nullptr);
    // As with a new player, no file means that the buffer is left alone after restart.
    EXPECT_EQ (block, std::vector<float> (256, 3.0f));
}

TEST_F (SamplerTest, FileAtAnotherRateIsResampledToTheHost)
{
    const auto slow = temp.get().getChildFile ("slow.wav");
    writeNoiseWav (slow, 1, 24000, 24000.0, 5);

    // A one-second file at 24 kHz lasts one second at 48 kHz.
    Player player;
    player.play (slow, 0.0f, 1.0f);
    ASSERT_TRUE (player.render (256, 1, 48000 / 256 + 20));

    size_t lastSound = 0;
    for (size_t j = 0; j < player.out[0].size(); ++j)
        if (player.out[0][j] != 0.0f)
            lastSound = j;
    // Played sample for sample, the 24000 samples would end at about 24000. Resampling to the host
    // rate doubles that to 48000.
    EXPECT_NEAR (static_cast<double> (lastSound), 48000.0, 300.0);
}

} // namespace
