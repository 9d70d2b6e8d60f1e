#include <vantric/LevelDetector.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

std::vector<float> detect (vantric::LevelDetector& detector, const std::vector<float>& input)
{
    std::vector<float> output (input.size());
    detector.process (input.data(), output.data(), static_cast<int> (input.size()));
    return output;
}

TEST (LevelDetectorTest, PeakModeWithZeroCoefficientsIsTheMagnitude)
{
    vantric::LevelDetector detector;
    const std::vector<float> input{0.5f, -0.25f, 0.0f, -1.0f, 0.125f};
    EXPECT_EQ (detect (detector, input), (std::vector<float>{0.5f, 0.25f, 0.0f, 1.0f, 0.125f}));
}

TEST (LevelDetectorTest, RmsOfAConstantSettlesOnTheWindowItKeeps)
{
    vantric::LevelDetector detector;
    detector.setMode (1);
    const auto output = detect (detector, std::vector<float> (6000, 0.5f));

    // While warming up the window divides by what it holds; once full it keeps 2047 squares over 2048.
    EXPECT_FLOAT_EQ (output[100], 0.5f);
    EXPECT_FLOAT_EQ (output[2046], 0.5f);
    EXPECT_NEAR (output[5999], 0.5f * std::sqrt (2047.0f / 2048.0f), 2.0e-6f);
}

TEST (LevelDetectorTest, SilenceAfterSoundReturnsToExactlyZero)
{
    vantric::LevelDetector detector;
    detector.setMode (1);
    std::vector<float> sound (5000);
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = 0.7f * std::sin (0.05f * static_cast<float> (i));

    detect (detector, sound);
    detect (detector, std::vector<float> (2048, 0.0f));
    const auto after = detect (detector, std::vector<float> (512, 0.0f));

    for (float level : after)
        ASSERT_EQ (level, 0.0f);
}

TEST (LevelDetectorTest, CoefficientsCoverNinetyNinePercentInTheGivenTime)
{
    vantric::LevelDetector detector;
    detector.setAttack (0.01f);
    detector.setRelease (0.1f);
    detector.prepare (48000.0f);

    EXPECT_FLOAT_EQ (detector.getAttackCoefficient(), std::exp (std::log (0.01f) / 480.0f));
    EXPECT_FLOAT_EQ (detector.getReleaseCoefficient(), std::exp (std::log (0.01f) / 4800.0f));

    // A step reaches 99 % of its height after the attack time.
    const auto output = detect (detector, std::vector<float> (480, 1.0f));
    EXPECT_NEAR (output[479], 0.99f, 1.0e-3f);

    EXPECT_EQ (vantric::LevelDetector::coefficientFor (0.0f, 48000.0f), 0.0f);
}

TEST (LevelDetectorTest, UnknownModeGivesNoLevel)
{
    vantric::LevelDetector detector;
    detector.setMode (5);
    EXPECT_EQ (detect (detector, {1.0f, -1.0f}), (std::vector<float>{0.0f, 0.0f}));
}

TEST (LevelDetectorTest, AveragingMixesTheHistoryRms)
{
    vantric::LevelDetector detector;
    detector.setMode (0);
    detector.setAveraging (true);
    detector.setHistoryWindow (128);

    // Peak of 0.5 and a history RMS of 0.5 average to 0.5; a later 0 sample halves the RMS share only.
    const auto output = detect (detector, {0.5f, 0.5f, 0.0f});
    EXPECT_FLOAT_EQ (output[0], 0.5f);
    EXPECT_FLOAT_EQ (output[1], 0.5f);
    EXPECT_FLOAT_EQ (output[2], 0.5f * std::sqrt (0.5f / 3.0f));
}

} // namespace
