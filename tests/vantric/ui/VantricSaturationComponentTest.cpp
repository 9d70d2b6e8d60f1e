/*
 * Checks the saturation panel against formulas written out a second time: the gain that automatic
 * gain should set, the drive range a curve allows, and the reports that reach a listener. Expected
 * gains come from independentCurve through expectedGainDb, so they share no code with the
 * component. The tests build a fresh Saturation, work its controls, and compare the knobs and the
 * logged reports. Which calls notify and which stay silent matters, because one extra report would
 * upset the counts.
 */
#include "EffectPanelTestSupport.h"

#include <vantric/ui/VantricSaturationComponent.h>

#include <MessagePump.h>

#include <gtest/gtest.h>

#include <cmath>

namespace vantric::test
{
namespace
{
    // The curves as the saturator's documentation states them, written out here.
    double independentCurve (int id, double x)
    {
        // Curves that work on the absolute value put the sign back with this, or use it as their
        // limit; zero counts as positive.
        const auto sign = x < 0.0 ? -1.0 : 1.0;

        switch (id)
        {
            case 2:
                return std::erf (x);
            case 3:
                return std::atan (x);
            case 4:
                return std::exp (1.0 + 0.1 * x) - std::exp (1.0);
            // This curve and the next two raise to a fractional power, which gives NaN for a
            // negative base. expectedGainDb passes only positive x.
            case 5:
                return std::pow (1.0 + x, 1.5) - 1.0;
            case 6:
                return std::pow (x + 0.11494253, 1.35);
            case 7:
                return std::pow (x, 1.5);
            case 9:
                return (std::abs (x) + 1.5) * x / (x * x + 0.5 * std::abs (x) + 1.0);
            case 11:
                return std::abs (x) < 1.0 ? std::sin (x * juce::MathConstants<double>::pi / 2.0) : sign;
            case 12:
                return sign * std::pow (std::atan (std::pow (std::abs (x), 1.3)), 1.0 / 1.3);
            case 13:
                return 2.0 * x / (std::abs (x) + 1.0) / 1.2;
            case 14:
                return sign * (1.0 - std::exp (-std::abs (x)));
            case 15:
                return std::abs (x) < 1.0 ? 1.5 * x - 0.5 * x * x * x : sign;
            case 16:
                return std::clamp (x, -1.0, 1.0);
            case 17:
                return std::abs (x);
            // Ids without a case of their own, such as 1 and 8 in the table below, are expected to
            // behave as tanh.
            default:
                return std::tanh (x);
        }
    }

    // Takes 0.4 as the undriven level and returns the gain that brings the curve's driven output
    // back to its output at 0.4. Curve 17 at 10 dB: x is 0.4 * 3.162 = 1.265, the ratio is 3.162,
    // the gain -10 dB. A drive of -10 dB makes the ratio smaller than one, and the cap then gives
    // 0, not a boost.
    double expectedGainDb (int id, double driveDb)
    {
        const auto x = 0.4 * std::pow (10.0, driveDb / 20.0);
        return std::min (0.0, -20.0 * std::log10 (independentCurve (id, x) / independentCurve (id, 0.4)));
    }

    struct Saturation
    {
        Saturation()
        {
            panel.setSize (400, 200);
            panel.addListener (&reports);
        }

        juce::Slider& drive() { return panel.getKnob (0)->getSlider(); }
        juce::Slider& gain() { return panel.getKnob (1)->getSlider(); }

        // Declared before the panel, which is constructed from its config; members are built in
        // this order.
        DetachedContext context;
        VantricSaturationComponent panel{context.config};
        ParameterLog reports;
    };
} // namespace

TEST (VantricSaturationComponentTest, AutomaticGainKeepsADrivenSignalAtItsLevelForEveryCurve)
{
    const struct
    {
        int id;
        double driveDb;
    } cases[] = {{1, 12.0}, {2, 6.0}, {3, 20.0}, {4, 8.0}, {5, 10.0}, {6, 15.0}, {7, 18.0}, {9, 24.0}, {11, 3.0}, {12, 9.0}, {13, 30.0}, {14, 14.0}, {15, 4.0}, {16, 6.0}, {17, 10.0}, {1, -10.0}, {8, 0.0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("curve " + juce::String (c.id) + " at " + juce::String (c.driveDb) + " dB");
        Saturation s;
        // State 0 switches the automatic gain on, which has to happen before the drive moves. The
        // curve is also chosen before the drive, since choosing one can lower the drive.
        s.panel.setParameterState (0, true);
        s.panel.getComboBox (0)->setSelectedId (c.id, juce::sendNotificationSync);
        s.drive().setValue (c.driveDb, juce::sendNotificationSync);

        const auto expected = expectedGainDb (c.id, c.driveDb);
        EXPECT_NEAR (s.gain().getValue(), expected, 1.0e-4);
        // The label holds text, so the tolerance leaves room for a value rounded to two decimals,
        // at most 0.005 off.
        EXPECT_NEAR (s.panel.getKnob (1)->getValueLabel().getText().getDoubleValue(), expected, 0.006);
        EXPECT_NEAR (VantricSaturationComponent::automaticGainDb (c.id, c.driveDb), expected, 1.0e-6);
    }

    // Spot values: tanh at +12 dB gives back 7.7 dB, the hard clip at +6 dB all of its 6.
    EXPECT_NEAR (expectedGainDb (1, 12.0), -7.6862, 1.0e-3);
    EXPECT_NEAR (expectedGainDb (16, 6.0), -6.0, 1.0e-2);
}

TEST (VantricSaturationComponentTest, WithAutomaticGainOffTheDriveLeavesTheGainAlone)
{
    Saturation s;
    s.gain().setValue (-3.0, juce::dontSendNotification);
    // The drive does notify, so a handler that moved the gain would run here. The gain was set
    // silently, which keeps the log empty until this point.
    s.drive().setValue (20.0, juce::sendNotificationSync);
    EXPECT_EQ (s.gain().getValue(), -3.0);
    EXPECT_TRUE (s.reports.reports.empty());
}

TEST (VantricSaturationComponentTest, ACurveLimitsTheDriveItCanTake)
{
    const struct
    {
        int id;
        // The drive after the change and the new maximum are separate expectations: curve 4 turns
        // 30 into 10 while its range still runs to 40, whereas curve 7 brings both to 25.
        double driveBefore, driveAfter, maximum;
    } cases[] = {{7, 30.0, 25.0, 25.0}, {5, 30.0, 20.0, 20.0}, {6, 15.0, 15.0, 20.0}, {4, 30.0, 10.0, 40.0}, {4, 5.0, 5.0, 40.0}, {1, 30.0, 30.0, 40.0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        Saturation s;
        s.drive().setValue (c.driveBefore, juce::dontSendNotification);
        // A combo box does not notify when the id it is given is already selected. Going silently
        // to 17 first makes the next selection a real change for each id in the table.
        s.panel.getComboBox (0)->setSelectedId (17, juce::dontSendNotification);
        s.panel.getComboBox (0)->setSelectedId (c.id, juce::sendNotificationSync);

        EXPECT_DOUBLE_EQ (s.drive().getValue(), c.driveAfter);
        EXPECT_EQ (s.drive().getMinimum(), VantricSaturationComponent::minimumDriveDb);
        EXPECT_EQ (s.drive().getMaximum(), c.maximum);
        EXPECT_EQ (s.drive().getInterval(), 0.1);
        // A single report means that lowering the drive adds none of its own.
        ASSERT_EQ (s.reports.reports.size(), 1u);
        EXPECT_EQ (s.reports.reports[0].name, "saturation_type");
        EXPECT_EQ (s.reports.reports[0].value, (float) c.id);
    }

    // A cut drive re-runs the automatic gain for the new curve.
    Saturation s;
    s.panel.setParameterState (0, true);
    s.drive().setValue (30.0, juce::dontSendNotification);
    s.panel.getComboBox (0)->setSelectedId (7, juce::sendNotificationSync);
    // Curve 7 is a power of 1.5, so 25 dB of drive needs 1.5 * 25 = 37.5 dB taken back. A gain
    // worked out from the old 30 dB would be -45.
    EXPECT_NEAR (s.gain().getValue(), expectedGainDb (7, 25.0), 1.0e-4);
}

TEST (VantricSaturationComponentTest, SwitchesCurveAndOversamplingReportAndSettersReachThemByIndex)
{
    Saturation s;
    s.panel.getKnob (4)->getSlider().setValue (2.0, juce::sendNotificationSync);
    s.panel.getKnob (2)->getSlider().setValue (200.0, juce::sendNotificationSync);
    s.panel.getButton (1)->setToggleState (true, juce::sendNotification);

    // Three controls were moved but two reports are expected: knob 2 adds none to this log.
    ASSERT_EQ (s.reports.reports.size(), 2u);
    EXPECT_EQ (s.reports.reports[0].name, "saturation_oversampling");
    EXPECT_EQ (s.reports.reports[0].value, 2.0f);
    EXPECT_EQ (s.reports.reports[1].name, "saturation_bright_ON");
    EXPECT_EQ (s.reports.reports[1].value, 1.0f);

    s.reports.reports.clear();
    s.panel.setParameterState (0, true);
    s.panel.setParameterState (1, false);
    s.panel.setParameterValue (3, 5000.0f);
    EXPECT_TRUE (s.panel.getButton (0)->getToggleState());
    EXPECT_FALSE (s.panel.getButton (1)->getToggleState());
    EXPECT_EQ (s.panel.getKnob (3)->getSlider().getValue(), 5000.0);
    EXPECT_TRUE (s.reports.reports.empty());

    // Unlike the two switches above, the curve reports after being set from outside, and only once
    // the message loop runs. The log is therefore still empty right after the call.
    s.panel.setParameterState (2, 3);
    EXPECT_TRUE (s.reports.reports.empty());
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return !s.reports.reports.empty(); },
                                            sonaplex::test::waitLimitMs));
    EXPECT_EQ (s.panel.getComboBox (0)->getSelectedId(), 3);

    // Indices that name no control change nothing.
    s.reports.reports.clear();

    for (const auto index : {-1, 3, 5, 99})
    {
        s.panel.setParameterState (index, 1);
        s.panel.setParameterValue (index, 1.0f);
    }

    // A curve report arrives through the message loop, so checking without pumping first would
    // pass even if one were on its way.
    sonaplex::test::pumpMessages (30);
    EXPECT_TRUE (s.reports.reports.empty());
    EXPECT_EQ (s.panel.getComboBox (0)->getSelectedId(), 3);
}
} // namespace vantric::test
