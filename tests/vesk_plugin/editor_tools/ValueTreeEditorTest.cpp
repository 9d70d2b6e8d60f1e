/*
 * Checks an editor that shows a ValueTree as rows above a sheet of the selected node's properties.
 * The fixture builds a small tree and hands it over with setTree(); tests then open or select rows
 * and compare them with the nodes. Data goes both ways: nodes added or removed show up as rows,
 * and text typed into the sheet is written to the node. An item is opened before its sub-items are
 * asked for. The last test covers the window around the editor, whose owner is a unique_ptr that
 * showForTree() refills.
 */
#include "EditorToolsTestSupport.h"

#include <vesk_core/objects/SerializableImage.h>
#include <vesk_plugin/devtools/ValueTreeEditor.h>

#include <MessagePump.h>
#include <gtest/gtest.h>

namespace
{
using vesk::ValueTreeEditor;
using Item = ValueTreeEditor::Item;

/** store / (current (params (p0 (value)))), (gui), with properties on the way. */
struct ValueTreeEditorTest : ::testing::Test
{
    ValueTreeEditorTest()
    {
        // The order of these calls matters: the summary and the sheet list properties in the order
        // they were set.
        current.setProperty ("a", 1, nullptr).setProperty ("b", "x", nullptr);
        params.appendChild (p0, nullptr);
        current.appendChild (params, nullptr);
        gui.setProperty ("x", 10, nullptr).setProperty ("tooltip", "Gain", nullptr);
        // Copies of a ValueTree share one node, so the members stay handles into the tree under
        // root, and a change made through current or params is a change to root's tree.
        root.appendChild (current, nullptr);
        root.appendChild (gui, nullptr);
        editor.setBounds (0, 0, 1000, 700);
    }

    // The parent must have a sub-item at this index, since the result is dereferenced unchecked.
    Item& item (Item& parent, int index) { return *dynamic_cast<Item*> (parent.getSubItem (index)); }

    juce::ValueTree root{"store"}, current{"current"}, params{"params"}, p0{"p0"}, gui{"gui"};
    ValueTreeEditor::Editor editor;
};

TEST_F (ValueTreeEditorTest, RowsSummariseThePropertiesAfterABlank)
{
    // Each property brings its own leading blank, so a node without properties gives an empty text
    // and not a lone blank.
    EXPECT_EQ (Item::makeSummary (current), " a=1 b=x");
    EXPECT_EQ (Item::makeSummary (params), "");

    juce::ValueTree withObject ("image");
    // The var shares ownership of the reference-counted image, so nothing here deletes it. The
    // summary gives its bounds, 4 x 3 at the origin, in place of its data.
    withObject.setProperty ("picture", new vesk::SerializableImage (juce::Image (juce::Image::ARGB, 4, 3, true)), nullptr);
    withObject.setProperty ("n", 2.5, nullptr);
    EXPECT_EQ (Item::makeSummary (withObject), " picture=[[Image (bounds) 0 0 4 3]] n=2.5");
}

TEST_F (ValueTreeEditorTest, ASelectedNodeShowsEditableRowsAndObjectsAsNotEditable)
{
    current.setProperty ("picture", new vesk::SerializableImage(), nullptr);
    editor.setTree (root);
    auto* rootItem = editor.getRootItem();
    rootItem->setOpen (true);
    // Selecting the row is what puts the node into the sheet; the second argument deselects other
    // rows.
    item (*rootItem, 0).setSelected (true, true);

    auto& sheet = editor.getPropertyEditor();
    EXPECT_EQ (sheet.getNode(), current);
    const auto rows = vesk::test::findAll<juce::TextPropertyComponent> (sheet);

    ASSERT_EQ (rows.size(), 3);
    EXPECT_EQ (rows[0]->getName(), "a");
    EXPECT_TRUE (rows[0]->isEnabled());
    EXPECT_EQ (rows[2]->getName(), "picture");
    EXPECT_EQ (rows[2]->getText(), "not editable");
    EXPECT_FALSE (rows[2]->isEnabled());

    // Typed text goes into the tree as text, and touches nothing else.
    const auto before = root.createCopy();
    rows[0]->setText ("7");
    // The property held the number 1. Nothing converts the text back, so it now holds the string
    // "7".
    EXPECT_EQ (current.getProperty ("a"), juce::var ("7"));
    EXPECT_TRUE (current.getProperty ("a").isString());
    // With the number back in place the tree must equal the earlier copy, which would not hold if
    // the edit had changed anything else.
    current.setProperty ("a", 1, nullptr);
    EXPECT_TRUE (root.isEquivalentTo (before));
}

TEST_F (ValueTreeEditorTest, TypedTextIntoAGuiValueIsWrittenAsTyped)
{
    editor.setTree (root);
    // Goes to the sheet directly, with no row opened or selected.
    editor.getPropertyEditor().showPropertiesOf (gui);
    const auto rows = vesk::test::findAll<juce::TextPropertyComponent> (editor.getPropertyEditor());
    ASSERT_EQ (rows.size(), 2);
    ASSERT_EQ (rows[0]->getName(), "x");
    const auto before = current.createCopy();

    rows[0]->setText ("not a number");
    EXPECT_EQ (gui.getProperty ("x"), juce::var ("not a number"));
    EXPECT_EQ (gui.getProperty ("tooltip"), juce::var ("Gain"));
    EXPECT_TRUE (current.isEquivalentTo (before));
}

TEST_F (ValueTreeEditorTest, AChildAddedUnderAnOpenNodeAppearsAndOpenRowsStayOpen)
{
    editor.setTree (root);
    auto* rootItem = editor.getRootItem();
    rootItem->setOpen (true);
    item (*rootItem, 0).setOpen (true);
    // "current" and "params" are now open while "gui" stays closed, so the checks below can tell
    // kept states from rows that were all opened or all closed.
    item (item (*rootItem, 0), 0).setOpen (true);
    ASSERT_EQ (rootItem->getNumSubItems(), 2);

    root.appendChild (juce::ValueTree ("status"), nullptr);
    ASSERT_EQ (rootItem->getNumSubItems(), 3);
    EXPECT_EQ (item (*rootItem, 2).getNode().getType().toString(), "status");
    // The rows are looked up afresh after each change, so the test does not rely on an item
    // surviving an update.
    EXPECT_TRUE (item (*rootItem, 0).isOpen());
    EXPECT_TRUE (item (item (*rootItem, 0), 0).isOpen());
    EXPECT_FALSE (item (*rootItem, 1).isOpen());

    // The new node goes two levels down, so the update has to reach nested rows as well as those
    // right under the root.
    params.appendChild (juce::ValueTree ("p1"), nullptr);
    EXPECT_EQ (item (item (*rootItem, 0), 0).getNumSubItems(), 2);

    root.removeChild (gui, nullptr);
    EXPECT_EQ (rootItem->getNumSubItems(), 2);
    EXPECT_TRUE (item (*rootItem, 0).isOpen());
}

TEST_F (ValueTreeEditorTest, TheSameTreeTwiceKeepsItsRowsAndAnInvalidOneEmptiesTheView)
{
    editor.setTree (root);
    auto* first = editor.getRootItem();
    first->setOpen (true);

    editor.setTree (root);
    // The same pointer shows that the rows were kept and not built again in the same state.
    EXPECT_EQ (editor.getRootItem(), first);
    EXPECT_EQ (editor.getTreeView().getRootItem(), first);
    EXPECT_TRUE (first->isOpen());

    editor.setTree (current);
    EXPECT_NE (editor.getRootItem(), first);
    EXPECT_EQ (editor.getRootItem()->getNode(), current);

    // An empty ValueTree is invalid: the view is left without a root item, and a valid tree given
    // later fills it again.
    editor.setTree ({});
    EXPECT_EQ (editor.getTreeView().getRootItem(), nullptr);
    editor.setTree (current);
    EXPECT_NE (editor.getTreeView().getRootItem(), nullptr);
}

TEST_F (ValueTreeEditorTest, UniqueNamesAreTheChildIndex)
{
    editor.setTree (root);
    auto* rootItem = editor.getRootItem();
    rootItem->setOpen (true);
    // The root is nobody's child and is named "1", as is its second child. Names therefore tell
    // siblings apart, not all rows of the tree.
    EXPECT_EQ (rootItem->getUniqueName(), "1");
    EXPECT_EQ (item (*rootItem, 1).getUniqueName(), "1");
    EXPECT_EQ (item (*rootItem, 0).getUniqueName(), "0");
}

TEST_F (ValueTreeEditorTest, SplitsSixtyFortyWithAFivePixelBar)
{
    editor.resized();
    // Of 700 pixels 5 go to the bar. The other 695 split into 417 and 278, so the sheet starts at
    // 417 + 5 = 422.
    EXPECT_EQ (editor.getTreeView().getBounds(), juce::Rectangle<int> (0, 0, 1000, 417));
    EXPECT_EQ (editor.getPropertyEditor().getBounds(), juce::Rectangle<int> (0, 422, 1000, 278));
}

// A selected row is white; the type is black and the summary blue.
TEST_F (ValueTreeEditorTest, PaintsASelectedRowWhite)
{
    editor.setTree (root);
    editor.getRootItem()->setSelected (true, true);
    const auto image = vesk::test::paintToImage (editor);
    const auto row = editor.getRootItem()->getItemPosition (false);

    // The root node has no properties and so no summary; at x 900 there is nothing but the row's
    // background.
    EXPECT_EQ (image.getPixelAt (900, row.getCentreY()), juce::Colours::white);
}

// Window tests: the window's own behaviour, on a real desktop under Xvfb.
TEST (ValueTreeEditorDisplayTest, CloseHidesAndShowingAgainReplacesTheWindow)
{
    juce::ValueTree tree ("store");
    std::unique_ptr<ValueTreeEditor> holder;

    ValueTreeEditor::showForTree (holder, tree);
    auto* first = holder.get();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getName(), "Value Tree Editor");
    EXPECT_EQ (first->getContentComponent(), &first->getEditor());
    EXPECT_EQ (first->getEditor().getWidth(), 1000);
    EXPECT_EQ (first->getEditor().getHeight(), 700);
    EXPECT_TRUE (first->isVisible());
    // Without a display the window still counts as visible, but it is not put on the desktop.
    EXPECT_EQ (first->isOnDesktop(), vesk::test::hasDisplay());

    first->closeButtonPressed();
    EXPECT_FALSE (first->isVisible());
    // Closing leaves the window with its owner, so it still exists, hidden.
    EXPECT_EQ (holder.get(), first);

    // Becomes null when the window is deleted, which the plain pointer could not show.
    juce::Component::SafePointer<juce::Component> old (first);
    ValueTreeEditor::showForTree (holder, tree);
    EXPECT_EQ (old.getComponent(), nullptr);
    EXPECT_TRUE (holder->isVisible());
    EXPECT_EQ (holder->getEditor().getRootItem()->getNode(), tree);
}
} // namespace
