/*
 * Drives a selection strip with synthetic mouse events, direct setter calls and painting into an
 * image. Positions are held in pixels but set and reported as fractions, with the start measured
 * against the full width and the end against the width less 2. A table of gestures runs press,
 * drags and release on a fresh strip per row, then compares the final edges and what the listener
 * received. The setters may put edges outside the strip or in reverse order, which the later tests
 * use.
 */
#include "EffectPanelTestSupport.h"

#include <vantric/ui/AreaSelectionComp.h>

#include <gtest/gtest.h>

namespace vantric::test
{
namespace
{
    // Keeps the reported fractions in order of arrival, so a test can check both their number and
    // their values.
    struct Recorder : AreaSelectionComp::Listener
    {
        void selectionChanged (AreaSelectionComp*, float start, float end) override { reports.push_back ({start, end}); }
        std::vector<std::pair<float, float>> reports;
    };

    // A 402-pixel strip: the end runs to 400, the start fraction is over 402, the end's over 400.
    constexpr int stripWidth = 402;

    // One row of the gesture table, with its positions in pixels. An empty drags list means a
    // plain click, released where it was pressed.
    struct Gesture
    {
        const char* what;
        float minimumWidth;
        float initialStart, initialEnd; // pixels
        bool shift, enabled;
        float press;
        std::vector<float> drags;
        float start, end; // pixels after the release
    };
} // namespace

TEST (AreaSelectionCompTest, PressesAndDragsShapeTheSelectionAndTheReleaseReportsItsFractions)
{
    // A shifted move adds the mouse travel to both edges. From 150 to 10 is -140, so 100..200
    // would become -40..60 and the start stops at 0, which narrows it to 60. From 150 to 420 is
    // +270; there the end stops at 400 and the start is set back to 300, keeping the width of 100.
    // A click at 390 with a minimum width of 20 would end at 410, so it becomes 380..400.
    const Gesture gestures[] = {
        {"a click away from the edges makes a selection of the minimum width", 20, 100, 200, false, true, 300, {}, 300, 320},
        {"near the right end the new selection ends at the usable width", 20, 100, 200, false, true, 390, {}, 380, 400},
        {"a narrow selection gives its start edge when both are in reach", 2, 100, 103, false, true, 102, {50}, 50, 103},
        {"the end edge follows the mouse", 2, 100, 200, false, true, 199, {250}, 100, 250},
        {"the end dragged left of the start hands over to the start", 2, 100, 200, false, true, 200, {50}, 50, 200},
        {"the start edge keeps the minimum width from the end", 50, 100, 200, false, true, 100, {180}, 150, 200},
        {"Shift outside the selection's reach does nothing until a drag moves the nearer edge", 2, 100, 200, true, true, 300, {350}, 100, 350},
        {"Shift inside moves the whole selection", 2, 100, 200, true, true, 150, {170}, 120, 220},
        {"a fast move past the left edge narrows the selection", 2, 100, 200, true, true, 150, {10}, 0, 60},
        {"a move past the right edge keeps its width", 2, 100, 200, true, true, 150, {420}, 300, 400},
        {"a new selection whose mouse stays inside moves nothing", 50, 100, 200, false, true, 300, {320}, 300, 350},
        {"a new selection dragged past its end grows the end", 50, 100, 200, false, true, 300, {380}, 300, 380},
        {"a new selection dragged left grows the start", 50, 100, 200, false, true, 300, {250}, 250, 350},
        {"an end edge dragged past the strip stops at the usable width", 2, 100, 200, false, true, 200, {500}, 100, 400},
        {"a disabled strip ignores the mouse", 2, 100, 200, false, false, 300, {350}, 100, 200},
    };

    for (const auto& g : gestures)
    {
        SCOPED_TRACE (g.what);
        AreaSelectionComp strip (false);
        Recorder recorder;
        strip.addListener (&recorder);
        // Adding the same listener twice must not double its reports; the count of one below
        // depends on that.
        strip.addListener (&recorder);
        strip.setSize (stripWidth, 80);
        strip.setMinimumWidth (g.minimumWidth);
        strip.setSelectionStart (g.initialStart / (float) stripWidth);
        // The end uses its own denominator: pixel 200 is 200 / 400 = 0.5, whereas the start's
        // pixel 100 is 100 / 402.
        strip.setSelectionEnd (g.initialEnd / (float) (stripWidth - 2));
        strip.setEnabled (g.enabled);
        // The mouse events below carry no modifiers, so the strip learns about Shift only through
        // this call, which has to come before the press.
        strip.modifierKeysChanged (g.shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys());

        const juce::Point<float> press (g.press, 40.0f);
        strip.mouseDown (mouseAt (strip, press));

        for (const auto x : g.drags)
            strip.mouseDrag (mouseAt (strip, {x, 40.0f}, {}, press));

        // The release happens at the last drag position, or at the press if there was no drag.
        strip.mouseUp (mouseAt (strip, {g.drags.empty() ? g.press : g.drags.back(), 40.0f}, {}, press));

        EXPECT_NEAR (strip.getStartPosition(), g.start, 1.0e-3f);
        EXPECT_NEAR (strip.getEndPosition(), g.end, 1.0e-3f);

        if (g.enabled)
        {
            // However many drags a row has, the whole gesture yields one report.
            ASSERT_EQ (recorder.reports.size(), 1u);
            EXPECT_NEAR (recorder.reports[0].first, g.start / (float) stripWidth, 1.0e-5f);
            EXPECT_NEAR (recorder.reports[0].second, g.end / (float) (stripWidth - 2), 1.0e-5f);
        }
        else
        {
            EXPECT_TRUE (recorder.reports.empty());
        }
    }
}

TEST (AreaSelectionCompTest, SettersNeitherClampNorReportAndUseTheirOwnDenominators)
{
    AreaSelectionComp strip (false);
    Recorder recorder;
    strip.addListener (&recorder);

    // Before the strip has a size, the end lands at -2 x fraction.
    strip.setSelectionStart (0.0f);
    strip.setSelectionEnd (1.0f);
    EXPECT_EQ (strip.getStartPosition(), 0.0f);
    EXPECT_EQ (strip.getEndPosition(), -2.0f);

    // The earlier calls worked with a width of 0, so the fractions are set again once the strip
    // has its size.
    strip.setSize (stripWidth, 80);
    strip.setSelectionStart (0.0f);
    strip.setSelectionEnd (1.0f);
    EXPECT_EQ (strip.getEndPosition(), 400.0f);
    EXPECT_EQ (strip.getSelectionStart(), 0.0f);
    EXPECT_EQ (strip.getSelectionEnd(), 1.0f);

    strip.setSelectionStart (-0.5f);
    strip.setSelectionEnd (1.5f);
    // -0.5 * 402 is -201 and 1.5 * 400 is 600, both outside the strip and both kept.
    EXPECT_EQ (strip.getStartPosition(), -201.0f);
    EXPECT_EQ (strip.getEndPosition(), 600.0f);
    EXPECT_TRUE (recorder.reports.empty());

    strip.setMinimumSelectionLength (1.0f, 4.0f);
    // A length of 1 out of 4 is a quarter of the full 402 pixels, 100.5, not of the usable 400.
    EXPECT_FLOAT_EQ (strip.getMinimumWidth(), stripWidth / 4.0f);
}

TEST (AreaSelectionCompTest, PaintsEdgesAndAWhiteSelectionOrAGreenOneWhenTurnedAround)
{
    AreaSelectionComp strip (false);
    strip.setSize (stripWidth, 80);
    strip.setSelectionStart (100.0f / stripWidth);
    strip.setSelectionEnd (200.0f / (stripWidth - 2));

    auto image = paintToImage (strip);
    EXPECT_EQ (pixel (image, {100, 10}), juce::Colour (0xffffffff));
    EXPECT_EQ (pixel (image, {201, 70}), juce::Colour (0xffffffff));
    // An alpha of 0x26 is 38 of 255, about 15 percent. The next check makes the pixel opaque
    // first, so that it compares the colour alone.
    EXPECT_EQ (pixel (image, {150, 40}).getAlpha(), 0x26);
    EXPECT_EQ (pixel (image, {150, 40}).withAlpha ((juce::uint8) 0xff), juce::Colour (0xffffffff));
    EXPECT_EQ (pixel (image, {250, 40}).getAlpha(), 0);

    // Only the start moves, to 300, while the end stays at 200. Pixel 250 was outside the
    // selection and now lies between the reversed edges.
    strip.setSelectionStart (300.0f / stripWidth);
    image = paintToImage (strip);
    const auto turned = pixel (image, {250, 40});
    EXPECT_EQ (turned.getAlpha(), 0x26);
    EXPECT_GT (turned.getGreen(), turned.getRed() + 60);

    AreaSelectionComp filled (true);
    filled.setSize (100, 20);
    // In 100 pixels these fractions put the start at 50 and the end at 49, so the pixel at 10
    // shows only the background.
    filled.setSelectionStart (0.5f);
    filled.setSelectionEnd (0.5f);
    EXPECT_EQ (pixel (paintToImage (filled), {10, 10}), juce::Colour (0xff6d6d6d));
}
} // namespace vantric::test
