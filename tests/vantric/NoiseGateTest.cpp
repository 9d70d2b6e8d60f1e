#include <gtest/gtest.h>
#include <vantric/NoiseGate.h>

#include <algorithm>
#include <vector>

using vantric::NoiseGate;

namespace
{
constexpr double rate = 48000.0;

// A gate at 48 kHz with threshold -20 dB (0.1), attack 2 ms (96 samples) and release 10 ms (480 samples).
struct GateRun
{
    NoiseGate gate;
    std::vector<float> gains;
    std::vector<int> states;

    GateRun()
    {
        gate.prepare (rate, 512);
        gate.setParameter (1, -20.0f);
        gate.setParameter (2, 2.0f);
        gate.setParameter (3, 10.0f);
    }

    // Runs a detection signal sample by sample through the side-chain input,
    // gating a signal of ones, so the output is the gate's gain.
    void run (const std::vector<float>& detection)
    {
        juce::AudioBuffer<float> ones (1, 1), side (1, 1);
        for (const float level : detection)
        {
            ones.setSample (0, 0, 1.0f);
            side.setSample (0, 0, level);
            gate.process (ones, side);
            gains.push_back (ones.getSample (0, 0));
            states.push_back (gate.getState());
        }
    }
};

std::vector<float> levels (std::initializer_list<std::pair<int, float>> runs)
{
    std::vector<float> result;
    for (const auto& [count, level] : runs)
        result.insert (result.end(), (size_t) count, level);
    return result;
}
} // namespace

TEST (NoiseGateTest, SilenceAfterSoundClosesOverTheRelease)
{
    GateRun run;
    run.run (levels ({{4096, 0.5f}, {2000, 0.0f}}));

    // The 512-sample RMS window falls below 0.1 once 492 silent samples are in it.
    // (The empty window at the start holds the level below the threshold for the first 20 samples.)
    constexpr int belowAt = 4096 + 491;
    for (int i = 600; i < belowAt; ++i)
        ASSERT_EQ (run.gains[(size_t) i], 1.0f) << i;
    EXPECT_EQ (run.states[belowAt], NoiseGate::closing);
    EXPECT_NEAR (run.gains[belowAt], 1.0f - 1.0f / 480.0f, 1e-6f);
    EXPECT_NEAR (run.gains[belowAt + 240], 1.0f - 241.0f / 480.0f, 1e-5f);
    EXPECT_GT (run.gains[belowAt + 478], 0.0f);
    EXPECT_EQ (run.gains[belowAt + 479], 0.0f);

    // Closed once the count of closing samples exceeds the release length.
    EXPECT_EQ (run.states[belowAt + 480], NoiseGate::closing);
    EXPECT_EQ (run.states[belowAt + 481], NoiseGate::closed);
    for (size_t i = belowAt + 479; i < run.gains.size(); ++i)
        ASSERT_EQ (run.gains[i], 0.0f) << i;
}

TEST (NoiseGateTest, SoundAfterSilenceOpensOverTheAttack)
{
    GateRun run;
    run.run (levels ({{4096, 0.5f}, {2000, 0.0f}, {1000, 0.5f}}));

    // 21 sound samples lift the window's RMS above 0.1.
    constexpr int aboveAt = 6096 + 20;
    EXPECT_EQ (run.states[aboveAt - 1], NoiseGate::closed);
    EXPECT_EQ (run.gains[aboveAt - 1], 0.0f);
    EXPECT_EQ (run.states[aboveAt], NoiseGate::opening);
    EXPECT_NEAR (run.gains[aboveAt], 1.0f / 96.0f, 1e-6f);
    EXPECT_LT (run.gains[aboveAt + 94], 1.0f);
    EXPECT_EQ (run.gains[aboveAt + 95], 1.0f);
    EXPECT_EQ (run.states[aboveAt + 96], NoiseGate::opening);
    EXPECT_EQ (run.states[aboveAt + 97], NoiseGate::open);
    for (size_t i = aboveAt + 95; i < run.gains.size(); ++i)
        ASSERT_EQ (run.gains[i], 1.0f) << i;
}

TEST (NoiseGateTest, ShortDipReturnsToOpenAndTheGainJumpsBack)
{
    GateRun run;
    run.run (levels ({{4096, 0.5f}, {600, 0.0f}, {1000, 0.5f}}));

    float lowest = 1.0f;
    size_t reopenedAt = 0;
    for (size_t i = 4096 + 491; i < run.gains.size(); ++i)
    {
        lowest = std::min (lowest, run.gains[i]);
        if (reopenedAt == 0 && run.states[i] == NoiseGate::open)
            reopenedAt = i;
    }
    EXPECT_GT (lowest, 0.5f);
    ASSERT_GT (reopenedAt, 0u);
    EXPECT_LT (run.gains[reopenedAt], 1.0f);
    EXPECT_EQ (run.gains[reopenedAt + 1], 1.0f);
    for (const int state : run.states)
        EXPECT_NE (state, NoiseGate::closed);
}

TEST (NoiseGateTest, GatesItsOwnInputAndScalesTheSideChain)
{
    NoiseGate gate;
    gate.prepare (rate, 4096);
    gate.setParameter (1, -20.0f);
    juce::AudioBuffer<float> quiet (2, 4096);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            quiet.setSample (c, i, 0.05f);
    gate.process (quiet);
    EXPECT_EQ (gate.getState(), NoiseGate::closed);
    EXPECT_EQ (quiet.getSample (1, 4095), 0.0f);

    // The same quiet side-chain, raised 12 dB, holds the gate open.
    NoiseGate raised;
    raised.prepare (rate, 4096);
    raised.setParameter (1, -20.0f);
    raised.setParameter (0, 12.0f);
    raised.setParameter (juce::String ("SIDECHAIN_ON"), juce::var (true));
    juce::AudioBuffer<float> signal (1, 4096), side (1, 4096);
    for (int i = 0; i < 4096; ++i)
    {
        signal.setSample (0, i, 0.3f);
        side.setSample (0, i, 0.05f);
    }
    raised.process (signal, side);
    EXPECT_EQ (raised.getState(), NoiseGate::open);
    EXPECT_EQ (signal.getSample (0, 4095), 0.3f);

    // A side-chain shorter than the block counts as silence beyond its end.
    juce::AudioBuffer<float> shortSide (1, 16);
    shortSide.clear();
    raised.process (signal, shortSide);
}

TEST (NoiseGateTest, TimesBelowOneMillisecondAreRaised)
{
    NoiseGate gate;
    gate.setParameter (2, 0.5f);
    gate.setParameter (3, 0.2f);
    EXPECT_EQ (gate.getAttackMs(), 1.0f);
    EXPECT_EQ (gate.getReleaseMs(), 1.0f);
    gate.setParameter (2, 5.0f);
    EXPECT_EQ (gate.getAttackMs(), 5.0f);

    gate.setParameter (juce::String ("gate_source"), juce::var (2));
    EXPECT_EQ (gate.getSource(), 2);
}
