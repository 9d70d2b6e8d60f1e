/*
 * Checks the edit overlays laid over built controls, and the properties editor and window that go
 * with them. The fixture builds four groups from a definition, and a toggle message switches
 * editing on or off for them all. With editing on, an overlay becomes a child of its visible
 * control, where it takes mouse and key events, draws guides and opens the single properties
 * window. Drags and typed sizes are read back from the live components, and painting is checked by
 * reading pixels.
 */
#include "EditorToolsTestSupport.h"

#include <vesk_plugin/toolkit/ComponentDesigner.h>
#include <vesk_plugin/toolkit/ComponentPropertiesEditor.h>
#include <vesk_plugin/toolkit/ComponentPropertiesWindow.h>
#include <vesk_plugin/toolkit/XmlGroup.h>

#include <MessagePump.h>
#include <gtest/gtest.h>

namespace
{
using vesk::ComponentDesigner;
using vesk::ComponentPropertiesWindow;
using vesk::XmlGroup;

/** Groups built by the real builder: A and B share their left edge and overlap, C is hidden,
    D shares nothing. */
struct DesignerTest : ::testing::Test
{
    // A covers x 20 to 220 and y 20 to 120, B covers x 20 to 120 and y 80 to 180, so they overlap
    // from y 80 to 120. The pixel positions in the guide test rely on these numbers.
    static void define (vesk::Store& store)
    {
        const struct
        {
            const char* name;
            int x, y, w, h;
            bool visible;
        } objects[] = {{"A", 20, 20, 200, 100, true}, {"B", 20, 80, 100, 100, true}, {"C", 300, 20, 50, 50, false}, {"D", 300, 200, 80, 40, true}};

        for (const auto& o : objects)
        {
            vesk::UiDefinition object (store.getDefinition(), o.name, "group");
            vesk::test::place (object, o.x, o.y, o.w, o.h);

            if (!o.visible)
                vesk::test::setGui (object, "visible", false);
        }
    }

    // The properties window is a single shared instance that can outlive a test, so it is removed
    // before built destroys the controls it may be editing. Deleting null does nothing when no
    // window was opened.
    ~DesignerTest() override
    {
        delete ComponentPropertiesWindow::getInstanceWithoutCreating();
    }

    XmlGroup& group (const juce::String& name) { return *built.control<XmlGroup> (name); }
    // Looked up on each call, since re-applying the definition replaces the overlay; an older
    // reference must not be used after that.
    ComponentDesigner& designer (const juce::String& name) { return *group (name).getDesigner(); }
    void toggle() { built.send ("system/toggle_edit_gui", {}); }

    vesk::test::BuiltControls built{&define};
};

TEST_F (DesignerTest, EveryControlGetsAnOverlayThatStartsDetached)
{
    for (const auto* name : {"A", "B", "C", "D"})
    {
        auto* d = group (name).getDesigner();
        ASSERT_NE (d, nullptr) << name;
        EXPECT_FALSE (d->isEditing());
        EXPECT_EQ (d->getParentComponent(), nullptr);
        EXPECT_EQ (d->getName(), juce::String (name) + "-designer");
    }
}

TEST_F (DesignerTest, TwoTogglesLeaveEveryOverlayDetachedAndAHiddenComponentGetsNone)
{
    toggle();

    for (const auto* name : {"A", "B", "D"})
    {
        EXPECT_EQ (designer (name).getParentComponent(), &group (name)) << name;
        EXPECT_EQ (designer (name).getBounds(), group (name).getLocalBounds()) << name;
        EXPECT_TRUE (designer (name).isVisible()) << name;
    }

    // C is in edit mode like the others, yet its overlay has no parent because the control is
    // hidden.
    EXPECT_TRUE (designer ("C").isEditing());
    EXPECT_EQ (designer ("C").getParentComponent(), nullptr);

    toggle();

    for (const auto* name : {"A", "B", "C", "D"})
    {
        EXPECT_FALSE (designer (name).isEditing()) << name;
        EXPECT_EQ (designer (name).getParentComponent(), nullptr) << name;
    }
}

// Moves act on the live component only: the definition keeps its bounds, and the next change of
// any "gui" value re-applies them (with a new overlay, editing off).
TEST_F (DesignerTest, ADragOfTwelvePointSixPixelsMovesThirteenAndLeavesTheDefinitionAlone)
{
    toggle();
    auto& d = designer ("D");

    d.mouseDown (vesk::test::mouseAt (d, {5.0f, 5.0f}, {5.0f, 5.0f}));
    EXPECT_TRUE (d.isDragging());
    // The offset from the press point is rounded to whole pixels: 17.6 - 5 = 12.6 moves D by 13.
    // The next drag event gives 4.6 - 5 = -0.4 and 9.4 - 5 = 4.4, so 0 and 4 are added to the new
    // position, ending at 313, 204.
    d.mouseDrag (vesk::test::mouseAt (d, {17.6f, 5.0f}, {5.0f, 5.0f}));
    // The overlay moved with its component: the same mouse spot is now 13 pixels further left.
    d.mouseDrag (vesk::test::mouseAt (d, {4.6f, 9.4f}, {5.0f, 5.0f}));
    d.mouseUp (vesk::test::mouseAt (d, {4.6f, 9.4f}, {5.0f, 5.0f}));
    EXPECT_FALSE (d.isDragging());

    EXPECT_EQ (group ("D").getPosition(), juce::Point<int> (313, 204));
    EXPECT_EQ (group ("D").getWidth(), 80);
    auto gui = group ("D").getDefinition().getGuiNode();
    EXPECT_EQ ((int) gui["x"], 300);
    EXPECT_EQ ((int) gui["y"], 200);

    gui.setProperty ("tooltip", "back", nullptr);
    EXPECT_EQ (group ("D").getPosition(), juce::Point<int> (300, 200));
    EXPECT_FALSE (group ("D").getDesigner()->isEditing());
}

TEST_F (DesignerTest, AnyKeyEndsEditing)
{
    toggle();
    auto& d = designer ("A");

    // A true result tells JUCE the key was used. Only the overlay that got it stops editing, so
    // B's stays attached.
    EXPECT_TRUE (d.keyPressed (juce::KeyPress ('x')));
    EXPECT_FALSE (d.isEditing());
    EXPECT_EQ (d.getParentComponent(), nullptr);
    EXPECT_EQ (designer ("B").getParentComponent(), &group ("B"));
}

// The overlay paints inside its component: a guide shows where a sibling sharing the left or top
// edge crosses it. B's top edge (y 80) runs through A; D shares no edge with A.
TEST_F (DesignerTest, GuidesMarkSiblingsSharingAnEdge)
{
    const auto plain = vesk::test::paintToImage (built.root);
    toggle();
    const auto editing = vesk::test::paintToImage (built.root);

    EXPECT_EQ (plain.getPixelAt (100, 81).getAlpha(), 0);
    // y 81 is just below B's top edge at 80. More green than red tells the guide from the white
    // frame.
    const auto guide = editing.getPixelAt (100, 81);
    EXPECT_GT (guide.getAlpha(), 0);
    EXPECT_GT (guide.getGreen(), guide.getRed());
    EXPECT_EQ (editing.getPixelAt (150, 60).getAlpha(), 0) << "inside A away from any guide";

    // The frame: white at 0.3 along the overlay's edges.
    EXPECT_LE (vesk::test::colourDistance (editing.getPixelAt (320, 200), juce::Colours::white.withAlpha (0.3f)), 2);
}

TEST_F (DesignerTest, TypingAWidthResizesTheComponentAndLeavesTheRest)
{
    vesk::ComponentPropertiesEditor editor (group ("D"));
    EXPECT_EQ (editor.getWidth(), 300);
    EXPECT_EQ (editor.getHeight(), 200);
    EXPECT_EQ (editor.findRow ("Name")->getText(), "D");
    EXPECT_EQ (editor.findRow ("X")->getText(), "300");
    EXPECT_EQ (editor.findRow ("Height")->getText(), "40");

    // Setting the row's text stands in for typing. The test waits until the width reaches the
    // component, then checks that the other three values held.
    editor.findRow ("Width")->setText ("250");
    sonaplex::test::pumpUntil ([this]
                               { return group ("D").getWidth() == 250; },
                               sonaplex::test::waitLimitMs);
    EXPECT_EQ (group ("D").getBounds(), juce::Rectangle<int> (300, 200, 250, 40));
}

TEST_F (DesignerTest, EditsAfterTheComponentIsGoneChangeNothing)
{
    vesk::test::EngineLog log;
    vesk::test::ToolkitTestProcessor processor (log, {});
    vesk::test::EditorServices services (processor);
    juce::ValueTree definition ("definition");
    vesk::UiDefinition object (definition, "lonely", "group");
    vesk::test::place (object, 1, 2, 30, 40);
    auto config = services.config;
    config.node = object.getObjectNode();
    // Built by hand rather than through the fixture, so the test can delete the control while its
    // editor still exists.
    auto control = std::make_unique<XmlGroup> (config);
    control->attachTo (nullptr);

    vesk::ComponentPropertiesEditor editor (*control);
    control.reset();
    EXPECT_EQ (editor.getEditedComponent(), nullptr);
    editor.findRow ("Width")->setText ("250");
    // Gives a delayed edit time to run, so that a late access to the deleted control would happen
    // within this test.
    sonaplex::test::pumpMessages (50);
    services.proxy.removeAllHandlers();
}

// Runs with and without a display: under Xvfb the windows are real desktop windows.
using ComponentDesignerDisplayTest = DesignerTest;

TEST_F (ComponentDesignerDisplayTest, ClosingThePropertiesWindowMakesTheNextClickOpenANewOneAt200)
{
    toggle();
    auto& a = designer ("A");
    a.mouseDown (vesk::test::mouseAt (a, {5.0f, 5.0f}, {5.0f, 5.0f}));
    a.mouseUp (vesk::test::mouseAt (a, {5.0f, 5.0f}, {5.0f, 5.0f}));

    auto* first = ComponentPropertiesWindow::getInstanceWithoutCreating();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getName(), "Properties");
    EXPECT_EQ (first->getPosition(), juce::Point<int> (200, 200));
    EXPECT_EQ (first->getTitleBarHeight(), 15);
    auto* content = dynamic_cast<vesk::ComponentPropertiesEditor*> (first->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getEditedComponent(), &group ("A"));

    // Closing deletes the window, so first must not be used from here on.
    first->closeButtonPressed();
    EXPECT_EQ (ComponentPropertiesWindow::getInstanceWithoutCreating(), nullptr);

    auto& b = designer ("B");
    // The press alone opens the window; no release is needed.
    b.mouseDown (vesk::test::mouseAt (b, {5.0f, 5.0f}, {5.0f, 5.0f}));
    auto* second = ComponentPropertiesWindow::getInstanceWithoutCreating();
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getPosition(), juce::Point<int> (200, 200));
    EXPECT_EQ (dynamic_cast<vesk::ComponentPropertiesEditor*> (second->getContentComponent())->getEditedComponent(), &group ("B"));
    // Without a display the window exists but is not put on the desktop.
    EXPECT_EQ (second->isOnDesktop(), vesk::test::hasDisplay());
}

// A window left open goes with JUCE's GUI: in a plug-in that is before the library unloads.
// Checked in a child process, where shutting the GUI down harms no other test.
TEST (ComponentPropertiesWindowDeathTest, AWindowLeftOpenIsDeletedWhenTheGuiShutsDown)
{
    // Makes the child process start the test program afresh and run only this test, rather than
    // continue from a fork of a process that may have threads.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // The exit code carries the result out of the child: 0 if deleteAll removed the window, 1 if
    // it is still there.
    EXPECT_EXIT (
        {
            ComponentPropertiesWindow::getInstance();
            juce::DeletedAtShutdown::deleteAll();
            std::exit (ComponentPropertiesWindow::getInstanceWithoutCreating() == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode (0),
        "");
}
} // namespace
