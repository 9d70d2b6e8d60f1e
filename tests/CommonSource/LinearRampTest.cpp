// The grain engine's level ramp against JUCE's linear smoother it stands in for: every value and
// every state the same, bit for bit, through targets, jumps, skips and filled runs, at the
// lengths and rates the engine uses.
#include <CommonSource/Audio/LinearRamp.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <BitPattern.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using sonaplex::audio::LinearRamp;
using sonaplex::test::bitsOf;

// Both ramps get the same calls in the same order, so they can differ only in how they compute.
// Comparing bits also catches a rounding difference in the last digit, or -0.0 against 0.0.
TEST (LinearRamp, RunsAsJucesLinearSmootherBitForBit)
{
    const auto seed = 1234u;
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> level (0.0f, 1.0f);
    // A ramp of 0.02 s is 882 steps at 44100, 960 at 48000 and 1920 at 96000, so at the two lower
    // rates a single run of up to 1300 can end inside a ramp or past its end.
    std::uniform_int_distribution<int> length (1, 1300), action (0, 9);

    for (const auto rate : {44100.0, 48000.0, 96000.0})
    {
        LinearRamp ramp;
        juce::LinearSmoothedValue<float> juceRamp;
        ramp.reset (rate, 0.02);
        juceRamp.reset (rate, 0.02);
        ramp.setCurrentAndTargetValue (0.0f);
        juceRamp.setCurrentAndTargetValue (0.0f);
        // As long as the longest length drawn; the two must grow together, or fill would write
        // past the end.
        std::vector<float> filled (1300);

        for (int turn = 0; turn < 3000; ++turn)
        {
            const auto label = "rate " + std::to_string (rate) + ", turn " + std::to_string (turn) + " (seed " + std::to_string (seed) + ")";
            // Of the ten draws, 0 jumps, 1 skips, 2 and 3 step value by value, and the other six
            // set a target and fill.
            switch (action (random))
            {
                case 0:
                {
                    const auto value = level (random);
                    ramp.setCurrentAndTargetValue (value);
                    juceRamp.setCurrentAndTargetValue (value);
                    break;
                }
                case 1:
                {
                    const auto n = length (random);
                    ASSERT_EQ (bitsOf (ramp.skip (n)), bitsOf (juceRamp.skip (n))) << label;
                    break;
                }
                case 2:
                case 3:
                {
                    const auto n = length (random);
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (bitsOf (ramp.getNextValue()), bitsOf (juceRamp.getNextValue())) << label << ", value " << i;
                    break;
                }
                default:
                {
                    // A new target most hops, as the level follower gets, then a hop's values filled.
                    const auto value = action (random) == 0 ? ramp.getTargetValue() : level (random) * level (random);
                    // One time in ten this is the target already held, so setting it again is
                    // compared too.
                    ramp.setTargetValue (value);
                    juceRamp.setTargetValue (value);
                    const auto n = action (random) < 8 ? 256 : length (random);
                    // A filled run has to give the values that single steps give, and leave the
                    // ramp in the same state.
                    ramp.fill (filled.data(), n);
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (bitsOf (filled[static_cast<size_t> (i)]), bitsOf (juceRamp.getNextValue())) << label << ", filled value " << i;
                    break;
                }
            }
            // Compared after every turn, so a difference in state shows at the turn that caused
            // it.
            ASSERT_EQ (bitsOf (ramp.getCurrentValue()), bitsOf (juceRamp.getCurrentValue())) << label;
            ASSERT_EQ (bitsOf (ramp.getTargetValue()), bitsOf (juceRamp.getTargetValue())) << label;
            ASSERT_EQ (ramp.isSmoothing(), juceRamp.isSmoothing()) << label;
        }
    }
}
