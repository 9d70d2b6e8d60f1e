/*
 * Tests a side panel of four parameter sliders and two switches against a real plugin store. A
 * SidePanel fixture builds and configures the panel. Tests then either act on the controls and
 * read the store, or change the store and read the controls. Slider rows and parameter slots are
 * numbered differently, and both numbers appear in the checks. HitRecorder and WriteCounter show
 * that loading a state neither reports usage nor writes back.
 */
#include "PanelsTestSupport.h"

#include <Source/Panels/DynamicInputPanel.h>
#include <Source/Panels/SliderLAF.h>

#include <gtest/gtest.h>

using namespace sonaplex::test;

namespace
{
const juce::Colour captionColour (0x99ffffff), disabledCaptionColour (0x26ffffff);

// Slots by the definition: Amplitude 19, Frequency 17, Bandwidth 18, Variation 16.
struct SidePanel
{
    explicit SidePanel (bool storedMidi = false)
    {
        if (storedMidi)
            store.nonAutomatable().setProperty ("pButtonStateMidiModeOn", true, nullptr);

        panel = std::make_unique<DynamicInputPanel> (store.config);
        panel->setBounds (0, 0, 360, 525);
        panel->configure();
        settle();
    }

    juce::var stored (const char* key) { return store.nonAutomatable().getProperty (key); }

    juce::Colour captionOf (int row) { return panel->getCaption (row).findColour (juce::Label::textColourId); }

    // A pixel of the slider's track, left of the thumb.
    juce::Colour trackPixel (int row)
    {
        auto& slider = panel->getSlider (row);
        // The whole panel is painted, so the slider's bounds within the panel can serve as image
        // coordinates.
        const auto image = paintToImage (*panel);
        return image.getPixelAt (slider.getRight() - 12, slider.getBounds().getCentreY());
    }

    PluginStore store;
    std::unique_ptr<DynamicInputPanel> panel;
};

void click (juce::Button& button)
{
    // The click is only posted here; settling delivers it, so callers can check its effects at
    // once.
    button.triggerClick();
    settle();
}
} // namespace

TEST (DynamicInputPanelTest, LaysOutFourRowsAndTheTwoSwitches)
{
    SidePanel side;
    // Rows repeat every 73 pixels (68, 141, 214, 287), and each slider starts where its caption
    // ends: 68 + 26 is 94. A slider's 21 + 318 leaves 21 of the 360 pixels at the right.
    const struct
    {
        int row;
        juce::Rectangle<int> caption, slider;
    } rows[] = {{0, {72, 68, 252, 26}, {21, 94, 318, 15}},
                {1, {72, 141, 252, 26}, {21, 167, 318, 15}},
                {2, {72, 214, 252, 26}, {21, 240, 318, 15}},
                {3, {72, 287, 252, 26}, {21, 313, 318, 15}}};

    for (const auto& r : rows)
    {
        EXPECT_EQ (side.panel->getCaption (r.row).getBounds(), r.caption) << r.row;
        EXPECT_EQ (side.panel->getSlider (r.row).getBounds(), r.slider) << r.row;
    }

    // The pair is centred: 90 pixels are free on the left, and 216 + 54 leaves 90 on the right.
    EXPECT_EQ (side.panel->getMidiSwitch().getBounds(), juce::Rectangle<int> (90, 446, 54, 52));
    EXPECT_EQ (side.panel->getContinuousSwitch().getBounds(), juce::Rectangle<int> (216, 446, 54, 52));
}

TEST (DynamicInputPanelTest, SlidersTakeTheirParametersAndValueBoxesShowTwoDecimals)
{
    SidePanel side;
    auto& frequency = side.panel->getSlider (1);
    EXPECT_DOUBLE_EQ (frequency.getMinimum(), -1.0);
    EXPECT_DOUBLE_EQ (frequency.getMaximum(), 1.0);
    EXPECT_DOUBLE_EQ (side.panel->getSlider (2).getSkewFactor(), 0.5);
    EXPECT_DOUBLE_EQ (side.panel->getSlider (0).getValue(), 0.5);

    // The slots do not follow the row order: row 0 is slot 19 and row 3 is slot 16.
    const struct
    {
        int slot, row;
        juce::var stored;
        const char* shown;
    } cases[] = {{19, 0, 0.25, "0.25"}, {17, 1, -1.0, "-1.00"}, {18, 2, 1.0, "1.00"}, {16, 3, 0.0, "0.00"}};

    for (const auto& c : cases)
    {
        side.store.storeParameter (c.slot, c.stored);
        // The slider has followed the store by now, as nothing is pumped in between. Its text may
        // carry more digits, which the look cuts to two decimals.
        const auto text = side.panel->getSlider (c.row).getTextFromValue (side.panel->getSlider (c.row).getValue());
        EXPECT_EQ (SliderLAF::cutToTwoDecimals (text), c.shown) << c.row << " " << text;
    }

    // Text with fewer decimals stays as it is; no zeros are added.
    EXPECT_EQ (SliderLAF::cutToTwoDecimals ("12"), "12");
    EXPECT_EQ (SliderLAF::cutToTwoDecimals ("0.5"), "0.5");
}

TEST (DynamicInputPanelTest, MovingASliderWritesItsParameterAndTheReleaseReports)
{
    SidePanel side;
    HitRecorder recorder;
    auto& bandwidth = side.panel->getSlider (2);

    {
        // Starts a drag here and ends it when the block closes. The report belongs to that end, so
        // two moves give a single hit.
        const juce::Slider::ScopedDragNotification drag (bandwidth);
        bandwidth.setValue (0.3, juce::sendNotificationSync);
        // The parameter is stored as a float, and 0.3f widened to double is not equal to 0.3.
        EXPECT_DOUBLE_EQ ((double) side.store.storedParameter (18), (double) 0.3f);
        bandwidth.setValue (0.7, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ ((double) side.store.storedParameter (18), (double) 0.7f);
        // With a skew of 0.5 the position is the value to the power 0.5: 0.7 becomes about 0.837.
        EXPECT_NEAR (side.store.hostValue (18), std::sqrt (0.7), 1.0e-6); // the host sees the skewed position
    }

    const std::vector<Hit> expected{{"Slider value changed", "Dynamic input", "Bandwidth"}};
    EXPECT_EQ (recorder.hits, expected);
}

TEST (DynamicInputPanelTest, MidiModeDisablesFrequencyAndAmplitude)
{
    SidePanel side;
    HitRecorder recorder;
    // Taken while row 1 is enabled. It also serves as the reference for row 2 below, since enabled
    // tracks are painted alike.
    const auto enabledTrack = side.trackPixel (1);

    click (side.panel->getMidiSwitch());
    EXPECT_TRUE ((bool) side.stored ("pButtonStateMidiModeOn"));
    for (const int row : {0, 1})
    {
        EXPECT_FALSE (side.panel->getSlider (row).isEnabled()) << row;
        EXPECT_EQ (side.captionOf (row), disabledCaptionColour) << row;
    }
    for (const int row : {2, 3})
    {
        EXPECT_TRUE (side.panel->getSlider (row).isEnabled()) << row;
        EXPECT_EQ (side.captionOf (row), captionColour) << row;
    }
    EXPECT_NE (side.trackPixel (1), enabledTrack);
    EXPECT_EQ (side.trackPixel (2), enabledTrack);

    // The value box keeps the colour it was made with.
    auto* valueBox = dynamic_cast<juce::Label*> (side.panel->getSlider (1).getChildComponent (0));
    ASSERT_NE (valueBox, nullptr);
    EXPECT_EQ (valueBox->findColour (juce::Label::textColourId), juce::Colour (0xff959ca7));

    // Continuous is independent of MIDI.
    click (side.panel->getContinuousSwitch());
    EXPECT_TRUE ((bool) side.stored ("pButtonStateContinuousOn"));
    EXPECT_TRUE (side.panel->getMidiSwitch().getToggleState());

    // A second click must bring back the row and its track colour.
    click (side.panel->getMidiSwitch());
    EXPECT_TRUE (side.panel->getSlider (1).isEnabled());
    EXPECT_EQ (side.trackPixel (1), enabledTrack);

    const std::vector<Hit> expected{{"Clicked Button", "Dynamic input", "MIDI On"}, {"Clicked Button", "Dynamic input", "Continuous On"}, {"Clicked Button", "Dynamic input", "MIDI Off"}};
    EXPECT_EQ (recorder.hits, expected);
}

TEST (DynamicInputPanelTest, PresetWithMidiModeDisablesRowsWithoutWritesOrEvents)
{
    SidePanel side;
    HitRecorder recorder;
    auto node = side.store.nonAutomatable();
    node.setProperty ("pButtonStateMidiModeOn", true, nullptr);
    // Counts from here on, so the property set just above is not included. It watches the whole
    // current state, not only the node with the switches.
    WriteCounter writes (side.store.processor.getStore().getCurrent());

    side.panel->presetChanged();
    settle();

    EXPECT_TRUE (side.panel->getMidiSwitch().getToggleState());
    EXPECT_FALSE (side.panel->getSlider (0).isEnabled());
    EXPECT_FALSE (side.panel->getSlider (1).isEnabled());
    EXPECT_EQ (side.captionOf (1), disabledCaptionColour);
    // Showing a loaded state must not write it back or look like a user's click.
    EXPECT_EQ (writes.writes, 0);
    EXPECT_TRUE (recorder.hits.empty());
}

TEST (DynamicInputPanelTest, BadStoredSwitchesAndValuesShowDefaultsWithoutWritingBack)
{
    PluginStore store;
    auto node = store.nonAutomatable();
    // With no stored switch at all, the panel has to supply the defaults itself.
    node.removeAllProperties (nullptr);
    store.storeParameter (19, "abc");
    store.storeParameter (17, std::numeric_limits<double>::quiet_NaN());

    DynamicInputPanel panel (store.config);
    panel.setBounds (0, 0, 360, 525);
    // Made before configure(), so that anything the first load writes would be counted.
    WriteCounter writes (node);
    panel.configure();
    settle();

    EXPECT_FALSE (panel.getMidiSwitch().getToggleState());
    EXPECT_FALSE (panel.getContinuousSwitch().getToggleState());
    EXPECT_TRUE (panel.getSlider (1).isEnabled());
    EXPECT_FALSE (panel.isDynamicInputOpen());
    EXPECT_EQ (writes.writes, 0);
    // The unreadable text gives 0.0, not the 0.5 a fresh store shows for this slider.
    EXPECT_DOUBLE_EQ (panel.getSlider (0).getValue(), 0.0);
    EXPECT_DOUBLE_EQ (panel.getSlider (1).getValue(), 0.0);

    // Later store text moves a slider only when it holds a number.
    store.storeParameter (18, "-6 dB");
    EXPECT_DOUBLE_EQ (panel.getSlider (2).getValue(), 0.0);
    store.storeParameter (18, "0.75");
    // After a valid 0.75 the bad text leaves the slider where it is instead of resetting it to 0.
    store.storeParameter (18, "abc");
    EXPECT_DOUBLE_EQ (panel.getSlider (2).getValue(), 0.75);

    panel.setDynamicInputOpen (true);
    EXPECT_TRUE (panel.isDynamicInputOpen());
    // Opening the panel is stored at once, under a property that did not exist before.
    EXPECT_TRUE ((bool) node.getProperty ("pButtonStateDynamicInputOn"));
}
