/*
 * Builds the top bar through the component factory and checks its layout, A/B switching, preset
 * loading, menus, web pages and debug window. It runs against a store, a router and preset folders
 * of the fixture's own. Item clicks and menu results are handed to the bar directly, so no menu
 * has to be opened on a screen. Presets are listed and read off the message thread, so tests wait
 * for the disk's answers before they look at the outcome. Pages go to a recording opener, whose
 * calls the tests read back.
 */
#include "EditorToolsTestSupport.h"

#include <HeldDiskLooks.h>
#include <MessagePump.h>
#include <PresetTestSupport.h>
#include <RecordingOpener.h>
#include <WaitLimit.h>
#include <vesk_plugin/devtools/ValueTreeEditor.h>
#include <vesk_plugin/presets/ConfigurationViewDropdown.h>
#include <vesk_plugin/toolkit/XmlComponentFactory.h>
#include <vesk_plugin/topbar/TopBarItems.h>
#include <vesk_plugin/topbar/XmlTopBar.h>

#include <gtest/gtest.h>

namespace
{
using vesk::XmlTopBar;

// One menu entry with its nesting depth, so that a tree of menus can be compared as a flat list.
struct MenuLine
{
    juce::String text;
    int id;
    int depth;
};

// Adds the entries in the order they are read: a submenu's entries follow the entry that opens it,
// one level deeper. Lines already there are kept, which the recursion relies on.
void flatten (const juce::PopupMenu& menu, int depth, std::vector<MenuLine>& lines)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // A separator is given a text of its own here, so that it shows in the comparison.
        lines.push_back ({item.isSeparator ? juce::String ("---") : item.text, item.itemID, depth});

        if (item.subMenu != nullptr)
            flatten (*item.subMenu, depth + 1, lines);
    }
}

// Writes a menu as one line of text. Each level adds two blanks and an ID is added if it is above
// 0, so an item "Bass Drop" with ID 11 inside a submenu becomes "  Bass Drop#11", and a folder is
// its name alone.
juce::String describe (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    flatten (menu, 0, lines);
    juce::StringArray shown;

    for (const auto& l : lines)
        shown.add (juce::String::repeatedString ("  ", l.depth) + l.text + (l.id > 0 ? "#" + juce::String (l.id) : juce::String()));

    return shown.joinIntoString ("|");
}

/** A store with the whole-plug-in preset target, presets in a temporary user folder, and a top
    bar made by the registry under the type name "top_bar". */
struct TopBarTest : ::testing::Test
{
    TopBarTest()
    {
        // One preset lies in a folder and one at the top, so both nesting and order can be
        // checked. They are on disk before a test makes the bar that lists them.
        writePreset ("Keys/Soft Pad");
        writePreset ("Bass Drop");
    }

    ~TopBarTest() override
    {
        // The bar goes first, and with it the debug window it may have open; as a member it would
        // otherwise outlive the clearing of the proxy.
        bar.reset();
        proxy.removeAllHandlers();
    }

    void writePreset (const juce::String& path)
    {
        // The marker holds the preset's own path, which is how marker() tells which preset was
        // loaded. The path goes into the XML unescaped, so it must not contain quotes or
        // ampersands.
        vesk::test::PresetFolders::writeFile (folders.user.getChildFile (path + ".preset"), "<current marker=\"" + path + "\"/>");
    }

    // Makes the bar as the editor would get it and returns once the preset list is there, so a
    // test can click straight away.
    XmlTopBar& makeBar (bool withTarget = true)
    {
        vesk::UiDefinition object (instance.store.getDefinition(), "bar", "top_bar");
        vesk::ObjConfig config;
        config.router = &proxy;
        config.store = &instance.store;
        // Without a target the bar still gets a list, but an empty one, so its lookup finds
        // nothing.
        config.targets = withTarget ? &instance.targets : &noTargets;
        config.node = object.getObjectNode();
        config.path = "bar";

        bar.reset (dynamic_cast<XmlTopBar*> (vesk::createXmlComponent ("top_bar", config)));
        EXPECT_NE (bar, nullptr);
        bar->attachTo (&root);
        bar->setBounds (0, 0, 600, 25);
        // The preset menu lists the library off the message thread: the bar as it stands once
        // that listing has answered.
        EXPECT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
        return *bar;
    }

    // The manual, support and logo pages, each set to a page of its own.
    void setAllPages()
    {
        auto& config = instance.store.getGlobalConfig();
        config.setValue (XmlTopBar::manualPageSetting, "https://example.org/manuals");
        config.setValue (XmlTopBar::supportPageSetting, "https://example.org/support");
        config.setValue (XmlTopBar::logoPageSetting, "https://example.org/");
    }

    // The three pages the opener was asked for, sorted: launched in the order chosen, but the
    // recorder's children may write in any order.
    static juce::String threePagesOpened (sonaplex::test::RecordingOpener& opener)
    {
        juce::StringArray opened;

        for (const auto& call : opener.waitForCalls (3))
            opened.add (call.joinIntoString (" "));

        opened.sort (false);
        return opened.joinIntoString (",");
    }

    // Items count from the left: 0 is the logo, 1 the preset name, 2 and 3 step to the previous
    // and next preset, 4 switches A/B, 5 copies, 6 is LOAD, 7 SAVE and 8 MENU. The bar must have
    // been made first.
    vesk::TbItem& item (int index) { return *bar->getItems()[index]; }
    juce::String marker() { return instance.store.getCurrent().getProperty ("marker").toString(); }

    // A preset the user loads is read off the message thread: what shows once the disk answered.
    juce::String markerOnceAnswered()
    {
        EXPECT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
        return marker();
    }
    // Parameter 3 serves as the state in the A/B tests: a different value on each side shows which
    // one is in force.
    juce::var parameter() { return instance.getParameter (3); }

    // The order of these members matters: instance takes its settings file from folders and proxy
    // takes instance's router, so each is built after what it uses and destroyed before it.
    vesk::test::PresetFolders folders;
    vesk::test::PresetInstance instance{folders.temp.get().getChildFile ("settings.dat")};
    vesk::MessageRouterProxy proxy{instance.router};
    vesk::ConfigurationTargetList noTargets;
    juce::Component root;
    std::unique_ptr<XmlTopBar> bar;
};

TEST_F (TopBarTest, At600PixelsTheNameTakesWhatIsLeftAndMenuEndsAtTheEdge)
{
    auto& b = makeBar();
    ASSERT_EQ (b.getItems().size(), 9);

    // The eight fixed items take 151 + 3 x 21 + 31 + 2 x 46 + 36 = 373 pixels and the eight gaps
    // of 4 take 32. Of 600 that leaves 195 for the name.
    const struct
    {
        const char* name;
        int x, width;
    } expected[] = {{"Logo", 0, 151}, {"Name", 155, 195}, {"Name", 354, 21}, {"Name", 379, 21}, {"A", 404, 21}, {"", 429, 31}, {"LOAD", 464, 46}, {"SAVE", 514, 46}, {"MENU", 564, 36}};

    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ (item (i).getName(), expected[i].name) << i;
        EXPECT_EQ (item (i).getBounds(), juce::Rectangle<int> (expected[i].x, 0, expected[i].width, 23)) << i;
    }

    // This width includes the gap after the item: 195 + 4 = 199.
    EXPECT_EQ (b.getLook().widths[1], 199.0);
    EXPECT_EQ (b.getLook().itemHeight, 23);
    EXPECT_EQ (b.getMenuItem().getRight(), 600);
    EXPECT_EQ (b.getNameItem().getComponentID(), "top_bar_name");
    EXPECT_EQ (b.getMenuItem().getComponentID(), "top_bar_menu");
    // LOAD and MENU open menus, so they act when the button goes down, not when it comes up.
    EXPECT_TRUE (b.getLoadItem().getTriggeredOnMouseDown());
    EXPECT_TRUE (b.getMenuItem().getTriggeredOnMouseDown());
}

// The bar's background fills all but its last two rows; the four-pixel gaps show it.
TEST_F (TopBarTest, PaintsItsBackgroundBehindTheItems)
{
    makeBar();
    const auto image = vesk::test::paintToImage (*bar);
    const auto background = juce::Colour (0xff808080).withBrightness (0.1f);

    // The logo ends at 151 and the name starts at 155, so 153 is in a gap; 562 likewise lies
    // between SAVE, ending at 560, and MENU at 564.
    EXPECT_EQ (image.getPixelAt (153, 12), background);
    EXPECT_EQ (image.getPixelAt (562, 5), background);
    EXPECT_EQ (image.getPixelAt (300, 23).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (300, 24).getAlpha(), 0);
    EXPECT_NE (image.getPixelAt (564, 12), background) << "MENU's frame starts at 564";
}

TEST_F (TopBarTest, TheBarTakesItsParentsWidth)
{
    makeBar();
    // Nothing is called on the bar itself: it has to notice the change, keep its height and lay
    // its items out again.
    root.setSize (800, 300);
    EXPECT_EQ (bar->getWidth(), 800);
    EXPECT_EQ (bar->getHeight(), 25);
    EXPECT_EQ (bar->getMenuItem().getRight(), 800);
}

// With no B stored, the first switch keeps the state as A and only makes B current; the second
// stores that state as B and brings A back.
TEST_F (TopBarTest, SwitchingTwiceWithNoBStoredGoesBackToA)
{
    auto& b = makeBar();
    auto& target = *b.getTarget();
    instance.setParameter (3, 0.25);

    item (4).clicked();
    EXPECT_EQ (target.getCurrentAlternateName(), "B");
    EXPECT_TRUE (target.hasAlternate ("A"));
    EXPECT_FALSE (target.hasAlternate ("B"));
    // There was no B to bring back, so the parameter keeps its value.
    EXPECT_EQ ((double) parameter(), 0.25);
    // Label 0 names the side in use and label 1 the other one.
    EXPECT_EQ (b.getAbItem().getLabel (0), "B");
    EXPECT_EQ (b.getAbItem().getLabel (1), "A");
    EXPECT_EQ (dynamic_cast<vesk::TbABToggle&> (item (4)).getShownName(), "B");

    // Set while B is current, so the next switch stores 0.75 as B before it brings back 0.25 from
    // A.
    instance.setParameter (3, 0.75);
    item (4).clicked();
    EXPECT_EQ (target.getCurrentAlternateName(), "A");
    EXPECT_TRUE (target.hasAlternate ("B"));
    EXPECT_EQ ((double) parameter(), 0.25);
    EXPECT_EQ (b.getAbItem().getLabel (0), "A");

    // Now both sides are stored, so this switch does restore B.
    item (4).clicked();
    EXPECT_EQ ((double) parameter(), 0.75);
}

TEST_F (TopBarTest, CopyStoresTheOtherSideAndKeepsTheCurrentOne)
{
    auto& b = makeBar();
    auto& target = *b.getTarget();

    // Before the first switch the current name is empty and the side counts as A, so the copy goes
    // to B and nothing is stored under A.
    item (5).clicked();
    EXPECT_TRUE (target.hasAlternate ("B"));
    EXPECT_FALSE (target.hasAlternate ("A"));
    EXPECT_EQ (target.getCurrentAlternateName(), "");
}

TEST_F (TopBarTest, ShowsThePresetNameAndFlashesANewOne)
{
    auto& b = makeBar();
    auto& name = b.getNameItem();
    EXPECT_EQ (name.getPresetName(), "Untitled");

    // A name that is set but empty is shown the same way as no name.
    vesk::PresetMetadata (instance.store.getCurrent()).setName ("");
    EXPECT_EQ (name.getPresetName(), "Untitled");

    vesk::PresetMetadata (instance.store.getCurrent()).setName ("Warm Keys");
    EXPECT_EQ (name.getPresetName(), "Warm Keys");
    EXPECT_FLOAT_EQ (name.getBrightnessFactor(), 1.4f);

    int ticks = 0;

    // The limit of 100 ends the loop if the brightness should not come down.
    while (name.getBrightnessFactor() > 1.0f && ticks < 100)
    {
        name.advanceFlash();
        ++ticks;
    }

    EXPECT_EQ (ticks, 9);
    // Compared exactly: the last tick has to land on 1.0 itself, not merely near it.
    EXPECT_EQ (name.getBrightnessFactor(), 1.0f);
}

TEST_F (TopBarTest, PreviousAndNextStepThroughThePresets)
{
    makeBar();
    // Files come before folders when stepping.
    item (3).clicked();
    // The click just starts the load. Waiting for it here makes the next click step on from "Bass
    // Drop" and not from the state before.
    EXPECT_EQ (markerOnceAnswered(), "Bass Drop");
    EXPECT_EQ (bar->getNameItem().getPresetName(), "Bass Drop");
    item (3).clicked();
    EXPECT_EQ (markerOnceAnswered(), "Keys/Soft Pad");
    item (2).clicked();
    EXPECT_EQ (markerOnceAnswered(), "Bass Drop");
}

TEST_F (TopBarTest, SaveAsksForTheWholePluginTarget)
{
    makeBar();
    vesk::AutoMessageHandler<vesk::MessageRouter> saver (instance.router);
    juce::StringArray received;
    // Message 8000 carries the ID of the target to save. The values are collected in a list, so a
    // message sent twice would show as well.
    saver.addHandler (8000, [&] (const vesk::Msg& m)
                      { received.add (m.value.toString()); });

    item (7).clicked();
    EXPECT_EQ (received.joinIntoString (","), "plugin_presets");
}

// LOAD shows the target's drop-down with only "Manage..." below the presets.
TEST_F (TopBarTest, LoadMenuListsThePresetTreeAndLoadsAChoice)
{
    auto& b = makeBar();
    auto* dropdown = b.getDropdown();
    ASSERT_NE (dropdown, nullptr);

    // Presets are numbered from 10 in the order shown, and folders get no ID because they cannot
    // be chosen.
    EXPECT_EQ (describe (dropdown->getMenu()), "User Presets|  Keys|    Soft Pad#10|  Bass Drop#11|---|Manage...#4");

    dropdown->handleMenuResult (11, "121");
    EXPECT_EQ (markerOnceAnswered(), "Bass Drop");
    EXPECT_EQ (b.getNameItem().getPresetName(), "Bass Drop");
}

TEST_F (TopBarTest, SettingsIsOfferedOnlyWhileSomethingHandlesIt)
{
    auto& b = makeBar();
    EXPECT_EQ (describe (b.createMenu()), "About#1|Manual#2|---|Support#7|---|Debug ValueTree#8|Debug Buffers#9");

    // Having a handler is enough to bring the entry in. The menu is built again on each call, and
    // the other entries keep their IDs.
    vesk::test::MessageCounter settings (instance.router, "notify/show_settings");
    EXPECT_EQ (describe (b.createMenu()), "About#1|Manual#2|Settings#6|---|Support#7|---|Debug ValueTree#8|Debug Buffers#9");
}

TEST_F (TopBarTest, EachMenuItemDoesItsJob)
{
    sonaplex::test::RecordingOpener opener;
    setAllPages();

    auto& b = makeBar();
    vesk::test::MessageCounter about (instance.router, "notify/show_about");
    vesk::test::MessageCounter settings (instance.router, "notify/show_settings");

    // A menu closed without a choice gives 0, which must do nothing; the counts of 1 below would
    // show it if it did.
    b.handleMenuResult (0);
    b.handleMenuResult (XmlTopBar::aboutItemId);
    b.handleMenuResult (XmlTopBar::settingsItemId);
    EXPECT_EQ (about.count, 1);
    EXPECT_TRUE (about.lastValue.isVoid());
    EXPECT_EQ (settings.count, 1);

    b.handleMenuResult (XmlTopBar::manualItemId);
    b.handleMenuResult (XmlTopBar::supportItemId);
    item (0).clicked();
    EXPECT_EQ (threePagesOpened (opener), "https://example.org/,https://example.org/manuals,https://example.org/support");

    b.handleMenuResult (XmlTopBar::debugValueTreeItemId);
    auto* first = b.getDebugWindow();
    ASSERT_NE (first, nullptr);
    // Comparing two ValueTrees asks whether they share a node, so the window shows the store's own
    // tree and not a copy.
    EXPECT_EQ (first->getEditor().getRootItem()->getNode(), instance.store.getRoot());

    b.handleMenuResult (XmlTopBar::debugBuffersItemId);
    // The same pointer shows that this entry leaves the open tree window alone.
    EXPECT_EQ (b.getDebugWindow(), first);
}

// The desktop's opener is looked for on PATH, whose folders may lie on a disk that stalls: the
// pages open once the disk answers, the message loop running on meanwhile.
TEST_F (TopBarTest, PagesChosenWhileTheDiskStallsOpenOnceItAnswers)
{
    sonaplex::test::RecordingOpener opener;
    setAllPages();
    auto& b = makeBar();

    // Holding starts after makeBar(), which itself waits for the disk to answer.
    sonaplex::test::HeldDiskLooks held;
    b.handleMenuResult (XmlTopBar::manualItemId);
    b.handleMenuResult (XmlTopBar::supportItemId);
    item (0).clicked();
    ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
    // All three choices were made, yet none has reached the opener while the disk is held.
    EXPECT_TRUE (opener.getCalls().empty());

    held.release();
    EXPECT_EQ (threePagesOpened (opener), "https://example.org/,https://example.org/manuals,https://example.org/support");
}

// "Debug ValueTree" opens a new window each time; the bar closes the previous one.
TEST_F (TopBarTest, DebugValueTreeReplacesTheWindowAndClosingOnlyHidesIt)
{
    auto& b = makeBar();
    b.handleMenuResult (XmlTopBar::debugValueTreeItemId);
    // Becomes null once the window is deleted, so hiding and deleting can be told apart.
    juce::Component::SafePointer<juce::Component> first (b.getDebugWindow());
    ASSERT_NE (first.getComponent(), nullptr);

    b.getDebugWindow()->closeButtonPressed();
    EXPECT_NE (first.getComponent(), nullptr);
    EXPECT_FALSE (first->isVisible());

    b.handleMenuResult (XmlTopBar::debugValueTreeItemId);
    EXPECT_EQ (first.getComponent(), nullptr);
    ASSERT_NE (b.getDebugWindow(), nullptr);
    EXPECT_TRUE (b.getDebugWindow()->isVisible());

    juce::Component::SafePointer<juce::Component> second (b.getDebugWindow());
    // From here on b refers to a bar that is gone, so the test asks the safe pointer alone.
    bar.reset();
    EXPECT_EQ (second.getComponent(), nullptr) << "the bar closes its window when it goes";
}

TEST_F (TopBarTest, AnEmptyPresetTreeShowsUntitledAndItsPresetItemsDoNothing)
{
    // Removes the presets written by the constructor and then makes the user folder again, so that
    // it exists but is empty.
    folders.clear();
    folders.user.createDirectory();
    auto& b = makeBar();
    const auto before = instance.store.getCurrent().createCopy();

    item (2).clicked();
    item (3).clicked();
    // With nothing listed, no file belongs to the first preset ID.
    b.getDropdown()->handleMenuResult (vesk::ConfigurationViewDropdown::firstPresetItemId, "121");
    // Lets a load that had been started after all finish, so that it would show in the comparison
    // below.
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));

    EXPECT_EQ (b.getNameItem().getPresetName(), "Untitled");
    EXPECT_TRUE (instance.store.getCurrent().isEquivalentTo (before));
    EXPECT_TRUE (describe (b.getDropdown()->getMenu()).endsWith ("Manage...#4"));
    EXPECT_EQ (b.getDropdown()->getMenuFiles().size(), 0);
}

TEST_F (TopBarTest, UnsetPagesOpenNothing)
{
    sonaplex::test::RecordingOpener opener;
    auto& b = makeBar();

    b.handleMenuResult (XmlTopBar::manualItemId);
    b.handleMenuResult (XmlTopBar::supportItemId);
    item (0).clicked();
    // Nothing signals that no page was opened, so the message loop runs for 200 ms to give a late
    // call time to turn up.
    sonaplex::test::pumpMessages (200);
    EXPECT_TRUE (opener.getCalls().empty());
}

TEST_F (TopBarTest, WithoutTheTargetItShowsUntitledAndThePresetItemsDoNothing)
{
    auto& b = makeBar (false);
    EXPECT_EQ (b.getTarget(), nullptr);
    EXPECT_EQ (b.getDropdown(), nullptr);
    EXPECT_EQ (b.getNameItem().getPresetName(), "Untitled");

    // Copies the whole store, since without a target the clicks must not change any part of it.
    const auto before = instance.store.getRoot().createCopy();

    // Leaves out the logo at 0, which opens a page, and MENU at 8; neither works on presets.
    for (int i = 1; i < 8; ++i)
        item (i).clicked();

    EXPECT_FALSE (instance.router.hasHandlerList (8000));
    EXPECT_TRUE (instance.store.getRoot().isEquivalentTo (before));
    // Checks that the bar can also paint itself without a target; the picture is not compared.
    vesk::test::paintToImage (b);
}

// The bar is what the factory builds for the type name, and it goes with its editor's builder.
TEST (TopBarRegistrationTest, TheFactoryBuildsTheBarForTopBarObjects)
{
    vesk::test::BuiltControls built ([] (vesk::Store& store)
                                     {
                                         // The type name "top_bar" decides which class is built,
                                         // while "TOP" is the ID the test finds the control by.
                                         vesk::UiDefinition bar (store.getDefinition(), "TOP", "top_bar");
                                         vesk::test::place (bar, 0, 0, 600, 25); });
    auto* bar = built.control<XmlTopBar> ("TOP");
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->getParentComponent(), &built.root);
    EXPECT_EQ (bar->getNameItem().getPresetName(), "Untitled");
}
} // namespace
