/*
 * Opens the preset manager window by the messages the editor sends and checks what the user then
 * sees: frame, panes, loaded parameter value and painted pixels. A message carries a target's tag;
 * a match shows the frame and hides the oscilloscope, and loading a preset hides the frame and
 * shows it again. The fixture's editor, processor, preset folders and message record are shared by
 * the steps of a test. Checks on listed rows come after settle(), because the rows arrive later
 * than the message.
 */
#include "PresetManagerTestSupport.h"

#include <Source/Default Windows/XciSonaplexProConfigurationManagerView.h>

namespace
{
using namespace sonaplex::test::dialogs;

class PresetManagerWindowTest : public DialogsFixture
{
protected:
    XciSonaplexProConfigurationManagerView& window = makeControl<XciSonaplexProConfigurationManagerView> ("Main Preset Manager");

    /** The panes list the library off the message thread: what they show once the disk answered. */
    static void settle() { settleLibraryLooks(); }
};

TEST_F (PresetManagerWindowTest, OpensOnItsTargetInItsFrameAndHidesTheOscilloscope)
{
    auto& frame = window.getFrame();
    // Two components are involved: the frame covers the editor and carries title and visibility,
    // while the window itself fills the frame's content area.
    EXPECT_EQ (window.getComponent(), &frame);
    EXPECT_EQ (frame.getParentComponent(), editor.get());
    EXPECT_EQ (frame.getBounds(), editor->getLocalBounds());
    EXPECT_FALSE (frame.isVisible());
    EXPECT_EQ (frame.getWindowTitle(), "Plugin Presets");
    EXPECT_EQ (window.getTarget(), getTarget());

    // A tag no target has: nothing at all.
    send ("notify/open_preset_manager_with_instance_tag", "other_presets");
    EXPECT_FALSE (frame.isVisible());
    EXPECT_TRUE (messages.isEmpty());

    send ("notify/open_preset_manager_with_instance_tag", "plugin_presets");
    EXPECT_TRUE (frame.isVisible());
    EXPECT_EQ (frame.getWindowTitle(), "Presets");
    EXPECT_EQ (messages, juce::StringArray ("toggleOsc: hideOscilloscope"));

    // The panes fill 95 % of the content, less 30 at the top and 10 at the bottom.
    const auto content = window.getLocalBounds();
    EXPECT_EQ (window.getBounds(), frame.getContentBounds());
    // The trims are taken from the already shrunken rectangle, so they add to its margins. For a
    // content 600 high: 570 centred gives 15 to 585, and the trims leave 45 to 575.
    const auto expected = content.withSizeKeepingCentre ((int) (content.getWidth() * 0.95f), (int) (content.getHeight() * 0.95f)).withTrimmedBottom (10).withTrimmedTop (30);
    EXPECT_EQ (window.getListView()->getBounds(), expected);
}

TEST_F (PresetManagerWindowTest, OpeningAgainKeepsTheFolderAndLoadingClosesTheWindow)
{
    writePreset (userPresets, "Pads/Warm", 0.125);
    writePreset (userPresets, "Lead");
    // Differs from the 0.125 stored in Warm, so the last check passes only if the preset was
    // really loaded.
    processor.getStore().getParameterValue (1).setValue (0.9);
    send ("notify/open_preset_manager_with_instance_tag", "plugin_presets");
    settle();

    auto* panes = window.getListView();
    auto pads = getTarget()->getSuperRoot()->getChild ("main")->getChild ("Pads");
    panes->setFolder (pads);
    settle();
    // Hides the frame without loading anything, so the panes and their folder must survive until
    // the next opening.
    window.getFrame().setVisible (false);

    // Opening again lists the folder anew: a preset added meanwhile shows.
    writePreset (userPresets, "Pads/Added", 0.5);
    send ("notify/open_preset_manager_with_instance_tag", "plugin_presets");
    settle();
    EXPECT_EQ (window.getListView(), panes);
    EXPECT_TRUE (panes->getCurrentFolder()->isSameEntry (pads));
    // Row 1 is double-clicked below, so the test stops here if it is missing. That row has to be
    // Warm: Added holds 0.5, not the 0.125 expected at the end.
    ASSERT_EQ (panes->getFiles().size(), 2);

    messages.clear();
    // Built by hand with two clicks and no drag, then given straight to the handler, so no real
    // pointer is needed.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, panes, panes, juce::Time(), {}, juce::Time(), 2, false);
    panes->listBoxItemDoubleClicked (1, click);
    // The preset is read off the message thread; the window closes once the disk answers.
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_FALSE (window.getFrame().isVisible());
    EXPECT_EQ (messages, juce::StringArray ("toggleOsc: showOscilloscope"));
    EXPECT_DOUBLE_EQ ((double) processor.getStore().getParameterValue (1).getValue(), 0.125);
}

TEST_F (PresetManagerWindowTest, ARowHeightAboveEightResizesTheTreeAtOnceAndTheListLater)
{
    send ("notify/open_preset_manager_with_instance_tag", "plugin_presets");
    settle();
    auto* item = window.getListView()->getFolderTree().getItemOnRow (0);
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->getItemHeight(), 22);

    auto gui = vesk::UiDefinition (findObject ("Main Preset Manager")).getGuiNode();
    // Eight is the boundary and does not count as a height: the window reports 16 instead.
    gui.setProperty ("row_height", 8, nullptr);
    EXPECT_EQ (window.getRowHeight(), 16.0f);
    gui.setProperty ("row_height", 20, nullptr);
    EXPECT_EQ (window.getRowHeight(), 20.0f);
    // The item is fetched again, so the check holds even if the tree has replaced its items. Its
    // height is the row height plus 8: 20 gives 28.
    EXPECT_EQ (window.getListView()->getFolderTree().getItemOnRow (0)->getItemHeight(), 28);
    EXPECT_EQ (window.getListView()->getFileList().getRowHeight(), 20);
}

TEST_F (PresetManagerWindowTest, TheSnapshotShowsBoxTreeSeparatorAndList)
{
    writePreset (userPresets, "Pad");
    send ("notify/open_preset_manager_with_instance_tag", "plugin_presets");
    auto& frame = window.getFrame();
    // A frame that is not yet opaque would blend into the editor behind it and shift every sampled
    // colour.
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&frame]
                                            { return frame.getAlpha() >= 1.0f; },
                                            sonaplex::test::waitLimitMs));
    const auto image = paintToImage (*editor);
    const auto backdrop = over (juce::Colours::black, juce::Colour (0xe6181d24));

    EXPECT_TRUE (isNear (image.getPixelAt (5, 300), backdrop));
    EXPECT_FALSE (isNear (image.getPixelAt (30, 60), backdrop, 6));

    auto* panes = window.getListView();
    const auto separatorX = panes->getFolderTree().getRight() + 10;
    // The image is of the whole editor, so the point has to be moved from the panes' coordinates
    // into the editor's.
    const auto inEditor = editor->getLocalPoint (panes, juce::Point<int> (separatorX, panes->getHeight() / 2));
    // The separator colour is opaque, so it can be compared exactly, unlike the translucent
    // backdrop.
    EXPECT_EQ (image.getPixelAt (inEditor.x, inEditor.y), juce::Colour (0xff9caab9));
}
} // namespace
