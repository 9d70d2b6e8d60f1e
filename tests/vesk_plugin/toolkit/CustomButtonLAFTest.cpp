/*
 * Paints a button background into an off-screen image once at rest and once hovered, then compares
 * the centre pixel of each with a fixed face colour and with that colour under a translucent white
 * layer.
 */
#include "ToolkitTestSupport.h"

#include <vesk_plugin/toolkit/CustomButtonLAF.h>

#include <gtest/gtest.h>

namespace vesk::test
{
TEST (CustomButtonLAFTest, FaceIsTheButtonImageAndHoverBrightensIt)
{
    CustomButtonLAF lookAndFeel;
    juce::TextButton button;
    button.setSize (70, 20);

    const auto paintBackground = [&] (bool hovered)
    {
        juce::Image image (juce::Image::ARGB, 70, 20, true);
        juce::Graphics g (image);
        lookAndFeel.drawButtonBackground (g, button, {}, hovered, false);
        return image;
    };

    const auto face = juce::Colour (0xff424c57);
    const auto plain = paintBackground (false).getPixelAt (35, 10);
    const auto hovered = paintBackground (true).getPixelAt (35, 10);

    EXPECT_EQ (plain, face) << plain.toString();
    // White at 0.2 takes red from 66 to about 104; the tolerance of 1 allows for rounding in
    // blending.
    const auto expected = face.overlaidWith (juce::Colours::white.withAlpha (0.2f));
    EXPECT_NEAR (hovered.getRed(), expected.getRed(), 1);
    EXPECT_NEAR (hovered.getGreen(), expected.getGreen(), 1);
    EXPECT_NEAR (hovered.getBlue(), expected.getBlue(), 1);
}
} // namespace vesk::test
