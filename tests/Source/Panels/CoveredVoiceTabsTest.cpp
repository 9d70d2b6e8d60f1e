#include "PanelsTestSupport.h"

#include <Source/Panels/AudioControlsView.h>

#include <gtest/gtest.h>

using namespace sonaplex::test;

// The four voices' tabs share one rectangle: each one behind the front voice's leaves its
// content area to the tabs in front (they fill it with an opaque colour), never its tab bar.
TEST (CoveredVoiceTabsTest, OnlyTheContentBehindTheFrontVoiceIsLeftOut)
{
    PluginStore store;
    AudioControlsView view (store.config);
    view.setBounds (0, 0, 360, 525);
    view.configure();
    settle();

    view.showVoice (3);
    view.showVoice (1);
    auto& front = view.getVoiceTabs (1);
    const auto depth = front.getTabBarDepth();
    const juce::Rectangle<int> content (0, depth, 360, 159 - depth);
    EXPECT_GT (depth, 0);
    EXPECT_EQ (front.getOpaqueContentArea(), content);
    EXPECT_TRUE (front.getAreaCoveredInFront().isEmpty());

    for (int voice : {0, 2, 3})
    {
        const auto covered = view.getVoiceTabs (voice).getAreaCoveredInFront();
        EXPECT_TRUE (covered.containsRectangle (content)) << voice;
        EXPECT_FALSE (covered.intersectsRectangle ({0, 0, 360, depth})) << voice;
    }

    // Voice 3, brought forward before voice 1, lies behind voice 1 alone. A front voice with no
    // tab open fills nothing opaque, nor does a hidden one: voice 3 then paints in full.
    auto& behind = view.getVoiceTabs (3);
    EXPECT_EQ (view.getIndexOfChildComponent (&behind) + 1, view.getIndexOfChildComponent (&front));
    front.getTabbedButtonBar().setCurrentTabIndex (-1);
    EXPECT_TRUE (front.getOpaqueContentArea().isEmpty());
    EXPECT_TRUE (behind.getAreaCoveredInFront().isEmpty());

    front.getTabbedButtonBar().setCurrentTabIndex (0);
    EXPECT_FALSE (behind.getAreaCoveredInFront().isEmpty());
    front.setVisible (false);
    EXPECT_TRUE (behind.getAreaCoveredInFront().isEmpty());
}
