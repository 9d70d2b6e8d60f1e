/*
 * Checks the preset manager's folder tree and preset list through the real view, against preset
 * files written to disk. A test usually writes its files first and then calls makeView(), so the
 * first listing already finds them; files added later show up only after a refresh. Folder
 * listings and preset loads are answered away from the message thread, so each change of folder or
 * refresh is followed by settle() before the list is read. Results are read back from the tree,
 * the listed names, painted pixels, the parameter store and the messages collected by the fixture.
 */
#include "PresetManagerTestSupport.h"

#include <Source/Default Windows/PresetListItem.h>

namespace
{
using namespace sonaplex::test::dialogs;

class PresetManagerViewTest : public PresetManagerFixture
{
protected:
    // Null when the row holds no item or one of another type. Callers use the result unchecked, so
    // the number of rows should be asserted first.
    PresetFolderTreeItem* treeItem (int row) { return dynamic_cast<PresetFolderTreeItem*> (view->getFolderTree().getItemOnRow (row)); }
};

TEST_F (PresetManagerViewTest, OpensOnTheUserRootListingEveryPresetBelowItSorted)
{
    // Written out of order, in mixed case and at several depths, so the expected list shows a
    // case-insensitive sort by name alone: "a2" from Pads comes between "A" and "b".
    for (const auto* path : {"b", "A", "Pads/a2", "Pads/Soft/Zed", "Pads/Soft/Deeper/Still/c"})
        writePreset (userPresets, path);

    // Must not appear in the listing, which takes presets only.
    userPresets.getChildFile ("notes.txt").replaceWithText ("not a preset");
    writePreset (factoryPresets, "F1");
    makeView();

    auto& tree = view->getFolderTree();
    // Only the two roots have rows, although Pads exists on disk: the roots start closed.
    ASSERT_EQ (tree.getNumRowsInTree(), 2);
    EXPECT_EQ (treeItem (0)->getFile()->getDisplayName(), "User Presets");
    EXPECT_EQ (treeItem (1)->getFile()->getDisplayName(), "Factory Presets");
    EXPECT_TRUE (treeItem (0)->isSelected());
    EXPECT_TRUE (view->getCurrentFolder()->isSameEntry (userRoot()));
    EXPECT_EQ (listedNames(), juce::StringArray ({"A", "a2", "b", "c", "Zed"}));

    // Rows and items at the default base height of 16.
    EXPECT_EQ (treeItem (0)->getItemHeight(), 22);
    EXPECT_EQ (view->getFileList().getRowHeight(), 20);
    // The base height drives the tree items only, 16 giving 22 and 20 giving 28, while the list
    // rows stay at 20.
    view->setRowHeight (20.0f);
    EXPECT_EQ (treeItem (0)->getItemHeight(), 28);
    EXPECT_EQ (view->getFileList().getRowHeight(), 20);

    // Each listed preset's parent is its own folder.
    const auto zed = view->getFile (4);
    EXPECT_EQ (zed->getParent()->getName(), "Soft");
}

TEST_F (PresetManagerViewTest, SelectingAFolderListsItsPresetsAndTheTreeFollowsAFolderSetInCode)
{
    writePreset (userPresets, "Pads/One");
    writePreset (userPresets, "Pads/Soft/Two");
    writePreset (userPresets, "Top");
    makeView();

    // Soft has no row yet as its parents are closed, so the tree has to open Pads to select it.
    view->setFolder (entry ("Pads/Soft"));

    settle();
    EXPECT_EQ (listedNames(), juce::StringArray ({"Two"}));
    auto* selected = dynamic_cast<PresetFolderTreeItem*> (view->getFolderTree().getSelectedItem (0));
    ASSERT_NE (selected, nullptr);
    EXPECT_EQ (selected->getFile()->getName(), "Soft");
    EXPECT_TRUE (selected->getParentItem()->isOpen());

    // A click on a tree item (which selects it) lists that folder.
    dynamic_cast<PresetFolderTreeItem*> (selected->getParentItem())->setSelected (true, true);
    settle();
    // Listing Pads takes in Soft below it but not "Top", which lies beside Pads.
    EXPECT_EQ (listedNames(), juce::StringArray ({"One", "Two"}));
}

TEST_F (PresetManagerViewTest, AnEmptyFolderSaysSoAndTheSeparatorStandsBesideTheTree)
{
    // The folder has a subfolder, so it counts as empty because no preset lies at any depth, not
    // because it has no children.
    userPresets.getChildFile ("Empty/Deeper").createDirectory();
    writePreset (userPresets, "Elsewhere");
    makeView();
    view->setFolder (entry ("Empty"));
    settle();
    ASSERT_TRUE (view->getFiles().isEmpty());

    const auto image = paintToImage (*view);
    const auto list = view->getFileList().getBounds();
    auto whitePixels = 0;

    // Samples 120 x 20 pixels around the list's centre, where the message is drawn. Counting
    // bright pixels shows that text is there without depending on the font's exact shapes.
    for (int x = list.getCentreX() - 60; x < list.getCentreX() + 60; ++x)
        for (int y = list.getCentreY() - 10; y < list.getCentreY() + 10; ++y)
            whitePixels += image.getPixelAt (x, y).getBrightness() > 0.9f ? 1 : 0;

    EXPECT_GT (whitePixels, 20);

    // The tree ends at x = 240 and the line stands 10 pixels to its right. It is probed at the
    // top, middle and last row of the 400 pixel high view, so it must run the full height.
    const auto separatorX = view->getFolderTree().getRight() + 10;
    EXPECT_EQ (separatorX, 250);
    for (const auto y : {0, 200, 399})
        EXPECT_EQ (image.getPixelAt (separatorX, y), juce::Colour (0xff9caab9)) << y;
}

TEST_F (PresetManagerViewTest, RowsAndFoldersPaintTheirNamesAndSelection)
{
    writePreset (userPresets, "Pads/Soft");
    makeView();
    view->getFileList().selectRow (0);
    // The tree lays its items out when the message loop runs.
    sonaplex::test::pumpMessages (50);
    const auto image = paintToImage (*view);

    // The selected row's highlight: the selection colour at half opacity over nothing.
    const auto list = view->getFileList().getBounds();
    // Taken near the right edge, clear of the dot and the name. The tolerance of 2 allows for
    // rounding when the half-transparent colour is blended.
    const auto highlight = image.getPixelAt (list.getRight() - 5, list.getY() + 10);
    EXPECT_TRUE (isNear (highlight, juce::Colour (0xff9caab9).withAlpha (0.5f), 2)) << highlight.toString();
    // The dot at (5, 6), 4 x 4.
    EXPECT_EQ (image.getPixelAt (list.getX() + 7, list.getY() + 8), juce::Colours::white);

    // The selected root's highlight in the tree, and its closed triangle at the left.
    const auto tree = view->getFolderTree().getBounds();
    EXPECT_TRUE (isNear (image.getPixelAt (tree.getRight() - 5, tree.getY() + 5), juce::Colour (0xff9caab9).withAlpha (0.5f), 2));
    auto brightInTriangleArea = 0;

    // Covers the first 20 pixels of the first item, 22 being the item height at the base height of
    // 16.
    for (int x = tree.getX(); x < tree.getX() + 20; ++x)
        for (int y = tree.getY(); y < tree.getY() + 22; ++y)
            brightInTriangleArea += image.getPixelAt (x, y).getBrightness() > 0.9f ? 1 : 0;

    EXPECT_GT (brightInTriangleArea, 10);
}

TEST_F (PresetManagerViewTest, ADoubleClickLoadsThePresetAndClosesAFailureIsShownAfterwards)
{
    writePreset (userPresets, "Quiet", 0.125);
    // An unclosed tag, so parsing fails. The file is still listed, since its failure shows only on
    // loading, and sorts into row 0 ahead of "Quiet".
    userPresets.getChildFile ("Broken.preset").replaceWithText ("<current");
    const auto volume = [this]
    { return (double) processor.getStore().getParameterValue (1).getValue(); };
    // Differs from the preset's 0.125, so the check after loading can't pass by leaving the value
    // alone.
    processor.getStore().getParameterValue (1).setValue (0.9);
    makeView();
    ASSERT_EQ (listedNames(), juce::StringArray ({"Broken", "Quiet"}));

    // Carries a click count of 2 and no drag; the handler is called directly with it, without any
    // real mouse input.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, view.get(), view.get(), juce::Time(), {}, juce::Time(), 2, false);
    view->listBoxItemDoubleClicked (1, click);
    // The preset is read off the message thread: what follows comes once the disk answers.
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_DOUBLE_EQ (volume(), 0.125);
    EXPECT_EQ (messages, juce::StringArray ("closed"));
    EXPECT_EQ (getTarget()->getMetadata().getName(), "Quiet");

    messages.clear();
    view->listBoxItemDoubleClicked (0, click);
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    // The window closes before the error is shown, so the order matters. The volume keeps the
    // 0.125 of the preceding successful load.
    ASSERT_EQ (messages.size(), 2);
    EXPECT_EQ (messages[0], "closed");
    EXPECT_TRUE (messages[1].startsWith ("notify/error: The preset file is not well-formed XML")) << messages[1];
    EXPECT_DOUBLE_EQ (volume(), 0.125);
}

// The double-clicked preset is read on the disk looks' thread: while that look is held, as a
// stalled disk holds it, the message loop runs on, the window stays open and the state as it was.
TEST_F (PresetManagerViewTest, ADoubleClickedPresetChangesNothingUntilTheDiskAnswers)
{
    writePreset (userPresets, "Quiet", 0.125);
    processor.getStore().getParameterValue (1).setValue (0.9);
    makeView();
    ASSERT_EQ (listedNames(), juce::StringArray ({"Quiet"}));
    const auto before = processor.getStore().getCurrent().toXmlString();
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, view.get(), view.get(), juce::Time(), {}, juce::Time(), 2, false);

    {
        // The hold lasts for this block only. The checks inside see the state before the answer,
        // those after it wait for the answer to arrive.
        sonaplex::test::HeldDiskLooks held;
        view->listBoxItemDoubleClicked (0, click);
        // Comes before the two checks below: they prove something only once a look is known to be
        // held while messages are still being handled.
        ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
        EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("|");
        EXPECT_EQ (processor.getStore().getCurrent().toXmlString(), before);
    }

    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_EQ (messages, juce::StringArray ("closed"));
    EXPECT_DOUBLE_EQ ((double) processor.getStore().getParameterValue (1).getValue(), 0.125);
    EXPECT_EQ (getTarget()->getMetadata().getName(), "Quiet");
}

TEST_F (PresetManagerViewTest, ARefreshKeepsOpenFoldersAndTheSelectionAtAnyDepth)
{
    juce::String deep;

    // Builds "L1/L2/.../L12"; the slash is left out while the string is still empty.
    for (int level = 1; level <= 12; ++level)
        deep += (deep.isEmpty() ? "" : "/") + juce::String ("L") + juce::String (level);

    writePreset (userPresets, deep + "/Bottom");
    writePreset (userPresets, "Pads/Pad");
    makeView();

    view->setFolder (entry ("L1/L2/L3/L4/L5"));

    settle();
    ASSERT_EQ (listedNames(), juce::StringArray ({"Bottom"}));
    // Changes the disk behind the view's back, so only the refresh can bring "Added" into the
    // list.
    writePreset (userPresets, "L1/L2/L3/L4/L5/Added");
    view->refresh();
    settle();

    auto* selected = dynamic_cast<PresetFolderTreeItem*> (view->getFolderTree().getSelectedItem (0));
    ASSERT_NE (selected, nullptr);
    EXPECT_EQ (selected->getFile()->getName(), "L5");
    EXPECT_EQ (listedNames(), juce::StringArray ({"Added", "Bottom"}));

    // Twelve levels below the root come back open and selected as well.
    view->setFolder (entry (deep));
    settle();
    view->refresh();
    settle();
    selected = dynamic_cast<PresetFolderTreeItem*> (view->getFolderTree().getSelectedItem (0));
    ASSERT_NE (selected, nullptr);
    EXPECT_EQ (selected->getFile()->getName(), "L12");
    EXPECT_EQ (listedNames(), juce::StringArray ({"Bottom"}));

    // A selected folder given another name on disk: nothing selected, "Empty Folder".
    view->setFolder (entry ("Pads"));
    settle();
    ASSERT_TRUE (userPresets.getChildFile ("Pads").moveFileTo (userPresets.getChildFile ("Renamed")));
    view->refresh();
    settle();
    // The selection is kept by finding the same folder again. With "Pads" gone it is dropped, not
    // moved to "Renamed" or to a root.
    EXPECT_EQ (view->getFolderTree().getNumSelectedItems(), 0);
    EXPECT_TRUE (view->getFiles().isEmpty());
}

TEST_F (PresetManagerViewTest, TheTargetsRefreshMessageReloadsTheList)
{
    makeView();
    EXPECT_TRUE (view->getFiles().isEmpty());
    writePreset (userPresets, "New");
    // Sent in place of calling refresh() on the view, so the reload has to come from the view's
    // own listening.
    send ("notify/refresh_presets", {});
    settle();
    EXPECT_EQ (listedNames(), juce::StringArray ({"New"}));
}

TEST_F (PresetManagerViewTest, LinkLoopsDeepNestingAndReadOnlyFilesListAndRefresh)
{
    juce::String path;

    // Nests 40 folders, each named "D"; the trailing slash lets the preset's name be appended
    // directly.
    for (int level = 0; level < 40; ++level)
        path += "D/";

    writePreset (userPresets, path + "Deepest");
    writePreset (userPresets, "Loop/InLoop");
    // Loop/Back points to the user root, which holds Loop again, so a walk that followed it
    // without keeping track would not end by itself.
    ASSERT_TRUE (userPresets.createSymbolicLink (userPresets.getChildFile ("Loop/Back"), true));
    // The file is kept in a variable so that its write permission can be restored at the end.
    const auto locked = writePreset (userPresets, "Locked");
    ::chmod (locked.getFullPathName().toRawUTF8(), 0444);

    makeView();
    // Listings stop at the depth cap and visit the loop once.
    EXPECT_EQ (listedNames(), juce::StringArray ({"InLoop", "Locked"}));

    // Through the link back to the root: the root's presets, each once.
    view->setFolder (entry ("Loop/Back/Loop/Back/Loop"));
    settle();
    // "InLoop" lies in Loop itself, while "Locked" lies in the root and is reached only by
    // following Back.
    EXPECT_EQ (listedNames(), juce::StringArray ({"InLoop", "Locked"}));
    view->refresh();
    settle();
    EXPECT_EQ (listedNames(), juce::StringArray ({"InLoop", "Locked"}));
    ::chmod (locked.getFullPathName().toRawUTF8(), 0644);
}
} // namespace
