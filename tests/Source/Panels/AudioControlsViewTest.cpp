/*
 * Tests the view that stacks the pad controls above four sets of voice tabs. Each test makes a
 * LeftHalf, a configured view on its own plugin store, acts on the view or the store and then
 * compares three things: the components, the stored properties and the recorded usage hits.
 * Recorders are created after the setup, so they hold just what the tested action caused.
 */
#include "PanelsTestSupport.h"

#include <Source/Panels/AudioControlsView.h>

#include <gtest/gtest.h>

using namespace sonaplex::test;

namespace
{
const juce::Identifier transientKey ("p_TRANSIENT_ENGINE_IS_ON");

struct LeftHalf
{
    LeftHalf()
    {
        view = std::make_unique<AudioControlsView> (store.config);
        view->setBounds (0, 0, 360, 525);
        view->setVisible (true);
        view->configure();
        settle();
    }

    juce::var storedTab (int voice) { return store.nonAutomatable().getProperty ("voiceTabIndex_" + juce::String (voice)); }

    // Declared before the view so that it is destroyed after it; the view is built on
    // store.config.
    PluginStore store;
    std::unique_ptr<AudioControlsView> view;
};
} // namespace

TEST (AudioControlsViewTest, SplitsPadControlsAndVoiceTabsAtSeventyPercent)
{
    LeftHalf half;
    // 70 percent of 525 is 367.5 and the pad controls get 366; of 300 it is 210 and they get 209.
    // Both are one below the whole part. The tabs take the remaining 159 of 525.
    EXPECT_EQ (half.view->getXYPadControlsView().getBounds(), juce::Rectangle<int> (0, 0, 360, 366));

    for (int voice = 0; voice < 4; ++voice)
        EXPECT_EQ (half.view->getVoiceTabs (voice).getBounds(), juce::Rectangle<int> (0, 366, 360, 159)) << voice;

    const auto image = paintToImage (*half.view);
    EXPECT_TRUE (isYellow (image.getPixelAt (180, 188)));

    half.view->setSize (360, 300);
    EXPECT_EQ (half.view->getXYPadControlsView().getHeight(), 209);
}

TEST (AudioControlsViewTest, TransientTabOfVoiceTwoIsStoredWithOneEvent)
{
    LeftHalf half;
    HitRecorder recorder;
    auto& tabs = half.view->getVoiceTabs (2);

    tabs.setCurrentTabIndex (1);
    EXPECT_EQ ((int) half.storedTab (2), 1);
    const std::vector<Hit> expected{{"Tab clicked", "Voice 2", "Transient Controls"}};
    EXPECT_EQ (recorder.hits, expected);

    // A hidden panel keeps its tab to itself.
    tabs.setVisible (false);
    tabs.setCurrentTabIndex (0);
    EXPECT_EQ ((int) half.storedTab (2), 1);
    EXPECT_EQ (recorder.hits.size(), 1u);
}

TEST (AudioControlsViewTest, RestoredTabsSendEventsOnlyForRealChanges)
{
    LeftHalf half;
    auto node = half.store.nonAutomatable();
    // The four cases: the index already showing, a real change, an index with no tab, and text.
    // The 7 leaves no tab selected (-1), while "abc" reads as 0.
    node.setProperty ("voiceTabIndex_0", 0, nullptr);
    node.setProperty ("voiceTabIndex_1", 1, nullptr);
    node.setProperty ("voiceTabIndex_2", 7, nullptr);
    node.setProperty ("voiceTabIndex_3", "abc", nullptr);

    HitRecorder recorder;
    // Made after the properties are set, so those four writes are not counted.
    WriteCounter writes (node);
    half.view->restoreVoiceTabs();

    EXPECT_EQ (half.view->getVoiceTabs (0).getCurrentTabIndex(), 0);
    EXPECT_EQ (half.view->getVoiceTabs (1).getCurrentTabIndex(), 1);
    EXPECT_EQ (half.view->getVoiceTabs (2).getCurrentTabIndex(), -1);
    EXPECT_EQ (half.view->getVoiceTabs (3).getCurrentTabIndex(), 0);

    // Voice 1 changed (and writes back what it read); voice 2 selects none and keeps what was stored.
    const std::vector<Hit> expected{{"Tab clicked", "Voice 1", "Transient Controls"}};
    EXPECT_EQ (recorder.hits, expected);
    // A ValueTree notifies its listeners only when a value differs, so writing back the same index
    // counts as no write.
    EXPECT_EQ (writes.writes, 0);
    EXPECT_EQ ((int) half.storedTab (2), 7);

    // An equal index restored again: no event.
    half.view->restoreVoiceTabs();
    EXPECT_EQ (recorder.hits.size(), 1u);
}

TEST (AudioControlsViewTest, ShowVoiceBringsItsTabsForwardAndTurnsItsButtonOn)
{
    LeftHalf half;
    half.view->setSelectedVoice (0);
    half.view->showVoice (3);
    // JUCE paints children in order, so the last child is the one in front.
    EXPECT_EQ (half.view->getIndexOfChildComponent (&half.view->getVoiceTabs (3)), half.view->getNumChildComponents() - 1);
    EXPECT_TRUE (half.view->getXYPadControlsView().getVoiceButton (3).getToggleState());
    // showVoice turns on button 3 without turning off that of the voice selected before.
    EXPECT_TRUE (half.view->getXYPadControlsView().getVoiceButton (0).getToggleState());

    half.view->setSelectedVoice (3);
    EXPECT_EQ (half.view->getSelectedVoice(), 3);

    half.view->setVoiceButtonText (3, "Tin Drums DELETED");
    half.view->setVoiceLibraryMissing (true, 3);
    EXPECT_EQ (half.view->getXYPadControlsView().getVoiceButton (3).getButtonText(), "Tin Drums DELETED");
    EXPECT_TRUE (half.view->getXYPadControlsView().getVoiceButtonLookAndFeel (3).libraryMissing);
}

TEST (AudioControlsViewTest, TransientSwitchWritesItsVoiceNodeAndReports)
{
    LeftHalf half;
    HitRecorder recorder;
    auto& transient = half.view->getTransientControls (2);
    // No stored state: the first reload shows the engine off.
    EXPECT_FALSE (transient.getTransientSwitch().getToggleState());

    transient.getTransientSwitch().triggerClick();
    // triggerClick is delivered later as a message, so the store is read only after settling.
    settle();
    EXPECT_TRUE ((bool) half.store.voiceControls (2).getProperty (transientKey));

    transient.getTransientSwitch().triggerClick();
    settle();
    EXPECT_FALSE ((bool) half.store.voiceControls (2).getProperty (transientKey));

    // One hit per click, named after the state the click led to.
    const std::vector<Hit> expected{{"Clicked Button", "Voice 2", "Transient Engine on"}, {"Clicked Button", "Voice 2", "Transient Engine off"}};
    EXPECT_EQ (recorder.hits, expected);
}
