/*
 * Checks a sample rate converter in both its forms: one call for a whole buffer, and an object
 * that is fed blocks and then finished. The expected length comes from outputLength, and the
 * expected samples from a sine made directly at the new rate or from the one-call result.
 */
#include "TestAudio.h"

#include <corpusmaker/engine/SoxrResampler.h>
#include <gtest/gtest.h>

#include <cmath>

using corpusmaker::SoxrResampler;

TEST (SoxrResamplerTest, OutputLengthIsTheTruncatedRatio)
{
    struct Case
    {
        int64_t length;
        double from, to;
        int64_t expected;
    };
    // Fractions are cut off, not rounded: 12345 * 192000 / 44100 is 53746.9 and gives 53746, and a
    // single sample from 48000 to 44100 gives 0.
    const Case cases[] = {
        {96000, 96000, 44100, 44100},
        {96001, 96000, 44100, 44100},
        {48000, 48000, 44100, 44100},
        {1, 48000, 44100, 0},
        {12345, 44100, 192000, 53746},
        {0, 44100, 48000, 0},
        {1000, 22050, 44100, 2000},
    };
    for (const auto& c : cases)
        EXPECT_EQ (SoxrResampler::outputLength (c.length, c.from, c.to), c.expected) << c.length << " " << c.from << " " << c.to;
}

TEST (SoxrResamplerTest, KeepsASineAndItsTimingAcrossRates)
{
    const struct
    {
        double from, to;
    } cases[] = {{96000, 44100}, {44100, 48000}, {48000, 44100}, {22050, 192000}};

    for (const auto& c : cases)
    {
        // The extra 777 samples keep the length from being a whole second, so the output length
        // has to be truncated: 96777 samples at 96000 become 44456 at 44100.
        const auto length = static_cast<int> (c.from) + 777;
        const auto input = corpusmaker::test::sine (length, 1000.0, c.from, 0.5f);
        std::vector<float> output;
        ASSERT_TRUE (SoxrResampler::resample (input.data(), length, c.from, c.to, output));
        ASSERT_EQ (static_cast<int64_t> (output.size()), SoxrResampler::outputLength (length, c.from, c.to));

        // Away from the edges the output is the same sine sampled at the new rate: no delay, no loss.
        const auto expected = corpusmaker::test::sine (static_cast<int> (output.size()), 1000.0, c.to, 0.5f);
        // The limit is tight enough to catch a shift of one sample, which at 44100 would give an
        // error of up to about 0.07.
        double worst = 0;
        for (size_t i = output.size() / 4; i < output.size() * 3 / 4; ++i)
            worst = std::max (worst, std::abs (static_cast<double> (output[i]) - expected[i]));
        EXPECT_LT (worst, 1e-3) << c.from << " -> " << c.to;
    }
}

TEST (SoxrResamplerTest, AStopRequestEndsTheConversion)
{
    const auto input = corpusmaker::test::noise (500000, 99);
    std::vector<float> output;
    // The first two checks let the conversion go on and the third stops it, so it has to ask at
    // least three times within this input.
    int checks = 0;
    EXPECT_FALSE (SoxrResampler::resample (input.data(), static_cast<int64_t> (input.size()), 48000, 44100, output, [&]
                                           { return ++checks > 2; }));
}

TEST (SoxrResamplerTest, OutputDoesNotDependOnHowTheInputIsCut)
{
    // Long files are converted block by block as they are read: the blocks must not show.
    const auto input = corpusmaker::test::noise (200003, 7);
    const auto length = static_cast<int64_t> (input.size());
    for (const auto& [from, to] : {std::pair{44100.0, 48000.0}, std::pair{96000.0, 44100.0}})
    {
        std::vector<float> whole;
        ASSERT_TRUE (SoxrResampler::resample (input.data(), length, from, to, whole));
        // The sizes run from everything at once down to 7; neither 1000 nor 7 divides 200003, so
        // those rounds end with a shorter block.
        for (const size_t block : {input.size(), size_t{65536}, size_t{1000}, size_t{7}})
        {
            // Filled with -1 so that samples the converter fails to write do not pass for silence.
            std::vector<float> cut (whole.size(), -1.0f);
            SoxrResampler converter (from, to, cut.data(), static_cast<int64_t> (cut.size()));
            ASSERT_TRUE (converter.isValid());
            for (size_t start = 0; start < input.size(); start += block)
                ASSERT_TRUE (converter.push (input.data() + start, std::min (block, input.size() - start)));
            // Input still held inside the converter comes out here; without it the end of the
            // output would be missing.
            ASSERT_TRUE (converter.finish());
            EXPECT_TRUE (cut == whole) << from << " -> " << to << " in blocks of " << block;
        }
    }
}
