/*
 * Gives effects and a sampler blocks and channel counts other than those they were prepared for,
 * and checks that each output sample is finite and that surplus channels come out as expected. The
 * effects are built by factory functions listed in a table and share one test; each object goes
 * through all block sizes in turn, so the state left by a block of 1 sample is carried on into one
 * of 8192. The sampler test writes its own wave file, loads it and polls until the data has been
 * read.
 */
#include <vantric/Compressor.h>
#include <vantric/Limiter.h>
#include <vantric/Sampler.h>
#include <vantric/TransientShaper2.h>

#include "TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <WaitLimit.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>

namespace
{

// Both tests prepare for 64, so the list has sizes below, at and far above the prepared one.
constexpr int blockSizes[] = {1, 7, 64, 4096, 8192};
constexpr int channelCounts[] = {1, 2, 8};

struct EffectCase
{
    const char* name;
    std::function<std::unique_ptr<vantric::VantricAudioEffect>()> make;
    // Channels from this index on must come out equal to the input. For the transient shaper it is
    // 8, the largest count tried, so that check does not apply to it.
    int channelsHandled;
};

// Turns on knee, partial mix, auto gain and limiter together, so that one block runs through all
// of them.
std::unique_ptr<vantric::VantricAudioEffect> makeBusyCompressor()
{
    auto compressor = std::make_unique<vantric::Compressor>();
    compressor->setParameter (0, -24.0f);
    compressor->setParameter (1, 6.0f);
    compressor->setParameter (4, 6.5f);
    compressor->setParameter (6, 70.0f);
    compressor->setParameter ("AUTO_GAIN", true);
    compressor->setParameter ("LIMITER", true);
    return compressor;
}

std::unique_ptr<vantric::VantricAudioEffect> makeLimiter()
{
    auto limiter = std::make_unique<vantric::Limiter>();
    limiter->setThreshold (-6.0f);
    limiter->setAttack (0.00001f);
    limiter->setRelease (0.0001f);
    return limiter;
}

std::unique_ptr<vantric::VantricAudioEffect> makeShaper()
{
    auto shaper = std::make_unique<vantric::TransientShaper2> (44100.0f);
    shaper->setParameter (0, 100.0f);
    shaper->setParameter (1, -100.0f);
    return shaper;
}

// Prepared for a small block on purpose: larger host blocks must still be handled.
TEST (EffectBlockSizesTest, EveryEffectTakesEveryBlockAndChannelCount)
{
    const EffectCase effects[] = {
        {"compressor", makeBusyCompressor, vantric::Compressor::numChannels},
        {"limiter", makeLimiter, vantric::Limiter::numChannels},
        {"transient shaper", makeShaper, 8},
    };

    const unsigned seed = 4242;
    std::mt19937 generator (seed);
    // Goes beyond full scale, as a host's signal may, so that the effects have to work on peaks up
    // to 1.5.
    std::uniform_real_distribution<float> distribution (-1.5f, 1.5f);

    for (const auto& effectCase : effects)
        for (int channels : channelCounts)
        {
            // A new effect for each channel count but not for each block size: envelopes and
            // glides run on from block to block.
            auto effect = effectCase.make();
            effect->prepare (48000.0, 64);

            for (int blockSize : blockSizes)
            {
                juce::AudioBuffer<float> dry (channels, blockSize);
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        dry.setSample (c, i, distribution (generator));

                // The copy has its own samples, so dry keeps the input for the comparison below.
                auto wet = dry;
                effect->process (wet);

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const float y = wet.getSample (c, i);
                        ASSERT_TRUE (std::isfinite (y)) << effectCase.name << " block " << blockSize << " seed " << seed;
                        if (c >= effectCase.channelsHandled)
                        {
                            ASSERT_EQ (y, dry.getSample (c, i)) << effectCase.name << " channel " << c;
                        }
                    }
            }
        }
}

TEST (EffectBlockSizesTest, SamplerTakesEveryBlockAndChannelCount)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto file = temp.get().getChildFile ("tone.wav");
    {
        juce::AudioBuffer<float> tone (2, 96000);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < tone.getNumSamples(); ++i)
                tone.setSample (c, i, 0.5f * std::sin (0.01f * static_cast<float> (i * (c + 1))));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        // The writer owns the stream once it has been created. Released only after the check
        // above, the stream is still deleted here if no writer came back. The writer itself goes
        // at the end of this scope, which completes the file before the sampler opens it.
        stream.release();
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }

    // Rates below, at and above normal speed. At 50 the five blocks, 12360 samples together, ask
    // for far more than the 96000 samples of the tone, so its end is reached as well.
    for (float rate : {0.3f, 1.0f, 3.7f, 50.0f})
        for (int channels : channelCounts)
        {
            vantric::Sampler sampler;
            sampler.prepareToPlay (64, 48000.0);
            sampler.setStartFraction (0.0f);
            sampler.setEndFraction (1.0f);
            ASSERT_EQ (sampler.loadFile (file.getFullPathName(), false), 0);
            sampler.restart (0);

            for (int blockSize : blockSizes)
            {
                // Filled with 9, which the range check below rejects, so a sample the sampler
                // leaves unwritten fails the test.
                std::vector<std::vector<float>> outputs (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (blockSize), 9.0f));
                std::vector<float*> pointers;
                for (auto& channel : outputs)
                    pointers.push_back (channel.data());

                // The rate is given for each sample, so the array must be as long as the block.
                std::vector<float> rates (static_cast<size_t> (blockSize), rate);
                float* rateChannels[1] = {rates.data()};
                float** rateSource = rateChannels;

                // The read-ahead thread fills the player meanwhile: waited for, up to the limit.
                bool rendered = false;
                const auto end = juce::Time::getMillisecondCounterHiRes() + sonaplex::test::waitLimitMs;
                while (!rendered && juce::Time::getMillisecondCounterHiRes() < end)
                {
                    // Each try renders into the same buffers, and only the output of the try that
                    // no longer waits for data is checked.
                    sampler.getNextAudioBlock (pointers.data(), 0, 0, blockSize, channels, &rateSource);
                    rendered = !sampler.isWaitingForData();
                    if (!rendered)
                        juce::Thread::sleep (1);
                }
                ASSERT_TRUE (rendered) << "rate " << rate << " block " << blockSize;

                for (int c = 0; c < channels; ++c)
                    for (float y : outputs[static_cast<size_t> (c)])
                    {
                        // The tone peaks at 0.5; the small margin allows for rounding in the
                        // 24-bit file and in the playback.
                        ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= 0.5001f) << "rate " << rate << " block " << blockSize << " channel " << c;
                        if (c >= 2)
                        {
                            // The file has two channels, so any further output must be silence,
                            // written over the 9 it was filled with.
                            ASSERT_EQ (y, 0.0f);
                        }
                    }
            }
        }
}

} // namespace
