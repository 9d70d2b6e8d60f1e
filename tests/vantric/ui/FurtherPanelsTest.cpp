/*
 * Drives the smaller effect panels on a real processor's store, through PanelHost, and on a
 * DetachedContext without one, and checks what their controls show and report and where they sit.
 * A test on a store first builds a throwaway panel to learn the control names, binds those names
 * to host parameters, then builds the panel under test and calls configure() before it reads a
 * knob. Some notices come at once and others through the message loop, so the tests pump messages
 * both to receive a late report and to show that none arrives. The log test also works on a file
 * on disk, which its fixture empties before and removes after.
 */
#include "EffectPanelTestSupport.h"

#include <vantric/ui/VantricFlangerComponent.h>
#include <vantric/ui/VantricFourKnobComponent.h>
#include <vantric/ui/VantricNoiseGateComponent.h>
#include <vantric/ui/VantricSaturationComponent.h>
#include <vantric/ui/VantricSingleKnobComponent.h>
#include <vantric/ui/VantricTransientShaperComponent.h>
#include <vantric/ui/VantricTwoKnobComponent.h>

#include <platform/ProductFolders.h>
#include <vesk_core/diagnostics/PluginLogs.h>

#include <MessagePump.h>

#include <gtest/gtest.h>

#include <limits>

namespace vantric::test
{
namespace
{
    /** A host whose "panel" object binds each name to host parameter i (range -50..50,
        default 5, skew 1), the panel's "integer" attribute as asked. */
    PanelHost bindingHost (const juce::StringArray& names, bool integer = false)
    {
        // The position in names doubles as the host parameter's number, so a test that calls
        // setParameterValue (2, ...) moves the control named names[2]. The lambda captures copies,
        // so it does not depend on the caller's list.
        return PanelHost ([names, integer] (vesk::UiDefinition& panel)
                          {
                              for (int i = 0; i < names.size(); ++i)
                                  panel.bindToParameter (i, names[i], names[i], -50.0f, 50.0f, 5.0f, 1.0f);

                              if (integer)
                                  panel.getGuiNode().setProperty ("integer", true, nullptr); });
    }

    /** Starts with an existing, empty "tolvane.log", so the plug-in log writes; removes it after. */
    class PluginLogTest : public ::testing::Test
    {
    protected:
        // Lines reach the file through the log writer's thread: each test's land before its file goes.
        void SetUp() override
        {
            // Lines still queued from earlier tests must land before the file goes, or they would
            // be counted here. Only then is the file replaced by an empty one and the log instance
            // dropped, so that this test's logging starts anew on that file.
            ASSERT_TRUE (vesk::PluginLogs::waitUntilWritten (sonaplex::test::waitLimitMs));
            logFile().deleteFile();
            ASSERT_TRUE (logFile().create().wasOk());
            vesk::PluginLogs::deleteInstance();
        }

        void TearDown() override
        {
            // The same order as in SetUp: write out what is queued, drop the instance, then delete
            // the file, so that no late line brings it back for the next test.
            EXPECT_TRUE (vesk::PluginLogs::waitUntilWritten (sonaplex::test::waitLimitMs));
            vesk::PluginLogs::deleteInstance();
            logFile().deleteFile();
        }

        static juce::File logFile() { return sonaplex::platform::getUserDataFolder().getChildFile ("tolvane.log"); }

        // Waits for the writer's thread before reading, since a line just logged may not be on
        // disk yet. The wait uses EXPECT because gtest's ASSERT macros return without a value and
        // cannot stand in a function that returns one.
        static juce::StringArray logLines()
        {
            EXPECT_TRUE (vesk::PluginLogs::waitUntilWritten (sonaplex::test::waitLimitMs));
            juce::StringArray lines;
            logFile().readLines (lines);
            lines.removeEmptyStrings();
            return lines;
        }
    };

    // Allows one pixel on each of the four numbers, as the layouts round fractions: an expected
    // width of 77 accepts 76 to 78. Both rectangles are printed on failure, so one wrong edge can
    // be judged in its context.
    void expectNear (juce::Rectangle<int> actual, juce::Rectangle<int> expected)
    {
        EXPECT_NEAR (actual.getX(), expected.getX(), 1) << actual.toString() << " vs " << expected.toString();
        EXPECT_NEAR (actual.getY(), expected.getY(), 1) << actual.toString() << " vs " << expected.toString();
        EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1) << actual.toString() << " vs " << expected.toString();
        EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1) << actual.toString() << " vs " << expected.toString();
    }
} // namespace

TEST_F (PluginLogTest, KnobsThatFollowTheStoreLogValuesThatAreNotNumbers)
{
    // Factories rather than finished panels, because the loop makes each kind twice: once to ask
    // for its names and once on the host that binds them.
    const auto panels = std::vector<std::function<std::unique_ptr<VantricAudioEffectUI> (const vesk::ObjConfig&)>>{
        [] (const vesk::ObjConfig& c)
        { return std::make_unique<VantricNoiseGateComponent> (c); },
        [] (const vesk::ObjConfig& c)
        { return std::make_unique<VantricTransientShaperComponent> (c); },
        [] (const vesk::ObjConfig& c)
        { return std::make_unique<VantricFlangerComponent> (c); },
    };

    // Runs on over the panels, as they share one log file that is not emptied in between: two odd
    // values per panel give 2, 4 and then 6 lines.
    int expectedLines = 0;

    for (const auto& make : panels)
    {
        // The host has to know the control names before the real panel exists, so a temporary
        // panel on a context without a store supplies them.
        DetachedContext probe;
        const auto names = make (probe.config)->getControlNames();
        SCOPED_TRACE (names[0]);
        auto host = bindingHost (names);
        auto panel = make (host.configFor());
        SliderLog sliders;

        for (int i = 0; i < panel->getNumKnobs(); ++i)
            panel->getKnob (i)->getSlider().addListener (&sliders);

        // Configuring may itself move the sliders. Its notices are pumped through and cleared
        // here, so that whatever the log holds later comes from the store changes below.
        panel->configure();
        sonaplex::test::pumpMessages (30);
        sliders.changes.clear();
        auto& slider = panel->getKnob (1)->getSlider();
        const auto suffix = slider.getTextValueSuffix();

        // Text that holds a number counts as that number. The expected value is clamped to the
        // slider's own range, because these panels do not take over the bound -50..50, and may be
        // off by one interval for snapping.
        host.setParameterValue (1, "-6");
        EXPECT_NEAR (slider.getValue(), juce::jlimit (slider.getMinimum(), slider.getMaximum(), -6.0), slider.getInterval());

        // Text after the number is ignored: the unit suffix and the words behind it still leave 1.
        host.setParameterValue (1, "1" + suffix + " and more");
        EXPECT_NEAR (slider.getValue(), juce::jlimit (slider.getMinimum(), slider.getMaximum(), 1.0), slider.getInterval());

        const auto before = slider.getValue();

        // Neither infinity nor NaN may reach the slider: it keeps the value it had, and each of
        // the two adds one line to the log.
        for (const auto odd : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        {
            host.setParameterValue (1, odd);
            EXPECT_EQ (slider.getValue(), before);
            expectedLines += 1;
        }

        // The value checks above saw the knob move, so an empty list after pumping shows that
        // following the store stays silent, even for listeners told late.
        sonaplex::test::pumpMessages (30);
        EXPECT_TRUE (sliders.changes.empty());

        const auto lines = logLines();
        // Asserted rather than expected, since the checks below look at the line at expectedLines
        // - 1, which is the one written for this panel's NaN.
        ASSERT_EQ (lines.size(), expectedLines);
        EXPECT_TRUE (lines[expectedLines - 1].endsWith ("|]  DEBUG: unusual value for slider")) << lines[expectedLines - 1];
        EXPECT_TRUE (lines[expectedLines - 1].contains (":[vantric::")) << lines[expectedLines - 1];
    }
}

TEST (FurtherPanelsTest, TheNoiseGateTakesRangeAndValueOfEachKnobsAttribute)
{
    DetachedContext probe;
    const auto names = VantricNoiseGateComponent (probe.config).getControlNames();
    auto host = bindingHost (names, true);
    // Set before the panel is built, so knob 2 can show 12 only if configure() reads the current
    // store value; the other knobs show the attribute's default of 5.
    host.setParameterValue (2, 12.0);
    VantricNoiseGateComponent gate (host.configFor());
    gate.configure();

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        auto& slider = gate.getKnob (i)->getSlider();
        EXPECT_EQ (slider.getMinimum(), -50.0);
        EXPECT_EQ (slider.getMaximum(), 50.0);
        // The step of 1 comes from the "integer" attribute that bindingHost set on the panel,
        // while the range and the double-click value come from the binding.
        EXPECT_EQ (slider.getInterval(), 1.0);
        EXPECT_EQ (slider.getDoubleClickReturnValue(), 5.0);
        EXPECT_EQ (slider.getValue(), i == 2 ? 12.0 : 5.0);
    }

    // Transient shaper and flanger only follow: their knobs keep the ranges they were made with.
    VantricTransientShaperComponent shaper (host.configFor());
    shaper.configure();
    EXPECT_EQ (shaper.getKnob (0)->getSlider().getMaximum(), 100.0);
}

TEST (FurtherPanelsTest, TheSideChainSwitchEnablesSourceAndGainAndEveryChoiceReports)
{
    DetachedContext context;
    VantricNoiseGateComponent gate (context.config);
    ParameterLog reports;
    gate.addListener (&reports);
    // The panel starts with its side chain off, so source and gain are disabled before anything is
    // set.
    EXPECT_FALSE (gate.getComboBox (0)->isEnabled());
    EXPECT_FALSE (gate.getKnob (0)->getEnabledState());

    // The switch reports at once, without pumping, and true arrives as 1.0f because reports carry
    // floats.
    gate.setParameterState (0, true);
    EXPECT_TRUE (gate.getComboBox (0)->isEnabled());
    EXPECT_TRUE (gate.getKnob (0)->getEnabledState());
    ASSERT_EQ (reports.reports.size(), 1u);
    EXPECT_EQ (reports.reports[0].name, "noise_gate_sidechain_on");
    EXPECT_EQ (reports.reports[0].value, 1.0f);

    // The choice reports through the message loop: straight after the call the count is still 1,
    // and the second report comes only while pumping.
    gate.setParameterState (1, 2);
    EXPECT_EQ (reports.reports.size(), 1u);
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return reports.reports.size() == 2; },
                                            sonaplex::test::waitLimitMs));
    EXPECT_EQ (reports.reports[1].name, "noise_gate_sidechain_source");
    EXPECT_EQ (reports.reports[1].value, 2.0f);

    // A change made on the button itself takes the same path as the setter: the gain knob is
    // disabled again and 0 is reported before the call returns.
    gate.getButton (0)->setToggleState (false, juce::sendNotification);
    EXPECT_FALSE (gate.getKnob (0)->getSlider().isEnabled());
    EXPECT_EQ (reports.reports.back().value, 0.0f);

    // The flanger's knobs tell their own listeners, later; its wave choice reports.
    VantricFlangerComponent flanger (context.config);
    SliderLog sliders;
    flanger.getKnob (3)->getSlider().addListener (&sliders);
    // The gate's reports are still in this log, so the wait below looks for the name
    // "flanger_wave" and not for a count.
    flanger.addListener (&reports);
    flanger.setParameterValue (3, 40.0f);
    flanger.setParameterState (0, 4);
    // Nothing may have reached the slider's listener yet, as the setter's notice is still queued
    // in the message loop.
    EXPECT_TRUE (sliders.changes.empty());
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return !sliders.changes.empty() && reports.reports.back().name == "flanger_wave"; },
                                            sonaplex::test::waitLimitMs));
    EXPECT_EQ (sliders.changes[0], (std::pair<juce::String, double> ("flanger_feedback", 40.0)));
    EXPECT_EQ (reports.reports.back().value, 4.0f);
}

TEST (FurtherPanelsTest, SmallPanelsBindTheirKnobsAndReportTheirChanges)
{
    // The single knob's names begin with its caption: the knob binds the name after it.
    DetachedContext probe;
    const auto singleNames = VantricSingleKnobComponent (probe.config).getControlNames();
    ASSERT_EQ (singleNames.size(), 2);
    // Parameter 0 gets a filler name so that the knob's name keeps its index 1 in both lists;
    // parameter 1 is then the one that moves the knob.
    auto host = bindingHost ({"unused", singleNames[1]});
    host.setParameterValue (1, -7.0);
    VantricSingleKnobComponent single (host.configFor());
    single.configure();
    EXPECT_EQ (single.getKnob (0)->getSlider().getValue(), -7.0);
    EXPECT_EQ (single.getKnob (0)->getSlider().getMinimum(), -50.0);

    ParameterLog reports;
    // One log serves all three panels, so its indices run on: 0 is the single knob, 1 the two-knob
    // panel, 2 the four-knob panel and 3 the wave choice. The changes are sent synchronously, so
    // no pumping is needed between them.
    single.addListener (&reports);
    single.getKnob (0)->getSlider().setValue (3.0, juce::sendNotificationSync);
    ASSERT_EQ (reports.reports.size(), 1u);
    EXPECT_EQ (reports.reports[0].name, "sidechain_gain");

    DetachedContext context;
    VantricTwoKnobComponent two (context.config);
    VantricFourKnobComponent four (context.config);
    two.addListener (&reports);
    four.addListener (&reports);
    two.getKnob (1)->getSlider().setValue (6.0, juce::sendNotificationSync);
    four.getKnob (2)->getSlider().setValue (8000.0, juce::sendNotificationSync);
    two.getComboBox (0)->setSelectedId (3, juce::sendNotificationSync);
    ASSERT_EQ (reports.reports.size(), 4u);
    EXPECT_EQ (reports.reports[1].name, "post_gain");
    EXPECT_EQ (reports.reports[2].name, "high_cut");
    EXPECT_EQ (reports.reports[2].value, 8000.0f);
    EXPECT_EQ (reports.reports[3].name, "ringmod_wave");
    EXPECT_EQ (reports.reports[3].value, 3.0f);

    // Knob values set by the owner are shown silently.
    four.setParameterValue (0, -3.5f);
    // The label shows two decimals, so -3.5 reads "-3.50", and the count stays at the four reports
    // made before.
    EXPECT_EQ (four.getKnob (0)->getValueLabel().getText(), "-3.50");
    EXPECT_EQ (reports.reports.size(), 4u);
}

TEST (FurtherPanelsTest, SettersWithIndicesThatNameNoControlChangeNothing)
{
    DetachedContext context;
    std::vector<std::unique_ptr<VantricAudioEffectUI>> panels;
    panels.push_back (std::make_unique<VantricNoiseGateComponent> (context.config));
    panels.push_back (std::make_unique<VantricTransientShaperComponent> (context.config));
    panels.push_back (std::make_unique<VantricFlangerComponent> (context.config));
    panels.push_back (std::make_unique<VantricSaturationComponent> (context.config));
    panels.push_back (std::make_unique<VantricSingleKnobComponent> (context.config));
    panels.push_back (std::make_unique<VantricTwoKnobComponent> (context.config));
    panels.push_back (std::make_unique<VantricFourKnobComponent> (context.config));

    for (auto& panel : panels)
    {
        ParameterLog reports;
        panel->addListener (&reports);
        // Takes a snapshot of the knob values in index order, so that one vector comparison covers
        // a whole panel.
        const auto knobValues = [&panel]
        {
            std::vector<double> values;

            for (int i = 0; i < panel->getNumKnobs(); ++i)
                values.push_back (panel->getKnob (i)->getSlider().getValue());

            return values;
        };
        const auto before = knobValues();

        // The panels differ in their number of knobs, so an index that names a knob on one may
        // name none on another. The check below skips it where it is valid, and both setters get
        // the rest.
        for (const auto index : {-1, 6, 7, 42})
        {
            if (index >= 0 && index < panel->getNumKnobs())
                continue;

            panel->setParameterValue (index, 1.0f);
            panel->setParameterState (index, 1);
        }

        // State indices are counted apart from knob indices. Only knob values are compared
        // afterwards, so a panel on which state 2 does name a control passes as well.
        panel->setParameterState (2, 1);
        // Gives changes that travel through the message loop time to land before the second
        // snapshot.
        sonaplex::test::pumpMessages (20);
        EXPECT_EQ (knobValues(), before) << panel->getKnob (0)->getSlider().getComponentID();
    }
}

TEST (FurtherPanelsTest, LayoutsPlaceTheControlsAsEachPanelSays)
{
    using R = juce::Rectangle<int>;
    DetachedContext context;

    VantricSingleKnobComponent single (context.config);
    // setSize() runs the layout synchronously, so the bounds can be read at once, without a window
    // or a message loop.
    single.setSize (400, 200);
    expectNear (single.getKnob (0)->getBounds(), R (41, 50, 77, 77));
    expectNear (single.getLabel (0)->getBounds(), R (20, 20, 120, 12));

    VantricNoiseGateComponent gate (context.config);
    gate.setSize (400, 200);
    expectNear (gate.getButton (0)->getBounds(), R (2, 20, 13, 13));
    expectNear (gate.getKnob (0)->getBounds(), R (41, 50, 77, 77));
    expectNear (gate.getSecondLabel (1)->getBounds(), R (296, 15, 110, 11));
    expectNear (gate.getKnob (1)->getBounds(), R (164, 39, 110, 110));
    // The large knobs stand 132 pixels apart: 164 for knob 1 and 164 + 2 x 132 = 428 for knob 3.
    // That lies beyond the panel's width of 400, so the layout does not squeeze them to fit.
    expectNear (gate.getKnob (3)->getBounds(), R (428, 39, 110, 110));
    expectNear (gate.getLabel (1)->getBounds(), R (20, 140, 80, 10));
    expectNear (gate.getComboBox (0)->getBounds(), R (16, 170, 73, 24));

    VantricTransientShaperComponent shaper (context.config);
    shaper.setSize (400, 200);
    expectNear (shaper.getKnob (0)->getBounds(), R (54, 20, 72, 72));
    expectNear (shaper.getKnob (2)->getBounds(), R (273, 20, 72, 72));

    VantricFlangerComponent flanger (context.config);
    flanger.setSize (600, 200);
    expectNear (flanger.getKnob (0)->getBounds(), R (39, 0, 95, 95));
    // Knob indices do not follow the positions. The columns start near 39, 181, 324 and 466, about
    // 142 apart; knob 4 is in the third column of the top row and knob 2 in the fourth, while knob
    // 5 is in the second column of the lower row.
    expectNear (flanger.getKnob (4)->getBounds(), R (324, 0, 95, 95));
    expectNear (flanger.getKnob (2)->getBounds(), R (466, 0, 95, 95));
    expectNear (flanger.getKnob (5)->getBounds(), R (181, 100, 95, 95));
    // The choice is one column step wide and reaches from the middle of the third column (324 +
    // 47) to the middle of the fourth (466 + 47).
    expectNear (flanger.getComboBox (0)->getBounds(), R (371, 135, 142, 25));

    VantricTwoKnobComponent two (context.config);
    two.setSize (400, 200);
    expectNear (two.getKnob (1)->getBounds(), R (219, 20, 110, 110));
    // Centred in the panel: (400 - 165) / 2 is about 117.
    expectNear (two.getComboBox (0)->getBounds(), R (117, 150, 165, 24));

    VantricSaturationComponent saturation (context.config);
    saturation.setSize (600, 200);
    expectNear (saturation.getKnob (0)->getBounds(), R (40, 0, 95, 95));
    expectNear (saturation.getKnob (4)->getBounds(), R (40, 100, 95, 95));
    expectNear (saturation.getKnob (1)->getBounds(), R (466, 100, 95, 95));
    // This button and the choice below it share the middle of the panel, as 229 + 142 / 2 = 300,
    // half of 600.
    expectNear (saturation.getButton (1)->getBounds(), R (229, 20, 142, 25));
    expectNear (saturation.getComboBox (0)->getBounds(), R (229, 60, 142, 25));
    expectNear (saturation.getButton (0)->getBounds(), R (463, 20, 95, 25));

    VantricFourKnobComponent four (context.config);
    four.setSize (400, 200);
    expectNear (four.getKnob (0)->getBounds(), R (10, 30, 72, 72));
    // Each knob has a quarter of the width, 100 pixels, and starts 10 pixels into it: 10 + 3 x 100
    // = 310.
    expectNear (four.getKnob (3)->getBounds(), R (310, 30, 72, 72));
}
} // namespace vantric::test
