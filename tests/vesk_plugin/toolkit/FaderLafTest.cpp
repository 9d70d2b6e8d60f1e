/*
 * Paints faders into images and compares the result with the geometry their look-and-feel reports.
 * The value is set silently before the paint, and the slot, cap and level are read afterwards. Two
 * further tests cover the absence of a component effect and a plain slider given the fader's look.
 */
#include "ToolkitTestSupport.h"

#include <vesk_plugin/toolkit/Fader.h>
#include <vesk_plugin/toolkit/FaderLaf.h>

#include <gtest/gtest.h>

namespace vesk::test
{
TEST (FaderLafTest, CapAndLevelFollowTheValueAtBothEnds)
{
    for (const auto atTop : {true, false})
    {
        SCOPED_TRACE (atTop);
        Fader fader;
        fader.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        fader.setRange (0.0, 1.0);
        fader.setValue (atTop ? 1.0 : 0.0, juce::dontSendNotification);
        fader.setSize (40, 200);
        const auto image = paintToImage (fader);
        const auto& laf = fader.getFaderLaf();
        const auto slot = laf.getSlotArea();
        const auto cap = laf.getCapArea();

        ASSERT_GT (slot.getHeight(), 150.0f);
        // The cap takes three tenths of the slot: a slot 160 high would have a cap of 48.
        EXPECT_NEAR (cap.getHeight(), 0.3f * slot.getHeight(), 0.01f);
        const auto levelBounds = laf.getLevelPath().getBounds();

        if (atTop)
        {
            // At the top value the cap's upper edge meets the slot's upper edge, so the cap never
            // leaves the slot.
            EXPECT_FLOAT_EQ (cap.getY(), slot.getY());
            EXPECT_NEAR (levelBounds.getHeight(), slot.getHeight(), 0.01f);
        }
        else
        {
            EXPECT_FLOAT_EQ (cap.getBottom(), slot.getBottom());
            EXPECT_TRUE (levelBounds.isEmpty());
        }

        // The slot's middle, away from the cap: the level's yellow, or the empty slot's black.
        const auto probeY = juce::roundToInt (atTop ? slot.getBottom() - 10.0f : slot.getY() + 10.0f);
        // Pixel n covers n to n + 1, so half a pixel comes off the centre before rounding.
        const auto slotPixel = image.getPixelAt (juce::roundToInt (slot.getCentreX() - 0.5f), probeY);
        EXPECT_EQ (slotPixel.getARGB(), atTop ? 0xffffff00 : 0xff000000) << slotPixel.toString();
    }
}

TEST (FaderLafTest, FaderCarriesNoWholeComponentShadowEffect)
{
    // JUCE's V1 look would add a drop-shadow effect to the whole slider: a second shadow, and
    // the bulk of a paint's time.
    Fader fader;
    EXPECT_EQ (fader.getComponentEffect(), nullptr);
}

TEST (FaderLafTest, SliderThatIsNotAFaderDrawsNothing)
{
    FaderLaf lookAndFeel;
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setSize (40, 200);
    slider.setLookAndFeel (&lookAndFeel);
    const auto image = paintToImage (slider);
    // Taken off before either object goes, since JUCE wants no component still using a
    // look-and-feel that is being destroyed.
    slider.setLookAndFeel (nullptr);

    // Every third row is enough here, as each sampled row is read over its full width.
    for (int y = 0; y < 200; y += 3)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}
} // namespace vesk::test
