#include <Source/PluginProcessor.h>
#include <Source/SonaplexProSubProcessor.h>

#include "ProcessorTestSupport.h"

#include <AudioTestLibraries.h>
#include <platform/ProductFolders.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int hop = SonaplexProSubProcessor::hopSize;

struct Heard
{
    double rms = 0.0;
    int audibleSamples = 0;
};

// Silent input through the processor for a while (the read-ahead thread gets time to fill); what came out.
Heard listen (Vesk_templateAudioProcessor& processor, int blocks)
{
    juce::AudioBuffer<float> block (2, hop);
    juce::MidiBuffer midi;
    double sum = 0.0;
    Heard heard;

    for (int b = 0; b < blocks; ++b)
    {
        block.clear();
        processor.processBlock (block, midi);

        for (int i = 0; i < hop; ++i)
        {
            const auto left = block.getSample (0, i);
            EXPECT_EQ (left, block.getSample (1, i));
            sum += (double) left * left;
            heard.audibleSamples += std::abs (left) > 1.0e-4f ? 1 : 0;
        }

        juce::Thread::sleep (1);
    }

    heard.rms = std::sqrt (sum / (double) (blocks * hop));
    return heard;
}
} // namespace

TEST (SubProcessorCommands, PreviewCommandsFromTheEditorPlayStopAndCutTheFileOnTheAudioThread)
{
    // A steady tone of two seconds, so that what is heard is easy to measure.
    const auto file = sonaplex::platform::getLibrariesFolder().getSiblingFile ("preview tone.wav");
    file.getParentDirectory().createDirectory();
    ASSERT_EQ (sonaplex::audio::test::runProcess ({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", file.getFullPathName(), "synth", "2", "sine", "330", "vol", "0.5"}).exitCode, 0);
    const auto toneRms = 0.5 / std::sqrt (2.0);
    const int fileBlocks = 2 * 44100 / hop;

    Vesk_templateAudioProcessor processor;
    sonaplex::test::prepareWith (processor, 44100.0, hop, {{0, 0.5f}, {1, 1.0f}});
    auto& router = processor.getRouter();

    // Nothing before the command: no library, silent input.
    EXPECT_EQ (listen (processor, 20).audibleSamples, 0);

    // The editor's message is a job for the audio thread; the sampler loads and plays the file.
    router.sendMessage ({8016, file.getFullPathName()});
    const auto played = listen (processor, fileBlocks + 40);
    EXPECT_NEAR (played.rms * std::sqrt ((double) (fileBlocks + 40) / fileBlocks), toneRms, 0.1 * toneRms);
    EXPECT_NEAR (played.audibleSamples, 2 * 44100, 0.1 * 2 * 44100);
    // It plays once: afterwards the preview is silent.
    EXPECT_EQ (listen (processor, 20).audibleSamples, 0);

    // Start and end cut the middle half; a new preview plays only that.
    router.sendMessage ({8018, 0.25});
    router.sendMessage ({8019, 0.75});
    router.sendMessage ({8016, file.getFullPathName()});
    const auto half = listen (processor, fileBlocks + 40);
    EXPECT_NEAR (half.audibleSamples, 44100, 0.1 * 44100);

    // Stop silences a playing preview within a hop or two.
    router.sendMessage ({8018, 0.0});
    router.sendMessage ({8019, 1.0});
    router.sendMessage ({8016, file.getFullPathName()});
    EXPECT_GT (listen (processor, 40).audibleSamples, 0);
    router.sendMessage ({8017, {}});
    listen (processor, 2);
    EXPECT_EQ (listen (processor, 40).audibleSamples, 0);
}
