/*
 * Checks the level detector's peak and RMS modes, its smoothing times, the averaging with a
 * history RMS, and paired processing. A detector keeps its state between process calls, so sound
 * and silence sent in separate calls act as one continuous signal. Attack and release are set in
 * seconds before prepare, which turns them into coefficients for the sample rate. A detector left
 * at its defaults has zero coefficients and follows the level at once.
 */
#include <vantric/LevelDetector.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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
    // Index 2046 is the 2047th sample, so the window holds 2047 squares and still divides by 2047.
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
    // 2048 zeros push the sound out of the window. A rounding remainder in the sum of squares
    // would show as a tiny level in the next block, so that comparison is exact.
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

    // The coefficient c solves c^n = 0.01, where n is 0.01 s x 48000 = 480 samples for the attack
    // and 4800 for the release.
    EXPECT_FLOAT_EQ (detector.getAttackCoefficient(), std::exp (std::log (0.01f) / 480.0f));
    EXPECT_FLOAT_EQ (detector.getReleaseCoefficient(), std::exp (std::log (0.01f) / 4800.0f));

    // A step reaches 99 % of its height after the attack time.
    const auto output = detect (detector, std::vector<float> (480, 1.0f));
    EXPECT_NEAR (output[479], 0.99f, 1.0e-3f);

    // A time of zero must give 0 and not end in a division by zero samples.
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
    // The peak share is 0 and the history holds three squares: sqrt((0.25 + 0.25 + 0) / 3) =
    // 0.408, halved to 0.204.
    EXPECT_FLOAT_EQ (output[2], 0.5f * std::sqrt (0.5f / 3.0f));
}

TEST (LevelDetectorTest, PairedDetectorsMeasureAsOneAfterTheOther)
{
    // Same and differing modes and averaging, with a block over the window and a non-finite sample.
    struct Setting
    {
        int mode;
        bool averaging;
        float attack, release;
    };
    const std::pair<Setting, Setting> cases[] = {
        {{0, false, 0.00001f, 0.0001f}, {0, false, 0.001f, 0.05f}},
        {{1, false, 0.0005f, 0.001f}, {1, false, 0.0f, 0.2f}},
        {{1, true, 0.001f, 0.01f}, {1, true, 0.01f, 0.001f}},
        {{0, true, 0.001f, 0.01f}, {0, true, 0.001f, 0.01f}},
        {{0, false, 0.001f, 0.01f}, {1, true, 0.001f, 0.01f}},
        {{2, false, 0.001f, 0.01f}, {2, false, 0.002f, 0.01f}},
    };
    const auto configure = [] (vantric::LevelDetector& detector, const Setting& setting)
    {
        detector.setMode (setting.mode);
        detector.setAveraging (setting.averaging);
        detector.setHistoryWindow (50);
        detector.setAttack (setting.attack);
        detector.setRelease (setting.release);
        detector.prepare (48000.0f);
    };

    std::vector<float> left (3000), right (3000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        // The drop at 1500 samples and the silence from 2200 bring in the release; the 2500-sample
        // block is the one long enough to reach them.
        left[i] = std::sin (0.01f * static_cast<float> (i)) * (i < 1500 ? 1.0f : 1.0e-3f);
        right[i] = (i % 7 == 0 ? 0.8f : -0.3f) * (i < 2200 ? 1.0f : 0.0f);
    }
    // Each block below starts again at index 0, so this sample reaches the detectors in all three
    // blocks.
    left[100] = std::nanf ("");

    for (const auto& [firstSetting, secondSetting] : cases)
    {
        // The four detectors live through all three blocks, so a state that differs after one
        // block carries into the next comparison.
        vantric::LevelDetector apartFirst, apartSecond, pairedFirst, pairedSecond;
        configure (apartFirst, firstSetting);
        configure (pairedFirst, firstSetting);
        configure (apartSecond, secondSetting);
        configure (pairedSecond, secondSetting);

        for (const int blockSize : {256, 2500, 244})
        {
            const auto n = static_cast<size_t> (blockSize);
            std::vector<float> apartLeft (n), apartRight (n), pairedLeft (n), pairedRight (n);
            apartFirst.process (left.data(), apartLeft.data(), blockSize);
            apartSecond.process (right.data(), apartRight.data(), blockSize);
            vantric::LevelDetector::processPair (pairedFirst, left.data(), pairedLeft.data(), pairedSecond, right.data(), pairedRight.data(), blockSize);

            // Comparing bytes demands identical results, signed zeros included, and still works if
            // both outputs hold the same NaN, which == would reject.
            EXPECT_EQ (0, std::memcmp (apartLeft.data(), pairedLeft.data(), n * sizeof (float))) << "mode " << firstSetting.mode << ", block " << blockSize;
            EXPECT_EQ (0, std::memcmp (apartRight.data(), pairedRight.data(), n * sizeof (float))) << "mode " << secondSetting.mode << ", block " << blockSize;
            // These two use ==, so they also fail if the NaN input is still in the envelope when
            // the block ends.
            EXPECT_EQ (apartFirst.getEnvelope(), pairedFirst.getEnvelope());
            EXPECT_EQ (apartSecond.getEnvelope(), pairedSecond.getEnvelope());
        }
    }
}

} // namespace
