/*
 * Paints knobs off screen and samples single pixels to see which parts of the ring are lit, then
 * reads the look-and-feel's counters to see what it keeps between paints. Sample points are given
 * as an angle and a radius around the knob's centre, with the angles taken from the knob's own
 * rotary range. The counter tests depend on the number and order of the paints, so an added paint
 * or size can change their expected values.
 */
#include "ToolkitTestSupport.h"

#include <vesk_plugin/toolkit/KnobLaf.h>

#include <gtest/gtest.h>

namespace vesk::test
{
namespace
{
    // Strong red and green with little blue tells yellow from the greys, whose three channels are
    // about equal.
    bool isAccent (juce::Colour c)
    {
        // Yellow at alpha 0.8 over the arc's dark grey, give or take antialiasing.
        return c.getAlpha() > 150 && c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() < 80;
    }

    // Angles as the knob counts them: 0 at twelve o'clock, clockwise.
    juce::Point<int> at (juce::Point<float> centre, float angle, float r)
    {
        // The cosine is subtracted because y grows downwards: angle 0 at radius 25 around (30, 30)
        // gives (30, 5), straight above the centre.
        return juce::Point<float> (centre.x + r * std::sin (angle), centre.y - r * std::cos (angle)).roundToInt();
    }

    // Sets everything up and paints once in the constructor, so the image shows the state given
    // there. A later change to the knob would not reach it.
    struct PaintedKnob
    {
        PaintedKnob (double value, bool midpoint, int size = 60)
        {
            knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
            knob.setRange (0.0, 1.0);
            knob.setValue (value, juce::dontSendNotification);
            knob.midpoint = midpoint;
            knob.setSize (size, size);
            image = paintToImage (knob);
        }

        Knob knob;
        juce::Image image;
    };
} // namespace

TEST (KnobLafTest, MidpointKnobAtItsCentreHasAnEmptyArcAndLightsItsCentreDot)
{
    const PaintedKnob painted (0.5, true);
    const auto params = painted.knob.getRotaryParameters();
    const auto start = params.startAngleRadians, end = params.endAngleRadians;
    const juce::Point<float> centre (30.0f, 30.0f);

    // The arc band (radius 23.8 to 27 on a 60-pixel knob): no accent anywhere along the travel.
    int accentInArc = 0;
    // 101 angles at three radii, which lie inside the band and off its antialiased edges.
    for (int i = 0; i <= 100; ++i)
    {
        const auto angle = start + (end - start) * (float) i / 100.0f;
        for (const auto r : {24.3f, 25.4f, 26.5f})
        {
            const auto p = at (centre, angle, r);
            accentInArc += isAccent (painted.image.getPixelAt (p.x, p.y)) ? 1 : 0;
        }
    }
    EXPECT_EQ (accentInArc, 0);

    // The dots sit at radius 30 * 0.955 = 28.65, just outside the arc band, so a lit dot is not
    // mistaken for the arc.
    const auto centreDot = at (centre, (start + end) / 2.0f, 30.0f * 0.955f);
    EXPECT_TRUE (isAccent (painted.image.getPixelAt (centreDot.x, centreDot.y))) << painted.image.getPixelAt (centreDot.x, centreDot.y).toString();
    const auto startDot = at (centre, start, 30.0f * 0.955f);
    EXPECT_FALSE (isAccent (painted.image.getPixelAt (startDot.x, startDot.y)));

    // At its start, the start dot lights too, and the arc stays empty.
    const PaintedKnob atStart (0.0, true);
    // The sample points carry over from the first knob, since both have the same size and rotary
    // range.
    EXPECT_TRUE (isAccent (atStart.image.getPixelAt (startDot.x, startDot.y)));
    EXPECT_TRUE (isAccent (atStart.image.getPixelAt (centreDot.x, centreDot.y)));
}

TEST (KnobLafTest, ValueArcRunsFromTheStartOnAnOrdinaryKnob)
{
    const PaintedKnob painted (0.75, false);
    const auto params = painted.knob.getRotaryParameters();
    const auto start = params.startAngleRadians, end = params.endAngleRadians;
    const juce::Point<float> centre (30.0f, 30.0f);

    // At 0.75 the arc covers three quarters of the travel, so the point at 0.5 is lit and the one
    // at 0.9 is not.
    const auto inside = at (centre, start + (end - start) * 0.5f, 25.4f);
    const auto outside = at (centre, start + (end - start) * 0.9f, 25.4f);
    EXPECT_TRUE (isAccent (painted.image.getPixelAt (inside.x, inside.y))) << inside.toString() << " " << painted.image.getPixelAt (inside.x, inside.y).toString();
    EXPECT_FALSE (isAccent (painted.image.getPixelAt (outside.x, outside.y)));
}

TEST (KnobLafTest, SliderThatIsNotAKnobDrawsNothing)
{
    KnobLaf lookAndFeel;
    // Rotary, so that the look's rotary drawing is asked for, but not of the Knob type that it
    // draws.
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setSize (60, 60);
    slider.setLookAndFeel (&lookAndFeel);
    const auto image = paintToImage (slider);
    slider.setLookAndFeel (nullptr);

    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}

TEST (KnobLafTest, ShadowCacheKeepsAtMostFortyAndDropsTheOldestFive)
{
    Knob knob;
    knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    auto style = knob.getStyle();
    style.softShading = false;
    knob.setStyle (style);

    // Sizes 20 to 60 are 41 different knobs, each adding one shadow. The forty-first goes past the
    // limit of 40, five entries are dropped and 36 remain.
    for (int size = 20; size < 61; ++size)
    {
        knob.setSize (size, size);
        paintToImage (knob);
    }

    EXPECT_EQ (knob.getKnobLaf().getNumCachedShadows(), 36);
}

TEST (KnobLafTest, StyleChangeRebuildsTheGeometryNotOnlyASizeChange)
{
    Knob knob;
    knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    knob.setSize (60, 60);

    const auto plain = paintToImage (knob);
    paintToImage (knob);
    // Two paints but one build: the second paint found the size and style unchanged and used the
    // geometry again.
    EXPECT_EQ (knob.getKnobLaf().getNumGeometryBuilds(), 1);

    auto style = knob.getStyle();
    style.knurled = true;
    style.castShadowLength = 0.3f;
    // The size stays at 60, so a second build can only come from the new style.
    knob.setStyle (style);
    const auto knurled = paintToImage (knob);
    EXPECT_EQ (knob.getKnobLaf().getNumGeometryBuilds(), 2);

    int differing = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            differing += plain.getPixelAt (x, y) != knurled.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 50) << "the knurl and the shorter shadow show";
}
} // namespace vesk::test
