/*
 * Paints a vertical juce::ScrollBar with each of two looks and checks single pixels of the result.
 * Both tests go through paintBar, which builds a bar over the range 0 to 1, so start and size are
 * fractions of its length. The bar lives only inside that helper, and the tests see nothing but
 * the image.
 */
#include "LibraryBrowserTestSupport.h"

#include <Source/LibraryBrowser/ScrollBarLookAndFeel.h>
#include <Source/LibraryBrowser/TessivScrollBarLAF.h>

#include <gtest/gtest.h>

namespace library_browser::test
{
namespace
{
    /** A vertical bar 12 x 200 whose thumb covers the second quarter, painted by the look. */
    juce::Image paintBar (juce::LookAndFeel& look, double start, double size)
    {
        juce::ScrollBar bar (true);
        bar.setLookAndFeel (&look);
        // With auto-hide on, JUCE hides a bar whose thumb covers the whole range, which is the 0.0
        // to 1.0 case.
        bar.setAutoHide (false);
        bar.setRangeLimits (0.0, 1.0);
        bar.setCurrentRange (start, size);
        bar.setSize (12, 200);
        const auto image = vesk::test::paintToImage (bar);
        bar.setLookAndFeel (nullptr);
        return image;
    }
} // namespace

TEST (ScrollBarLooksTest, LibraryListThumbIsInsetAndFilledWithoutTrack)
{
    TessivScrollBarLAF look;
    // Of 200 pixels the thumb takes y 50 to 100, so row 75 is its middle and row 20 lies above it.
    const auto image = paintBar (look, 0.25, 0.25);
    EXPECT_EQ (image.getPixelAt (6, 75), juce::Colour (0xff424c58)) << "inside the thumb";
    EXPECT_EQ (image.getPixelAt (1, 75).getAlpha(), 0) << "the quarter-width inset";
    EXPECT_EQ (image.getPixelAt (6, 20).getAlpha(), 0) << "no track";
}

TEST (ScrollBarLooksTest, SoundListThumbIsDrawnFromItsPiecesOverAWhiteOutline)
{
    ScrollBarLookAndFeel look;
    const auto partial = paintBar (look, 0.25, 0.25);
    EXPECT_EQ (partial.getPixelAt (6, 75).getAlpha(), 255) << "the thumb's middle piece";
    EXPECT_TRUE (isNear (partial.getPixelAt (6, 75), juce::Colour (0xff9aa3ad), 8)) << partial.getPixelAt (6, 75).toString();
    EXPECT_GT (partial.getPixelAt (3, 20).getAlpha(), 0) << "the outline beside the track";
    EXPECT_EQ (partial.getPixelAt (6, 20).getAlpha(), 0) << "the track is hollow";

    // A thumb that fills the bar is not drawn: only the outline.
    const auto full = paintBar (look, 0.0, 1.0);
    EXPECT_EQ (full.getPixelAt (6, 100).getAlpha(), 0);
}
} // namespace library_browser::test
