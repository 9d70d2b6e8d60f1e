/*
 * Pins the framework's shared colours to exact ARGB values, checks the two colours derived by
 * scaling brightness, and tries the lock of the properties window.
 */
#include <gtest/gtest.h>
#include <vesk_core/utils/FrameworkStatics.h>

TEST (FrameworkStaticsTest, ColoursHaveTheirValues)
{
    const std::vector<std::pair<juce::Colour, juce::uint32>> colours{
        {vesk::kVeskTextColour, 0xffe0e0e0},
        {vesk::kVeskMidGreyColour, 0xffa0a0a0},
        {vesk::kVeskWarmDarkColour, 0xff3a3232},
        {vesk::kVeskBackgroundColour, 0xff2e2d2c},
        {vesk::kVeskAccentRedColour, 0xff884c4f},
        {vesk::kVeskYellowColour, 0xffffff00},
    };

    for (const auto& [colour, argb] : colours)
        EXPECT_EQ (colour.getARGB(), argb) << juce::String::toHexString ((int) argb);
}

TEST (FrameworkStaticsTest, DerivedColoursScaleBrightness)
{
    EXPECT_EQ (vesk::kVeskDarkerBackgroundColour, juce::Colour (0xff2e2d2c).withMultipliedBrightness (0.7f));
    // Brightness is the largest channel: 0x2e / 255 = 0.180, times 0.7 is 0.126. The tolerance
    // leaves room for rounding to whole channel values.
    EXPECT_NEAR (vesk::kVeskDarkerBackgroundColour.getBrightness(), juce::Colour (0xff2e2d2c).getBrightness() * 0.7f, 0.01f);
    EXPECT_EQ (vesk::kVeskMeterColour, juce::Colour (0xffa08020).withMultipliedBrightness (1.5f));
    EXPECT_NEAR (vesk::kVeskMeterColour.getBrightness(), 0.9412f, 0.01f); // 0xa0 / 255 x 1.5
    EXPECT_EQ (vesk::kVeskMeterColour.getAlpha(), 0xff);
}

TEST (FrameworkStaticsTest, PropertiesWindowLockIsUsable)
{
    // A try lock returns at once, so a lock held elsewhere fails the test and does not hang it.
    const juce::ScopedTryLock lock (vesk::kComponentPropertiesWindowLock);
    EXPECT_TRUE (lock.isLocked());
}
