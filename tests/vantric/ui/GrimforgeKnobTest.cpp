/*
 * Exercises GrimforgeKnob by calling its mouse handlers directly, painting it into images and
 * reading single pixels, and checks its value label, variation amount, drawing and layout. An
 * Alt-drag on the slider or a drag on the handle sets the amount, which is kept in the handle and
 * in the look-and-feel settings that the drawing reads. Painting also has a side effect the tests
 * rely on: it moves the handle to the value's angle, so a test must paint before it checks that
 * position.
 */
#include "EffectPanelTestSupport.h"

#include <vantric/ui/GrimforgeKnob.h>

#include <MessagePump.h>

#include <gtest/gtest.h>

namespace vantric::test
{
namespace
{
    // Pure, opaque hues whose channels differ by 510 in sum, so that no pixel can pass isMostly()
    // for both.
    const juce::Colour red (0xffff0000), green (0xff00ff00);

    /** A knob with the variation range on, red value arc, green variation arc, no caption text,
        100 x 130, value 0.5 of 0..1 (the top of the dial). */
    struct VariationKnob
    {
        VariationKnob()
        {
            knob.setSize (100, 130);
            knob.getSlider().setValue (0.5, juce::dontSendNotification);
        }

        /** The dial's centre and ring radius in the knob's coordinates (style 0, caption shown). */
        juce::Point<float> centre() { return knob.getSlider().getBounds().toFloat().getTopLeft() + juce::Point<float> (50.0f, 58.0f); }
        // The dial's radius is 0.5 x 100 x 0.8 - 2 = 38, and the ring is probed at 0.855 of it,
        // about 32.5 pixels from the centre.
        static constexpr float ringRadius = 0.855f * 38.0f;

        GrimforgeKnob knob{red, true, 0, true, "", green};
    };

    // Adds up the differences of the three channels, which leaves room for shading and smoothed
    // edges: (230, 30, 30) is 25 + 30 + 30 = 85 from red and passes. Pixels that are largely
    // transparent fail whatever their hue.
    bool isMostly (juce::Colour c, juce::Colour hue)
    {
        const auto distance = std::abs (c.getRed() - hue.getRed()) + std::abs (c.getGreen() - hue.getGreen()) + std::abs (c.getBlue() - hue.getBlue());
        return c.getAlpha() > 200 && distance < 90;
    }
} // namespace

TEST (GrimforgeKnobTest, ShowsValuesWithTwoDecimalsWithoutTellingTheSlidersListeners)
{
    GrimforgeKnob knob (juce::Colours::yellow, false, 0, true, "GAIN", juce::Colours::white);
    SliderLog log;
    // An interval of 0 turns snapping off, so a value like 12.345 stays as it was set while the
    // label rounds it.
    knob.getSlider().setRange (-100.0, 100.0, 0.0);
    knob.getSlider().addListener (&log);
    EXPECT_EQ (knob.getValueLabel().getText(), "0.00");

    const struct
    {
        float value;
        const char* shown;
    } cases[] = {{12.345f, "12.35"}, {-0.5f, "-0.50"}, {3.0f, "3.00"}};

    for (const auto& c : cases)
    {
        knob.setValue (c.value);
        EXPECT_EQ (knob.getValueLabel().getText(), c.shown);
        EXPECT_FLOAT_EQ ((float) knob.getSlider().getValue(), c.value);
    }

    // Also catches a notice that would be sent later through the message loop.
    sonaplex::test::pumpMessages (50);
    EXPECT_TRUE (log.changes.empty());
}

TEST (GrimforgeKnobTest, TypedValueMovesTheKnobButReachesNoListener)
{
    GrimforgeKnob knob (juce::Colours::yellow, false, 0, true, "GAIN", juce::Colours::white);
    SliderLog log;
    knob.getSlider().addListener (&log);

    // Changing the label's text with a notification stands in for a user who types a value.
    knob.getValueLabel().setText ("0.7", juce::sendNotificationSync);
    sonaplex::test::pumpMessages (50);

    // The typed text passes through a float, so the slider holds 0.7f widened to double, which is
    // too far from the double 0.7 for this comparison.
    EXPECT_DOUBLE_EQ (knob.getSlider().getValue(), (double) 0.7f);
    // The text stays as typed and is not rewritten to two decimals.
    EXPECT_EQ (knob.getValueLabel().getText(), "0.7");
    EXPECT_TRUE (log.changes.empty());

    // A movement of the slider itself shows in the label.
    knob.getSlider().setValue (0.25, juce::sendNotificationSync);
    EXPECT_EQ (knob.getValueLabel().getText(), "0.25");
}

TEST (GrimforgeKnobTest, AltDragOnTheDialSetsTheVariationAmountThroughTheHandle)
{
    // Style 0 with a caption: the handle's drag span is the knob's width, 50 pixels.
    const struct
    {
        // A plain drag adds 1/50 per pixel: 10 pixels up give 0.2, and 100 up would give 2 but
        // stop at 1. With Ctrl a pixel counts a twentieth of that, so 100 pixels give 0.1 and 25
        // give 0.025. Dragging down from 0 stays at 0.
        int fromY, toY;
        bool ctrl;
        float amount;
    } cases[] = {{200, 100, false, 1.0f}, {200, 100, true, 0.1f}, {200, 190, false, 0.2f}, {100, 200, false, 0.0f}, {200, 175, true, 0.025f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fromY) + " -> " + juce::String (c.toY) + (c.ctrl ? " with Ctrl" : ""));
        GrimforgeKnob knob (red, true, 0, true, "", green);
        knob.setSize (50, 65);
        EXPECT_FLOAT_EQ (knob.getHandle().getDragSpan(), 50.0f);

        const auto mods = juce::ModifierKeys (juce::ModifierKeys::altModifier | (c.ctrl ? juce::ModifierKeys::ctrlModifier : 0));
        auto& slider = knob.getSlider();
        const auto valueBefore = slider.getValue();
        slider.mouseDown (mouseAt (slider, {25.0f, (float) c.fromY}, mods));
        // The drag event carries the press position as well, as a real one would, so the distance
        // is measured from fromY.
        slider.mouseDrag (mouseAt (slider, {25.0f, (float) c.toY}, mods, {25.0f, (float) c.fromY}));

        EXPECT_NEAR (knob.getHandle().getAmount(), c.amount, 1.0e-6f);
        EXPECT_NEAR (knob.getLookAndFeelSettings().variationAmount, c.amount, 1.0e-6f);
        // With the variation range on, the Alt-drag belongs to the handle alone, and the knob's
        // own value must not move.
        EXPECT_EQ (slider.getValue(), valueBefore);
    }
}

TEST (GrimforgeKnobTest, DoubleClickOnTheHandleResetsTheAmountAndTellsTheListeners)
{
    struct AmountLog : GrimforgeKnob::AmountListener
    {
        void knobAmountChanged (GrimforgeKnob*, float amount) override { amounts.push_back (amount); }
        std::vector<float> amounts;
    } amounts;

    GrimforgeKnob knob (red, true, 0, true, "", green);
    knob.setSize (50, 65);
    knob.addAmountListener (&amounts);
    auto& handle = knob.getHandle();
    // On the handle itself the drag needs no Alt key.
    handle.mouseDown (mouseAt (handle, {5.0f, 40.0f}));
    handle.mouseDrag (mouseAt (handle, {5.0f, 20.0f}));
    // 20 pixels up over a span of 50 give 0.4; without a nonzero amount the reset below would
    // prove nothing.
    ASSERT_NEAR (handle.getAmount(), 0.4f, 1.0e-6f);

    handle.mouseDoubleClick (mouseAt (handle, {5.0f, 20.0f}));

    EXPECT_EQ (handle.getAmount(), 0.0f);
    EXPECT_EQ (knob.getLookAndFeelSettings().variationAmount, 0.0f);
    // Exactly two notices, one for the drag and one for the reset: the press alone sends none.
    EXPECT_EQ (amounts.amounts, (std::vector<float>{0.4f, 0.0f}));
}

TEST (GrimforgeKnobTest, WithoutTheVariationRangeAltDragTurnsTheKnob)
{
    GrimforgeKnob knob (red, false, 0, true, "", green);
    knob.setSize (50, 65);
    auto& slider = knob.getSlider();
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);

    slider.mouseDown (mouseAt (slider, {25.0f, 40.0f}, alt));
    slider.mouseDrag (mouseAt (slider, {25.0f, 10.0f}, alt, {25.0f, 40.0f}));
    slider.mouseUp (mouseAt (slider, {25.0f, 10.0f}, alt, {25.0f, 40.0f}));
    // The tooltip and the handle's place are checked after a paint, as in the test that expects
    // both to be there.
    paintToImage (knob);

    EXPECT_GT (slider.getValue(), 0.0);
    EXPECT_EQ (knob.getHandle().getAmount(), 0.0f);
    // The handle object exists even without the variation range, but it is not a child of the knob
    // and so cannot be seen or clicked; -1 is JUCE's answer for a component that is no child.
    EXPECT_EQ (knob.getIndexOfChildComponent (&knob.getHandle()), -1);
    EXPECT_TRUE (slider.getTooltip().isEmpty());
}

TEST (GrimforgeKnobTest, VariationArcSpansAboutSixTenthsOfARadianEachSideOfTheValue)
{
    // With the default angles (1.2 pi .. 2.8 pi) an amount of 0.1 reaches 0.63 rad each side.
    EXPECT_NEAR (GrimforgeKnobLAF::getVariationHalfAngle (1.2f * juce::MathConstants<float>::pi, 0.1f), 0.6317f, 1.0e-3f);

    VariationKnob v;
    // The value 0.5 lies at 1.2 pi + 0.5 x 1.6 pi = 2 pi, twelve o'clock, so the angles below are
    // offsets from the value.
    const auto top = juce::MathConstants<float>::twoPi;

    // Paints afresh on each call, so a probe shows the amount set just before it.
    auto probe = [&v] (float angle)
    { return pixel (paintToImage (v.knob), pointOnCircle (v.centre(), VariationKnob::ringRadius, angle)); };

    v.knob.getLookAndFeelSettings().variationAmount = 0.1f;

    for (const auto side : {-1.0f, 1.0f})
    {
        SCOPED_TRACE (side);
        // 0.5 rad lies inside the half angle of 0.63 and 0.75 rad outside it, which keeps the
        // probes clear of the blurred ends of the arc.
        EXPECT_TRUE (isMostly (probe (top + side * 0.5f), green)) << probe (top + side * 0.5f).toDisplayString (true);
    }

    // Beyond the arc: the value arc on the left, the track on the right.
    EXPECT_TRUE (isMostly (probe (top - 0.75f), red)) << probe (top - 0.75f).toDisplayString (true);
    EXPECT_FALSE (isMostly (probe (top + 0.75f), green));
    EXPECT_FALSE (isMostly (probe (top + 0.75f), red));

    // With no amount the value arc runs up to the value again: red just left of the top and no
    // green on the right.
    v.knob.getLookAndFeelSettings().variationAmount = 0.0f;
    EXPECT_TRUE (isMostly (probe (top - 0.3f), red));
    EXPECT_FALSE (isMostly (probe (top + 0.3f), green));
}

TEST (GrimforgeKnobTest, DisabledKnobGreysTrackValueAndLabelsButKeepsTheVariationArc)
{
    VariationKnob v;
    v.knob.getLookAndFeelSettings().variationAmount = 0.1f;
    v.knob.setEnabledState (false);

    EXPECT_FALSE (v.knob.getSlider().isEnabled());
    EXPECT_FALSE (v.knob.getHandle().isEnabled());
    EXPECT_EQ (v.knob.getValueLabel().findColour (juce::Label::textColourId), juce::Colour (0xffa0a0a0));
    EXPECT_EQ (v.knob.getCaptionLabel().findColour (juce::Label::textColourId), juce::Colour (0xffa0a0a0));

    const auto image = paintToImage (v.knob);
    const auto top = juce::MathConstants<float>::twoPi;
    // 1.5 rad before the value is well outside the variation arc, so this pixel shows the value
    // arc in its disabled grey.
    EXPECT_EQ (pixel (image, pointOnCircle (v.centre(), VariationKnob::ringRadius, top - 1.5f)), juce::Colour (0xff808080));
    EXPECT_TRUE (isMostly (pixel (image, pointOnCircle (v.centre(), VariationKnob::ringRadius, top + 0.5f)), green));

    // A disabled handle ignores drags.
    auto& handle = v.knob.getHandle();
    handle.mouseDown (mouseAt (handle, {5.0f, 40.0f}));
    handle.mouseDrag (mouseAt (handle, {5.0f, 0.0f}));
    // The same 40 pixels on an enabled handle would give 0.4, as the span is 100 here.
    EXPECT_EQ (handle.getAmount(), 0.0f);
}

TEST (GrimforgeKnobTest, TheHandleRidesTheRimAtTheValuesAngleAndTheDialOffersTheTooltip)
{
    VariationKnob v;
    paintToImage (v.knob);

    // r = 0.5 x 100 x 0.8 - 2 = 38, s = 18, tx = ty = 41: the handle's corner rides a circle of
    // radius 38 around (41, 39), at the value's angle less a quarter turn.
    const auto expected = [] (double value)
    {
        // For 0.5 the angle is 2 pi - pi / 2, giving (41, 1), the top of the rim; for 0 it is 0.7
        // pi, giving about (19, 70), lower left.
        const auto a = juce::MathConstants<double>::pi * (1.2 + 1.6 * value) - juce::MathConstants<double>::halfPi;
        return juce::Point<double> (std::cos (a) * 38.0 + 41.0, std::sin (a) * 38.0 + 39.0);
    };

    for (const auto value : {0.5, 0.0, 1.0, 0.3})
    {
        SCOPED_TRACE (value);
        v.knob.getSlider().setValue (value, juce::dontSendNotification);
        // Setting the value does not place the handle. Only this paint does, so without it the
        // bounds would still be those of the previous value.
        paintToImage (v.knob);
        const auto handle = v.knob.getHandle().getBounds();
        EXPECT_NEAR (handle.getX(), expected (value).x, 1.0);
        EXPECT_NEAR (handle.getY(), expected (value).y, 1.0);
        EXPECT_EQ (handle.getWidth(), 18);
    }

    EXPECT_EQ (v.knob.getSlider().getTooltip(), "Add variation range using Alt & Click");
}

TEST (GrimforgeKnobTest, LayoutStylesPlaceSliderHandleAndValueLabel)
{
    using R = juce::Rectangle<int>;
    const struct
    {
        int style;
        bool caption, variation;
        int w, h;
        R slider, handle, value;
        // With the caption shown the span is the knob's full width, even where the slider is only
        // 78 wide; with it hidden the span equals the slider's side.
        float span;
    } cases[] = {
        // Caption shown, style 0: captionH 22, valueH 15; the value label inside the dial's lower part.
        {0, true, false, 100, 100, {0, 6, 100, 100}, {0, 0, 80, 80}, {30, 61, 40, 15}, 100.0f},
        // Style 1: n 22, d 78.
        {1, true, false, 100, 100, {11, 11, 78, 78}, {0, 0, 80, 80}, {0, 78, 100, 22}, 100.0f},
        // Caption hidden, style 0 with the variation range: d = W - 20.
        {0, false, true, 100, 100, {10, 0, 80, 80}, {0, 0, 80, 80}, {30, 40, 40, 15}, 80.0f},
        {0, false, false, 100, 100, {0, 0, 100, 100}, {0, 0, 80, 80}, {30, 50, 40, 15}, 100.0f},
        // Style 1 hidden: s = W - valueH.
        {1, false, false, 100, 100, {7, 0, 85, 85}, {0, 0, 80, 80}, {0, 85, 100, 15}, 85.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.style) + (c.caption ? " caption" : "") + (c.variation ? " variation" : ""));
        GrimforgeKnob knob (red, c.variation, c.style, c.caption, "CAP", green);
        knob.setSize (c.w, c.h);
        EXPECT_EQ (knob.getSlider().getBounds(), c.slider);
        // The handle is 80 x 80 at the origin in all these cases because nothing has been painted
        // yet.
        EXPECT_EQ (knob.getHandle().getBounds(), c.handle);
        EXPECT_EQ (knob.getValueLabel().getBounds(), c.value);
        EXPECT_FLOAT_EQ (knob.getHandle().getDragSpan(), c.span);
    }

    // Style 4 places slider and handle as style 0 and leaves the value label; a style without a
    // layout places nothing.
    GrimforgeKnob style4 (red, false, 4, false, "", green);
    style4.setSize (60, 60);
    EXPECT_EQ (style4.getSlider().getBounds(), R (0, 0, 60, 60));
    // The empty rectangle shows that the layout never touched the label.
    EXPECT_EQ (style4.getValueLabel().getBounds(), R());

    GrimforgeKnob style2 (red, false, 2, true, "CAP", green);
    style2.setSize (60, 60);
    EXPECT_EQ (style2.getSlider().getBounds(), R());
    // The font is set even though this style places nothing, so it does not depend on the layout.
    EXPECT_EQ (style2.getValueLabel().getFont().getHeight(), 9.0f);
}
} // namespace vantric::test
