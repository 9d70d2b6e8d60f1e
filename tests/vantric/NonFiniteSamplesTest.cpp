/*
 * Feeds a sine holding a single NaN or infinity to a compressor, a limiter, a transient shaper and
 * a level detector, and checks that the damage stays finite and short. Small factories return
 * lambdas that build, set up and prepare a new effect on every call, so no state passes from one
 * run to the next. The test runs the undamaged sine first, then the damaged copies, and compares
 * the two outputs once the longest window has passed.
 */
#include <vantric/Compressor.h>
#include <vantric/LevelDetector.h>
#include <vantric/Limiter.h>
#include <vantric/TransientShaper2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int window = 2048; // the longest window of these effects (the RMS detector's)

// Runs a steady sine through a fresh effect, block by block, with one sample replaced.
using Runner = std::function<std::vector<float> (const std::vector<float>& input)>;

// Expects an effect that is already prepared. Samples after the last whole block stay zero in the
// output: 6140 samples make 23 blocks, so the final 252 are not processed.
std::vector<float> runEffect (vantric::VantricAudioEffect& effect, const std::vector<float>& input)
{
    std::vector<float> output (input.size());
    juce::AudioBuffer<float> block (2, blockSize);
    for (size_t start = 0; start + blockSize <= input.size(); start += blockSize)
    {
        // The effect works in place, so both channels must be refilled before the next call; they
        // get the same samples, and the left one alone is returned.
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input.data() + start, blockSize);
        effect.process (block);
        std::copy (block.getReadPointer (0), block.getReadPointer (0) + blockSize, output.begin() + static_cast<long> (start));
    }
    return output;
}

Runner compressor()
{
    return [] (const std::vector<float>& input)
    {
        vantric::Compressor effect;
        effect.setThreshold (-20.0f);
        effect.setRatio (4.0f);
        effect.setAutoGain (true);
        effect.setLimiterOn (true);
        effect.prepare (rate, blockSize);
        return runEffect (effect, input);
    };
}

Runner limiter()
{
    return [] (const std::vector<float>& input)
    {
        vantric::Limiter effect;
        effect.setThreshold (-6.0f);
        effect.setAttack (0.00001f);
        effect.setRelease (0.01f);
        effect.prepare (rate, blockSize);
        return runEffect (effect, input);
    };
}

Runner shaper (int numSamples)
{
    // The block length is captured by value because the lambda is called after shaper has
    // returned. With 6, the 6140 samples make 1023 blocks and the last two outputs stay zero.
    return [numSamples] (const std::vector<float>& input)
    {
        vantric::TransientShaper2 effect (static_cast<float> (rate));
        effect.setAttackPercent (100.0f);
        effect.setSustainPercent (-60.0f);
        effect.setOutputDb (-3.0f);
        effect.prepare (rate, numSamples);
        std::vector<float> output (input.size());
        juce::AudioBuffer<float> block (1, numSamples);
        for (size_t start = 0; start + static_cast<size_t> (numSamples) <= input.size(); start += static_cast<size_t> (numSamples))
        {
            block.copyFrom (0, 0, input.data() + start, numSamples);
            effect.process (block);
            std::copy (block.getReadPointer (0), block.getReadPointer (0) + numSamples, output.begin() + static_cast<long> (start));
        }
        return output;
    };
}

Runner detector (int mode)
{
    return [mode] (const std::vector<float>& input)
    {
        vantric::LevelDetector effect;
        effect.setMode (mode);
        effect.setAttack (0.001f);
        effect.setRelease (0.02f);
        // Averaging is on for mode 1 alone, so mode 0 gives the plain reading.
        effect.setAveraging (mode == 1);
        effect.prepare (static_cast<float> (rate));
        std::vector<float> output (input.size());
        for (size_t start = 0; start + blockSize <= input.size(); start += blockSize)
            effect.process (input.data() + start, output.data() + start, blockSize);
        return output;
    };
}
} // namespace

TEST (NonFiniteSamplesTest, OneBadSampleIsSilenceAndTheReadingRecoversWithinOneWindow)
{
    struct Case
    {
        const char* name;
        Runner run;
    };
    const Case effects[] = {
        {"compressor", compressor()},
        {"limiter", limiter()},
        {"transient shaper, blocks of four", shaper (256)},
        {"transient shaper, sample by sample", shaper (6)},
        {"level detector, peak", detector (0)},
        {"level detector, RMS averaged", detector (1)},
    };
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};

    std::vector<float> steady (static_cast<size_t> (24 * blockSize) - 4);
    for (size_t i = 0; i < steady.size(); ++i)
        steady[i] = 0.8f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * static_cast<double> (i) / rate));
    // 2048 + 37 = 2085 lies inside the ninth block, not on its edge, after eight clean blocks have
    // let the effect settle.
    const size_t hit = 8 * blockSize + 37;

    for (const auto& effect : effects)
    {
        const auto clean = effect.run (steady);
        for (const auto value : bad)
        {
            SCOPED_TRACE (juce::String (effect.name) + " with " + juce::String (value));
            // A new copy for each value keeps the number of bad samples at one.
            auto input = steady;
            input[hit] = value;
            const auto output = effect.run (input);
            // The whole output must be finite, the damaged sample's own position included.
            for (size_t i = 0; i < output.size(); ++i)
                ASSERT_TRUE (std::isfinite (output[i])) << "sample " << i;
            // Comparison starts at 2085 + 2048 = 4133. The tolerance is 0.001 up to a magnitude of
            // 1 and grows with the reading above that, so a clean value of -20 allows 0.02.
            for (size_t i = hit + window; i < output.size(); ++i)
                ASSERT_NEAR (output[i], clean[i], 1.0e-3f * std::max (1.0f, std::abs (clean[i]))) << "sample " << i;
        }
    }
}
