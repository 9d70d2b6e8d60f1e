/*
 * Drives the response selector and the two encoders of one voice's controller against a real
 * plug-in store. VoiceTab seeds the store, builds the controller on it and reloads it; the tests
 * then click, drag, reload or swap store nodes and compare the stored property with what the
 * selector shows. The selector's slider runs opposite to the choice: slider value = 2 - choice.
 * Clicks and some notifications are posted, so settle() has to run before their effects are
 * checked.
 */
#include "PanelsTestSupport.h"

#include <Source/Panels/KnobController.h>

#include <gtest/gtest.h>

using namespace sonaplex::test;

namespace
{
const juce::Identifier responseKey ("pRESPONSE_TIME");

struct VoiceTab
{
    explicit VoiceTab (int voice, const juce::var& storedResponse = {})
    {
        // A void value leaves the property unset, which is how the tests reach a voice with
        // nothing stored.
        if (!storedResponse.isVoid())
            store.voiceControls (voice).setProperty (responseKey, storedResponse, nullptr);

        controller = std::make_unique<KnobController> (store.config, voice);
        controller->setBounds (0, 0, 360, 129);
        controller->voiceAudioControlsReloaded();
    }

    int shownChoice() { return controller->getResponseSelector().getSelectedIndex(); }

    // Declared before the controller, so it is built first and destroyed last; the controller
    // works on its config.
    PluginStore store;
    std::unique_ptr<KnobController> controller;
};
} // namespace

TEST (KnobControllerTest, BindsTheVoicesEncodersAndWatchesItsVoiceNode)
{
    VoiceTab tab (2);
    EXPECT_EQ (tab.controller->getPlaybackSpeedKnob().getAttributeName(), "PlaybackSpeed2");
    EXPECT_EQ (tab.controller->getVolumeKnob().getAttributeName(), "Volume2");
    EXPECT_EQ (tab.controller->getVoiceControlsNode().getType().toString(), "VoiceControlsTree2");
    EXPECT_EQ (tab.controller->getPlaybackSpeedKnob().getValueLabel().getText(), "1.00");
    EXPECT_EQ (tab.controller->getVolumeKnob().getValueLabel().getText(), "1.00");
    EXPECT_EQ (tab.controller->getPlaybackSpeedKnob().getBounds(), juce::Rectangle<int> (124, 27, 115, 115));
}

TEST (KnobControllerTest, ClickingFastWritesTwoWithoutAUsageEvent)
{
    VoiceTab tab (1);
    HitRecorder recorder;
    auto& selector = tab.controller->getResponseSelector();

    // triggerClick() posts the click, so nothing has changed until settle() has pumped the
    // messages.
    selector.getToggle (2).triggerClick();
    settle();

    EXPECT_EQ ((int) tab.store.voiceControls (1).getProperty (responseKey), 2);
    EXPECT_EQ (tab.shownChoice(), 2);
    EXPECT_DOUBLE_EQ (selector.getSlider().getValue(), 0.0);
    EXPECT_TRUE (recorder.hits.empty());
}

TEST (KnobControllerTest, ThumbDragWritesEachStepAndReportsOnceOnRelease)
{
    VoiceTab tab (3);
    // Delivers the notification posted while the selector was built, before the recorder and the
    // counter start, so that it cannot add to their totals.
    settle();
    HitRecorder recorder;
    WriteCounter writes (tab.store.voiceControls (3));
    auto& thumb = tab.controller->getResponseSelector().getSlider();

    {
        // Its constructor announces the drag start and its destructor the drag end, so the closing
        // brace of this block stands for the release.
        const juce::Slider::ScopedDragNotification drag (thumb);
        // Sent synchronously, so the store can be read on the next line: slider 1.0 is choice 2 -
        // 1 = 1.
        thumb.setValue (1.0, juce::sendNotificationSync);
        EXPECT_EQ ((int) tab.store.voiceControls (3).getProperty (responseKey), 1);
        thumb.setValue (0.0, juce::sendNotificationSync);
        EXPECT_EQ ((int) tab.store.voiceControls (3).getProperty (responseKey), 2);
    }
    EXPECT_EQ (tab.shownChoice(), 2);

    EXPECT_EQ (writes.writes, 2);
    const std::vector<Hit> expected{{"Slider value changed", "Voice 3", "Response"}};
    EXPECT_EQ (recorder.hits, expected);
}

TEST (KnobControllerTest, ReloadShowsTheNearestChoiceAndWritesNothing)
{
    // Fractions are cut off, not rounded (1.9 shows 1), and numbers outside 0..2 go to the closer
    // end (7 shows 2, -3 shows 0). Text without a number and NaN show 0.
    const struct
    {
        juce::var stored;
        int shown;
    } cases[] = {{{}, 0},
                 {juce::var (1), 1},
                 {juce::var (2), 2},
                 {juce::var ("1"), 1},
                 {juce::var (1.9), 1},
                 {juce::var (7), 2},
                 {juce::var (-3), 0},
                 {juce::var ("abc"), 0},
                 {juce::var (std::numeric_limits<double>::quiet_NaN()), 0},
                 {juce::var (std::numeric_limits<double>::infinity()), 2},
                 {juce::var (1.0e300), 2}};

    for (const auto& c : cases)
    {
        VoiceTab tab (0, c.stored);
        // Attached after VoiceTab has seeded the value, so the seeding is not counted.
        WriteCounter writes (tab.store.voiceControls (0));
        tab.controller->voiceAudioControlsReloaded();
        // The selector's first notification, posted when it was built, arrives here.
        settle();

        EXPECT_EQ (tab.shownChoice(), c.shown) << c.stored.toString();
        EXPECT_DOUBLE_EQ (tab.controller->getResponseSelector().getSlider().getValue(), 2.0 - c.shown) << c.stored.toString();
        EXPECT_EQ (writes.writes, 0) << c.stored.toString();
    }
}

TEST (KnobControllerTest, ReResolvedVoiceNodeIsShownWithoutWriting)
{
    VoiceTab tab (1);
    settle();
    auto customData = tab.store.voiceControls (1).getParent();
    auto replacement = customData.createCopy();
    // Set on the detached copy before the counter is attached, so this change neither reaches the
    // live tree nor counts as a write.
    replacement.getChildWithName ("VoiceControlsTree1").setProperty (responseKey, 1, nullptr);

    // A preset load swaps the custom preset data as a whole.
    WriteCounter writes (replacement);
    ASSERT_TRUE (vesk::replaceInParent (customData, replacement));
    settle();

    EXPECT_EQ (tab.shownChoice(), 1);
    EXPECT_DOUBLE_EQ (tab.controller->getResponseSelector().getSlider().getValue(), 1.0);
    EXPECT_EQ (writes.writes, 0);
}

TEST (KnobControllerTest, SelectorThumbCoversTheSelectedThird)
{
    VoiceTab tab (0, juce::var (2));
    auto& selector = tab.controller->getResponseSelector();
    auto image = paintToImage (selector);
    const auto slider = selector.getSlider().getBounds();
    // Choice 0 is the top third and choice 2 the bottom one; each sample is taken halfway down its
    // third.
    const auto third = slider.getHeight() / 3;

    // The knob's middle is its blue-grey face; the other thirds show the dark track.
    const auto faceAt = [&] (int choice)
    { return image.getPixelAt (slider.getCentreX(), slider.getY() + third * choice + third / 2); };
    // The face may range from 54 to 78 in red while the track must stay below 48, so the two
    // cannot be confused.
    EXPECT_NEAR (faceAt (2).getRed(), 0x42, 12) << faceAt (2).toString();
    EXPECT_LT (faceAt (0).getRed(), 0x30);
    EXPECT_LT (faceAt (1).getRed(), 0x30);
}
