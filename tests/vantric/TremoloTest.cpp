/*
 * Checks a tremolo whose gain follows a wavetable LFO, by feeding it sines or a constant 1 and
 * reading the gain off the output. Signals are cut into blocks whose lengths either divide into
 * groups of four or do not, so that both processing paths run. The LFO phase has to run on from
 * one block to the next, which is why a signal's blocks go through the same tremolo in order.
 */
#include "FurtherEffectSignals.h"

#include <gtest/gtest.h>
#include <vantric/Tremolo.h>

#include <algorithm>
#include <cmath>

using vantric::Tremolo;
using vantric::WavetableLfo;
using namespace sonaplex::test;

namespace
{
// Processes a buffer in blocks of a given length (the last one shorter).
void processInBlocks (Tremolo& tremolo, juce::AudioBuffer<float>& buffer, int blockLength)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockLength)
    {
        const int length = std::min (blockLength, buffer.getNumSamples() - start);
        // This buffer refers to the caller's samples from start onwards and copies nothing, so the
        // tremolo's changes land directly in the whole buffer. With 4800 samples and a length of
        // 512, nine full blocks are followed by one of 192.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        tremolo.process (block);
    }
}
} // namespace

TEST (TremoloTest, DepthZeroLeavesTheSignalUnchangedInBothPaths)
{
    // 512 divides into groups of four, while a block of 3 can't fill even one.
    for (const int blockLength : {512, 3})
    {
        Tremolo tremolo;
        tremolo.prepare (48000.0, 512);
        tremolo.setParameter (1, 0.0f);
        auto buffer = makeSine (2, 4800, 440.0, 48000.0);
        const auto input = buffer;
        processInBlocks (tremolo, buffer, blockLength);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4800; ++i)
                ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << blockLength;
    }
}

TEST (TremoloTest, RenderedSineSwingsBetweenOneLessDepthAndOne)
{
    Tremolo tremolo;
    tremolo.prepare (48000.0, 512);
    tremolo.setParameter (0, 4.0f);
    tremolo.setParameter (1, 0.6f);
    auto buffer = makeSine (2, 48000, 1000.0, 48000.0);
    processInBlocks (tremolo, buffer, 512);

    // The envelope: the peak of each millisecond.
    float lowest = 2.0f, highest = 0.0f;
    int lowestAt = 0;
    // A window of 48 samples is one full cycle of the 1 kHz tone, so it contains a crest and its
    // peak shows the gain at that moment. A shorter window could miss the crest and read too low.
    for (int start = 0; start + 48 <= 48000; start += 48)
    {
        const float peak = buffer.getMagnitude (0, start, 48);
        if (peak < lowest)
        {
            lowest = peak;
            lowestAt = start;
        }
        highest = std::max (highest, peak);
    }
    EXPECT_NEAR (highest, 1.0f, 0.01f);
    // A depth of 0.6 lets the gain fall to 1 - 0.6 = 0.4.
    EXPECT_NEAR (lowest, 0.4f, 0.01f);
    // The unipolar sine's trough lies three quarters into each 250 ms period.
    EXPECT_NEAR (std::fmod (lowestAt / 48000.0, 0.25), 0.1875, 0.003);
    EXPECT_EQ (buffer.getMagnitude (0, 0, 48000), buffer.getMagnitude (1, 0, 48000));
}

TEST (TremoloTest, FullDepthSquareSilencesEveryOtherHalfCycle)
{
    Tremolo tremolo;
    tremolo.prepare (48000.0, 512);
    tremolo.setParameter (juce::String ("WAVE"), juce::var (5));
    EXPECT_EQ (tremolo.getLfo().getShape(), WavetableLfo::square);
    tremolo.setParameter (0, 10.0f);
    tremolo.setParameter (1, 1.0f);
    juce::AudioBuffer<float> buffer (1, 48000);
    // A constant input of 1 makes the output equal to the gain itself.
    std::fill (buffer.getWritePointer (0), buffer.getWritePointer (0) + 48000, 1.0f);
    processInBlocks (tremolo, buffer, 512);

    // At 10 Hz one second holds 10 periods and 20 edges. Half of the 48,000 samples should be
    // silent and half full; the tolerance of 40 leaves two samples for each edge.
    int silent = 0, full = 0;
    for (int i = 0; i < 48000; ++i)
    {
        silent += buffer.getSample (0, i) == 0.0f ? 1 : 0;
        full += buffer.getSample (0, i) == 1.0f ? 1 : 0;
    }
    // Each period has one interpolated step at each edge; the rest is 0 or 1.
    EXPECT_NEAR (silent, 24000, 40);
    EXPECT_NEAR (full, 24000, 40);
}

TEST (TremoloTest, WaveSelectsShapesCountingFromOne)
{
    Tremolo tremolo;
    const int expected[] = {WavetableLfo::sine, WavetableLfo::triangle, WavetableLfo::sawUp, WavetableLfo::sawDown, WavetableLfo::square};
    for (int wave = 1; wave <= 5; ++wave)
    {
        // The name is in lower case here and in capitals in the square test, so both spellings
        // must reach the same parameter.
        tremolo.setParameter (juce::String ("wave"), juce::var (wave));
        EXPECT_EQ (tremolo.getLfo().getShape(), expected[wave - 1]) << wave;
    }
}

TEST (TremoloTest, EveryChannelIsModulatedWhateverTheBlockLength)
{
    for (const int blockLength : {3, 4, 512})
    {
        Tremolo tremolo;
        tremolo.prepare (48000.0, 512);
        tremolo.setParameter (1, 1.0f);
        tremolo.setParameter (0, 50.0f);
        juce::AudioBuffer<float> buffer (3, 960);
        for (int c = 0; c < 3; ++c)
            std::fill (buffer.getWritePointer (c), buffer.getWritePointer (c) + 960, 1.0f);
        processInBlocks (tremolo, buffer, blockLength);
        for (int i = 0; i < 960; ++i)
        {
            ASSERT_FLOAT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << blockLength;
            ASSERT_FLOAT_EQ (buffer.getSample (2, i), buffer.getSample (0, i)) << blockLength;
        }
        // Equal channels alone would also pass if nothing were modulated. At 50 Hz the 960 samples
        // cover one full period, so at full depth the gain must come close to 0.
        EXPECT_LT (buffer.findMinMax (2, 0, 960).getStart(), 0.05f) << blockLength;
    }
}

TEST (TremoloTest, BothPathsGiveTheSameGain)
{
    Tremolo fours, singles;
    for (auto* tremolo : {&fours, &singles})
    {
        tremolo->prepare (44100.0, 512);
        tremolo->setParameter (0, 7.0f);
        tremolo->setParameter (1, 0.8f);
    }
    auto a = makeSine (2, 4410, 300.0, 44100.0);
    auto b = a;
    // Blocks of 8 divide into fours and blocks of 7 do not. 4410 samples also leave a last block
    // of 2 in the first run.
    processInBlocks (fours, a, 8);
    processInBlocks (singles, b, 7);
    for (int i = 0; i < 4410; ++i)
        ASSERT_NEAR (a.getSample (0, i), b.getSample (0, i), 1e-6f) << i;

    // After 0.1 s at 7 Hz the phase stands about 0.7 of a cycle in, so the zero below has to come
    // from the reset.
    EXPECT_EQ (fours.resetPhase(), 0);
    EXPECT_EQ (fours.getLfo().getPhase(), 0.0f);
}
