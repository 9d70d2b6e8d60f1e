#include <Source/PluginProcessor.h>
#include <Source/SonaplexProSubProcessor.h>

#include "ProcessorTestSupport.h"

#include <AudioTestLibraries.h>
#include <platform/ProductFolders.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr int hop = SonaplexProSubProcessor::hopSize;

struct Heard
{
    double rms = 0.0;
    int audibleSamples = 0;
    int blocks = 0;
};

// Silent input through the processor, a block at a time, until done (heard so far) holds or a
// minute passes; the read-ahead thread gets a moment after each block. What came out.
Heard listenUntil (Vesk_templateAudioProcessor& processor, const std::function<bool (const Heard&)>& done)
{
    juce::AudioBuffer<float> block (2, hop);
    juce::MidiBuffer midi;
    double sum = 0.0;
    Heard heard;
    const auto end = juce::Time::getMillisecondCounterHiRes() + 60000.0;

    while (!done (heard) && juce::Time::getMillisecondCounterHiRes() < end)
    {
        block.clear();
        processor.processBlock (block, midi);
        ++heard.blocks;

        for (int i = 0; i < hop; ++i)
        {
            const auto left = block.getSample (0, i);
            EXPECT_EQ (left, block.getSample (1, i));
            sum += (double) left * left;
            heard.audibleSamples += std::abs (left) > 1.0e-4f ? 1 : 0;
        }

        heard.rms = std::sqrt (sum / (double) (heard.blocks * hop));
        juce::Thread::sleep (1);
    }

    return heard;
}

// A fixed number of blocks.
Heard listen (Vesk_templateAudioProcessor& processor, int blocks)
{
    return listenUntil (processor, [blocks] (const Heard& heard)
                        { return heard.blocks >= blocks; });
}

// Until the preview has sounded and its player has come to the end of the span, however long
// the file took to open or the read-ahead to keep up (blocks that wait for data stay silent and
// use none of the span), and two blocks more, so that the last hop has left through the
// engine's one hop of latency.
Heard listenToTheEnd (Vesk_templateAudioProcessor& processor)
{
    const auto& player = sonaplex::test::engineOf (processor).getPreviewPlayer();
    int blocksAfterTheEnd = 0;
    return listenUntil (processor, [&] (const Heard& heard)
                        {
                            if (heard.audibleSamples > 0 && player.getProgress() >= player.getSpan())
                                ++blocksAfterTheEnd;
                            return blocksAfterTheEnd > 2; });
}
} // namespace

TEST (SubProcessorCommands, PreviewCommandsFromTheEditorPlayStopAndCutTheFileOnTheAudioThread)
{
    // A steady tone of two seconds, so that what is heard is easy to measure.
    const auto file = sonaplex::platform::getLibrariesFolder().getSiblingFile ("preview tone.wav");
    file.getParentDirectory().createDirectory();
    ASSERT_EQ (sonaplex::audio::test::runProcess ({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", file.getFullPathName(), "synth", "2", "sine", "330", "vol", "0.5"}).exitCode, 0);
    const auto toneRms = 0.5 / std::sqrt (2.0);

    Vesk_templateAudioProcessor processor;
    sonaplex::test::prepareWith (processor, 44100.0, hop, {{0, 0.5f}, {1, 1.0f}});
    auto& router = processor.getRouter();

    // Nothing before the command: no library, silent input.
    EXPECT_EQ (listen (processor, 20).audibleSamples, 0);

    // The editor's message is a job for the audio thread; the sampler loads and plays the file.
    router.sendMessage ({8016, file.getFullPathName()});
    const auto played = listenToTheEnd (processor);
    EXPECT_NEAR (std::sqrt (played.rms * played.rms * played.blocks * hop / played.audibleSamples), toneRms, 0.1 * toneRms);
    EXPECT_NEAR (played.audibleSamples, 2 * 44100, 0.1 * 2 * 44100);
    // It plays once: afterwards the preview is silent.
    EXPECT_EQ (listen (processor, 20).audibleSamples, 0);

    // Start and end cut the middle half; a new preview plays only that.
    router.sendMessage ({8018, 0.25});
    router.sendMessage ({8019, 0.75});
    router.sendMessage ({8016, file.getFullPathName()});
    const auto half = listenToTheEnd (processor);
    EXPECT_NEAR (half.audibleSamples, 44100, 0.1 * 44100);
    EXPECT_EQ (listen (processor, 20).audibleSamples, 0);

    // Stop silences a playing preview within a hop or two.
    router.sendMessage ({8018, 0.0});
    router.sendMessage ({8019, 1.0});
    router.sendMessage ({8016, file.getFullPathName()});
    EXPECT_GT (listenUntil (processor, [] (const Heard& heard)
                            { return heard.audibleSamples > 0; })
                   .audibleSamples,
               0);
    router.sendMessage ({8017, {}});
    listen (processor, 2);
    EXPECT_EQ (listen (processor, 40).audibleSamples, 0);
}
