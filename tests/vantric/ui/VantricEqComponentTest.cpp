/*
 * Drives an equaliser editor together with a real MultiBandEq and checks that an edit made by
 * state index, handle, label or box ends up in the effect and in what the editor shows. Labels and
 * reports carry gains in decibels while the effect holds linear factors, so expected gains are
 * written as 10 ^ (dB / 20). State indices are grouped by kind of value and not by band, so their
 * meaning shifts with the number of bands. The editor works on the effect it is given, which
 * therefore has to outlive it.
 */
#include "EffectPanelTestSupport.h"

#include <vantric/ui/VantricEqComponent.h>

#include <MessagePump.h>

#include <gtest/gtest.h>

#include <cmath>

namespace vantric::test
{
namespace
{
    const juce::Colour responseColour (0xffa3b1bf);

    /** An editor of a real four-band equaliser at 48 kHz that jumps to its targets, 500 x 300. */
    struct Eq
    {
        Eq()
        {
            eq.prepare (48000.0, 512);
            // Without smoothing, a value or response read straight after an edit is already the
            // final one.
            eq.setSmoothing (false);
            editor = std::make_unique<VantricEqComponent> (context.config, eq);
            // Handle positions and the plot area follow from the size, so it is set before a test
            // asks for them.
            editor->setSize (500, 300);
            editor->addListener (&reports);
        }

        /** Presses a band's handle and drags the mouse to a point. */
        void dragHandle (int band, juce::Point<float> to)
        {
            // getHandlePosition() gives the top left corner; adding 5 in both directions reaches
            // the disc's centre, the point that stands for the band's frequency and gain.
            const auto handle = editor->getHandlePosition (band).toFloat() + juce::Point<float> (5.0f, 5.0f);
            editor->mouseDown (mouseAt (*editor, handle));
            editor->mouseDrag (mouseAt (*editor, to, {}, handle));
            editor->mouseUp (mouseAt (*editor, to, {}, handle));
        }

        DetachedContext context;
        MultiBandEq eq{2, 4};
        // Declared after the equaliser it refers to, so it is destroyed first.
        std::unique_ptr<VantricEqComponent> editor;
        ParameterLog reports;
    };

    // The tolerances allow for a line blended with its background by antialiasing; green is not
    // compared.
    bool isResponseLine (juce::Colour c)
    {
        return c.getAlpha() > 150 && std::abs (c.getRed() - responseColour.getRed()) < 40 && std::abs (c.getBlue() - responseColour.getBlue()) < 40;
    }
} // namespace

TEST (VantricEqComponentTest, WithFourBandsTheStateIndicesRunFrequenciesGainsQsThenTypes)
{
    Eq e;
    ASSERT_EQ (e.editor->getNumBands(), 4);

    // With four bands the index is group x 4 + band: 1, 5, 9 and 13 are the frequency, gain, Q and
    // type of band 1.
    e.editor->setParameterState (1, 750.0);
    e.editor->setParameterState (5, 6.0);
    e.editor->setParameterState (9, 2.5);
    e.editor->setParameterState (13, 2);

    EXPECT_FLOAT_EQ (e.eq.getBandFrequency (1), 750.0f);
    EXPECT_NEAR (e.eq.getBandGain (1), std::pow (10.0f, 6.0f / 20.0f), 1.0e-5f);
    EXPECT_FLOAT_EQ (e.eq.getBandQ (1), 2.5f);
    // Type 2 appears as item ID 3 further down: the IDs run one above the types, since a combo box
    // keeps 0 for no selection.
    EXPECT_EQ (e.eq.getBandType (1), 2);
    EXPECT_EQ (e.editor->getValueLabel (1, 0)->getText(), "750.0");
    EXPECT_EQ (e.editor->getValueLabel (1, 1)->getText(), "6.0");
    EXPECT_EQ (e.editor->getValueLabel (1, 2)->getText(), "2.5");

    // The type shows in the band's box once the asynchronous selection arrives.
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return e.editor->getFilterTypeBox (1)->getSelectedId() == 3; },
                                            sonaplex::test::waitLimitMs));

    // The other bands are untouched, and indices past the four groups change nothing.
    const auto before = std::vector<float>{e.eq.getBandFrequency (0), e.eq.getBandGain (2), e.eq.getBandQ (3)};
    // Four groups of four bands end at index 15, so 16 is the first one past them.
    e.editor->setParameterState (16, 100.0);
    e.editor->setParameterState (-1, 100.0);
    EXPECT_EQ ((std::vector<float>{e.eq.getBandFrequency (0), e.eq.getBandGain (2), e.eq.getBandQ (3)}), before);
}

TEST (VantricEqComponentTest, DraggingAHandleMovesItsBandAndReportsFrequencyThenGain)
{
    Eq e;
    const auto plot = e.editor->getPlotArea();

    // Far left: the label shows what the axis gives there, below 20 Hz; the effect takes 20 Hz.
    e.dragHandle (1, {-50.0f, -100.0f});
    EXPECT_LT (e.editor->getBandFrequency (1), 20.0f);
    EXPECT_LT (e.editor->getValueLabel (1, 0)->getText().getFloatValue(), 20.0f);
    EXPECT_FLOAT_EQ (e.eq.getBandFrequency (1), 20.0f);

    // To the top: +12 dB, shown and handed over as a factor.
    EXPECT_EQ (e.editor->getValueLabel (1, 1)->getText(), "12.0");
    EXPECT_NEAR (e.eq.getBandGain (1), std::pow (10.0f, 12.0f / 20.0f), 1.0e-4f);

    // One mouse move gives one report for each axis, with the gain in decibels and not as the
    // factor.
    ASSERT_EQ (e.reports.reports.size(), 2u);
    EXPECT_EQ (e.reports.reports[0].band, 1);
    EXPECT_EQ (e.reports.reports[0].name, "frequency");
    EXPECT_EQ (e.reports.reports[1].name, "gain");
    EXPECT_FLOAT_EQ (e.reports.reports[1].value, 12.0f);
    // The mouse went to (-50, -100), but the handle's centre stops at x = 0 and at the top of the
    // plot; the corner lies 5 pixels further out.
    EXPECT_EQ (e.editor->getHandlePosition (1), juce::Point<int> (-5, plot.getY() - 5));

    // Into the middle of the plot: the axes' frequency and gain at that point.
    const juce::Point<float> middle (250.0f, (float) plot.getCentreY());
    e.dragHandle (1, middle);
    EXPECT_NEAR (e.editor->getBandFrequency (1), e.editor->xToFrequency (250.0f), 1.0e-3f);
    EXPECT_NEAR (e.eq.getBandFrequency (1), e.editor->xToFrequency (250.0f), 1.0e-2f);
    // The vertical middle is 0 dB; the tolerance covers a centre that falls between whole pixels.
    EXPECT_NEAR (e.reports.reports.back().value, 0.0f, 0.2f);

    // After the release a drag moves nothing.
    e.reports.reports.clear();
    e.editor->mouseDrag (mouseAt (*e.editor, {400.0f, 100.0f}));
    EXPECT_TRUE (e.reports.reports.empty());
}

TEST (VantricEqComponentTest, TheGraphDrawsTheResponseTheEffectGives)
{
    Eq e;
    // Band 1 becomes a boost of 9 dB at 1 kHz with a Q of 2, and band 2 a cut of 8 dB at 4 kHz, so
    // the curve has clear slopes to test.
    e.editor->setParameterState (1, 1000.0);
    e.editor->setParameterState (5, 9.0);
    e.editor->setParameterState (9, 2.0);
    e.editor->setParameterState (2, 4000.0);
    e.editor->setParameterState (6, -8.0);
    const auto image = paintToImage (*e.editor);

    int checked = 0;

    // Away from the handles (100 Hz, 1 kHz, 4 kHz, 10 kHz), which are drawn over the line.
    for (const auto f : {200.0f, 600.0f, 1500.0f, 2500.0f, 6000.0f, 15000.0f})
    {
        SCOPED_TRACE (f);
        const auto x = (int) std::round (e.editor->frequencyToX (f));
        // The expected height comes from the effect's own magnitude, turned into decibels and then
        // into a pixel row.
        const auto y = e.editor->gainDbToY (20.0f * (float) std::log10 (e.eq.getMagnitude (f)));
        bool onLine = false;

        for (auto dy = -2; dy <= 2 && !onLine; ++dy)
            onLine = isResponseLine (pixel (image, {x, (int) std::round (y) + dy}));

        EXPECT_TRUE (onLine) << "at " << x << ", " << y;
        // A spot 25 pixels lower must be free of the line colour, otherwise a filled area would
        // pass as a line.
        EXPECT_FALSE (isResponseLine (pixel (image, {x, (int) std::round (y) + 25})));
        ++checked;
    }

    EXPECT_EQ (checked, 6);

    // Handles are discs of the line colour at the bands' frequencies and gains.
    const auto handle = e.editor->getHandlePosition (1) + juce::Point<int> (5, 5);
    EXPECT_EQ (pixel (image, handle), juce::Colour (0xffe8e8e8));
    EXPECT_NEAR ((float) handle.x, e.editor->frequencyToX (1000.0f), 1.0f);
    EXPECT_NEAR ((float) handle.y, e.editor->gainDbToY (9.0f), 1.0f);
}

TEST (VantricEqComponentTest, ValuesTypedOrDraggedOnTheLabelsSetTheBand)
{
    Eq e;
    e.editor->getValueLabel (2, 0)->setText ("250", juce::sendNotificationSync);
    // Above the top of the range: the band, and the report as well, get 12 instead of 20.
    e.editor->getValueLabel (2, 1)->setText ("20", juce::sendNotificationSync);
    e.editor->getValueLabel (2, 2)->setText ("3.5", juce::sendNotificationSync);

    EXPECT_FLOAT_EQ (e.eq.getBandFrequency (2), 250.0f);
    EXPECT_NEAR (e.eq.getBandGain (2), std::pow (10.0f, 12.0f / 20.0f), 1.0e-4f);
    EXPECT_FLOAT_EQ (e.eq.getBandQ (2), 3.5f);
    ASSERT_EQ (e.reports.reports.size(), 3u);
    EXPECT_EQ (e.reports.reports[0].name, "frequency");
    EXPECT_EQ (e.reports.reports[1].name, "gain");
    EXPECT_EQ (e.reports.reports[1].value, 12.0f);
    EXPECT_EQ (e.reports.reports[2].name, "qFactor");
    EXPECT_NEAR ((float) e.editor->getHandlePosition (2).x + 5.0f, e.editor->frequencyToX (250.0f), 1.0f);

    // A drag of 35 pixels down from a press on the gain: 12 dB - 35 x 24 / 350 = 9.6 dB.
    auto& gain = *e.editor->getValueLabel (2, 1);
    // The events are sent to the editor but name the label as their component, which tells the
    // editor which value is being dragged.
    e.editor->mouseDown (mouseAt (gain, {5.0f, 5.0f}));
    e.editor->mouseDrag (mouseAt (gain, {5.0f, 40.0f}, {}, {5.0f, 5.0f}));
    e.editor->mouseUp (mouseAt (gain, {5.0f, 40.0f}, {}, {5.0f, 5.0f}));
    EXPECT_EQ (gain.getText(), "9.6");
    EXPECT_NEAR (e.eq.getBandGain (2), std::pow (10.0f, 9.6f / 20.0f), 1.0e-4f);

    // And on the Q, 70 pixels up from 3.5: 3.5 + 70 x 6 / 350 = 4.7.
    auto& q = *e.editor->getValueLabel (2, 2);
    e.editor->mouseDown (mouseAt (q, {5.0f, 80.0f}));
    e.editor->mouseDrag (mouseAt (q, {5.0f, 10.0f}, {}, {5.0f, 80.0f}));
    // A drag writes the Q with two decimals, whereas setParameterState showed 2.5 with one.
    EXPECT_EQ (q.getText(), "4.70");
    EXPECT_EQ (e.reports.reports.back().name, "qFactor");
}

TEST (VantricEqComponentTest, TypesResetAndTheNumberOfBands)
{
    Eq e;
    e.editor->getFilterTypeBox (3)->setSelectedId (1, juce::sendNotificationSync);
    // Item ID 1 is type 0, and the report carries the type, not the ID.
    EXPECT_EQ (e.eq.getBandType (3), 0);
    ASSERT_FALSE (e.reports.reports.empty());
    EXPECT_EQ (e.reports.reports.back().band, 3);
    EXPECT_EQ (e.reports.reports.back().name, "filterType");
    EXPECT_EQ (e.reports.reports.back().value, 0.0f);

    // Index 4 is the gain of band 0 and 7 that of band 3, so the reset has a boost and a cut to
    // undo.
    e.editor->setParameterState (4, 6.0);
    e.editor->setParameterState (7, -6.0);
    // The click is posted, so the loop below has to wait until the gain is back at a factor of 1,
    // which is 0 dB.
    e.editor->getResetButton().triggerClick();
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return e.editor->getBandGain (0) == 1.0f; },
                                            sonaplex::test::waitLimitMs));

    for (int band = 0; band < 4; ++band)
    {
        EXPECT_EQ (e.editor->getValueLabel (band, 1)->getText(), "0.0");
        EXPECT_FLOAT_EQ (e.eq.getBandGain (band), 1.0f);
        EXPECT_EQ (e.editor->getHandlePosition (band).y + 5, (int) e.editor->gainDbToY (0.0f));
    }

    e.editor->getBandCountBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (e.editor->getNumBands(), 2);
    EXPECT_EQ (e.editor->getValueLabel (1, 2)->getName(), "Q1");
    // A band that is no longer shown has no label, so callers must expect null here.
    EXPECT_EQ (e.editor->getValueLabel (2, 0), nullptr);
    // Two bands split the 500 pixels into columns of 250, and the box is 10 narrower than its
    // column.
    EXPECT_EQ (e.editor->getFilterTypeBox (1)->getBounds(), juce::Rectangle<int> (250, 38, 240, 16));

    // Two bands now: index 3 is band 1's gain.
    e.editor->setParameterState (3, 3.0);
    EXPECT_NEAR (e.eq.getBandGain (1), std::pow (10.0f, 3.0f / 20.0f), 1.0e-5f);
}

TEST (VantricEqComponentTest, AnEqualiserWithoutBandsStillLaysOutOneColumn)
{
    DetachedContext context;
    MultiBandEq none (2, 0);
    VantricEqComponent editor (context.config, none);
    editor.setSize (300, 200);
    // The editor shows one column even though the effect has no band behind it.
    EXPECT_EQ (editor.getNumBands(), 1);
    paintToImage (editor);

    // With one column, index 1 is its gain and 0 its frequency. A negative and then a zero
    // frequency have no place on a logarithmic axis, and painting must still get through.
    editor.setParameterState (1, 6.0);
    editor.setParameterState (0, -5.0);
    editor.getValueLabel (0, 0)->setText ("0", juce::sendNotificationSync);
    paintToImage (editor);
    // Editing the spare column must not add a band to the effect.
    EXPECT_EQ (none.getNumBands(), 0);
}
} // namespace vantric::test
