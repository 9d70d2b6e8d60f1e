/*
 * Checks a debugging view that mirrors a JUCE component hierarchy as tree rows, frames the
 * selected component with a highlight and shows its bounds as text. The fixture builds a small
 * hierarchy and then the debugger over it. Tests select rows, click buttons or delete components,
 * and then read colours, text, bounds and painted pixels. Button clicks and tree layout arrive
 * through the message loop, so the tests that need them pump messages before they check.
 */
#include "EditorToolsTestSupport.h"

#include <vesk_plugin/devtools/ComponentDebugger.h>

#include <MessagePump.h>
#include <gtest/gtest.h>

namespace
{
using Debugger = vesk::ComponentDebugger::Debugger;
using Row = vesk::ComponentDebugger::ComponentTreeViewItem;

/** A 300 x 200 root holding a panel (10, 20, 30, 40) with a child of zero width, one sticking
    out of it by a pixel and a hidden one that fits. */
struct DebuggerTest : ::testing::Test
{
    DebuggerTest()
    {
        root.setSize (300, 200);
        root.addAndMakeVisible (panel);
        panel.setBounds (10, 20, 30, 40);
        panel.setComponentID ("panel-id");

        // This order fixes the row numbers used in the tests: flat is 0, outside 1 and hidden 2.
        for (auto* c : {&flat, &outside, &hidden})
            panel.addChildComponent (c);

        flat.setBounds (0, 0, 0, 10);
        flat.setVisible (true);
        // Starts at x 1 and is 30 wide, so it ends at 31 in a panel 30 wide.
        outside.setBounds (1, 1, 30, 10);
        outside.setVisible (true);
        hidden.setBounds (0, 0, 30, 40);

        // Comes last because the rows are a snapshot of the hierarchy at that moment; later
        // changes show up only after a rebuild.
        debugger = std::make_unique<Debugger> (root);
        debugger->setBounds (0, 0, 500, 400);
    }

    // The root item stands for root and its first child for panel, so index counts the children of
    // panel. It must name an existing row.
    Row& row (int index) { return *dynamic_cast<Row*> (debugger->getRootItem()->getSubItem (0)->getSubItem (index)); }

    juce::Component root, panel{"panel"}, flat{"flat"}, outside{"outside"}, hidden{"hidden"};
    std::unique_ptr<Debugger> debugger;
};

// Zero width gives red, sticking out of the parent yellow, and a hidden component no fill with
// darker text.
TEST_F (DebuggerTest, RowsAreColouredByTheComponentsStateWhenTheTreeWasBuilt)
{
    const struct
    {
        int index;
        juce::Colour row, text;
    } cases[] = {
        {0, juce::Colour (0xffff0000), juce::Colour (0xffd3d3d3)},
        {1, juce::Colour (0xffffff00), juce::Colour (0xffd3d3d3)},
        {2, juce::Colour (0x00ffffff), juce::Colour (0xff555555)},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (row (c.index).getRowColour(), c.row) << c.index;
        EXPECT_EQ (row (c.index).getTextColour(), c.text) << c.index;
    }

    EXPECT_TRUE (debugger->getRootItem()->mightContainSubItems());
    EXPECT_FALSE (row (0).mightContainSubItems());
    EXPECT_TRUE (row (1).getRowText().endsWith (" name=outside [] bounds=1 1 30 10")) << row (1).getRowText();
    EXPECT_TRUE (row (1).getRowText().startsWith (typeid (juce::Component).name()));
}

TEST_F (DebuggerTest, PaintsARedRowWithLightText)
{
    // Both levels must be open, or row 0 has no place in the view.
    debugger->getRootItem()->setOpen (true);
    debugger->getRootItem()->getSubItem (0)->setOpen (true);
    sonaplex::test::pumpMessages (50); // the tree view lays its rows out asynchronously
    const auto image = vesk::test::paintToImage (*debugger);
    // The row position is relative to the tree's content, so the tree's own top edge, 29, is added
    // to reach the debugger's coordinates.
    const auto area = row (0).getItemPosition (false).translated (0, debugger->getTreeView().getY());

    // The gradient runs from opaque red at the top to red at 0.4 at the bottom, over black.
    const auto top = image.getPixelAt (area.getRight() - 3, area.getY() + 2);
    EXPECT_GT (top.getRed(), 200);
    EXPECT_LT (top.getGreen(), 40);
    // Red at 0.4 over black is about 102, hence below the top value but above 80.
    const auto bottom = image.getPixelAt (area.getRight() - 3, area.getBottom() - 2);
    EXPECT_LT (bottom.getRed(), top.getRed());
    EXPECT_GT (bottom.getRed(), 80);

    // The debugger's own paint: black, and the grey band under the buttons.
    EXPECT_EQ (image.getPixelAt (400, 10), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (450, 27), juce::Colour (0xff555555));
}

TEST_F (DebuggerTest, SelectingARowFramesItsComponentAndShowsItsBounds)
{
    debugger->getRootItem()->getSubItem (0)->setSelected (true, true);

    auto* frame = debugger->getHighlighter();
    ASSERT_NE (frame, nullptr);
    EXPECT_EQ (frame->getParentComponent(), &root);
    EXPECT_EQ (frame->getBounds(), juce::Rectangle<int> (10, 20, 30, 40));
    bool clicks = true, childClicks = true;
    frame->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_EQ (debugger->getBoundsPanel().boundsText(), "10, 20, 30, 40");

    const auto image = vesk::test::paintToImage (root);
    EXPECT_EQ (image.getPixelAt (10, 30), juce::Colour (0xffff0000));
    // x 39 is the last column of the frame, 10 + 30 - 1, while x 20 lies inside it, where nothing
    // may be drawn.
    EXPECT_EQ (image.getPixelAt (39, 30), juce::Colour (0xffff0000));
    EXPECT_EQ (image.getPixelAt (20, 30).getAlpha(), 0);

    row (1).setSelected (true, true);
    // Bounds are converted to root's coordinates: (1, 1) in a panel at (10, 20) becomes (11, 21).
    EXPECT_EQ (debugger->getHighlighter()->getBounds(), juce::Rectangle<int> (11, 21, 30, 10));

    debugger->getHideHighlightButton().triggerClick();
    sonaplex::test::pumpUntil ([this]
                               { return debugger->getHighlighter() == nullptr; },
                               sonaplex::test::waitLimitMs);
    EXPECT_EQ (debugger->getHighlighter(), nullptr);
    // Only panel is left: the frame was a child of root and must be removed, not just hidden.
    EXPECT_EQ (root.getNumChildComponents(), 1);
}

TEST_F (DebuggerTest, ADeletedComponentReadsDeletedAndSelectingItChangesNothing)
{
    // Gives a frame and a bounds text that the later selection could wrongly change.
    debugger->getRootItem()->getSubItem (0)->setSelected (true, true);
    auto gone = std::make_unique<juce::Component> ("gone");
    panel.addAndMakeVisible (*gone);
    debugger->rebuildTree();
    // Taken after the rebuild, which replaces the rows; gone is the fourth child of panel and so
    // row 3.
    auto& r = row (3);
    gone.reset();

    EXPECT_EQ (r.getComponent(), nullptr);
    EXPECT_TRUE (r.getRowText().endsWith ("bounds=Component Deleted"));

    const auto* frameBefore = debugger->getHighlighter();
    r.setSelected (true, true);
    EXPECT_EQ (debugger->getHighlighter(), frameBefore);
    EXPECT_EQ (debugger->getBoundsPanel().boundsText(), "10, 20, 30, 40");
    // No expectation follows: the point is that painting copes with a row whose component is
    // deleted.
    vesk::test::paintToImage (*debugger);
}

TEST_F (DebuggerTest, RefreshReplacesTheRowsWithTheHierarchyAsItIsNow)
{
    auto* before = debugger->getRootItem();
    juce::Component late ("late");
    root.addAndMakeVisible (late);

    debugger->getRefreshButton().triggerClick();
    sonaplex::test::pumpUntil ([&]
                               { return debugger->getRootItem() != before; },
                               sonaplex::test::waitLimitMs);
    ASSERT_NE (debugger->getRootItem(), before);
    EXPECT_EQ (debugger->getTreeView().getRootItem(), debugger->getRootItem());
    EXPECT_EQ (debugger->getRootItem()->getNumSubItems(), 2);
}

TEST_F (DebuggerTest, OnceTheRootIsGoneHighlightAndRefreshDoNothing)
{
    auto ownRoot = std::make_unique<juce::Component>();
    juce::Component child;
    ownRoot->addAndMakeVisible (child);
    Debugger d (*ownRoot);
    auto* rows = d.getRootItem();

    // child is a separate object and outlives its parent, so highlight gets a live component while
    // the root is gone.
    ownRoot.reset();
    d.highlight (child);
    EXPECT_EQ (d.getHighlighter(), nullptr);
    d.rebuildTree();
    EXPECT_EQ (d.getRootItem(), rows);
}

TEST_F (DebuggerTest, LaysOutItsButtonsTreeAndBoundsPanel)
{
    EXPECT_EQ (debugger->getRefreshButton().getBounds(), juce::Rectangle<int> (5, 2, 100, 20));
    EXPECT_EQ (debugger->getCopyBoundsButton().getBounds(), juce::Rectangle<int> (110, 2, 100, 20));
    EXPECT_EQ (debugger->getHideHighlightButton().getBounds(), juce::Rectangle<int> (215, 2, 100, 20));
    // The tree ends at 29 + 256 = 285, a gap of 5 follows, and the bounds panel fills 290 to 400.
    EXPECT_EQ (debugger->getTreeView().getBounds(), juce::Rectangle<int> (0, 29, 500, 256));
    EXPECT_EQ (debugger->getBoundsPanel().getComponent().getBounds(), juce::Rectangle<int> (0, 290, 500, 110));
}

TEST (ComponentDebuggerDisplayTest, CopyBoundsPutsThemOnTheClipboard)
{
    if (!vesk::test::hasDisplay())
        GTEST_SKIP() << "runs under the project's Xvfb runner (EditorTools.DisplayTestsUnderXvfb)";

    juce::Component root, target;
    root.setSize (200, 200);
    root.addAndMakeVisible (target);
    target.setBounds (10, 20, 30, 40);
    Debugger debugger (root);
    debugger.getRootItem()->getSubItem (0)->setSelected (true, true);
    // A known text to wait on: the clipboard is read until it differs.
    juce::SystemClipboard::copyTextToClipboard ("before");

    debugger.getCopyBoundsButton().triggerClick();
    sonaplex::test::pumpUntil ([]
                               { return juce::SystemClipboard::getTextFromClipboard() != "before"; },
                               sonaplex::test::waitLimitMs);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "10, 20, 30, 40");
}
} // namespace
