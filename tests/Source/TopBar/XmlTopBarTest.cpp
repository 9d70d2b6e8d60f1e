/*
 * Drives an XmlTopBar built by the fixture and checks it from outside: item bounds, pixels of
 * painted images, and the messages it sends. Most tests call makeBar(), pick an item by its index
 * in getItems() (0 logo, 1 name, 2 previous, 3 next, 4 LOAD, 5 SAVE, 6 MENU) and click it, then
 * pump the message loop until the fixture's messages list shows the result. Pixel positions assume
 * the 720-pixel layout that the first test pins down, so a change to that layout moves them too.
 */
#include "TopBarTestSupport.h"

#include <HeldDiskLooks.h>
#include <Source/TopBar/TbLogo.h>
#include <Source/TopBar/TbNextPrev.h>
#include <vesk_plugin/presets/ConfigurationViewDropdown.h>
#include <vesk_plugin/toolkit/XmlComponentBuilder.h>
#include <vesk_plugin/toolkit/XmlComponentFactory.h>

namespace
{
using namespace sonaplex::test::topbar;
using sonaplex::test::pumpMessages;
using sonaplex::test::pumpUntil;

// Puts the expected messages into the same type as the recorded ones, so a single EXPECT_EQ checks
// their number, order and text together.
juce::StringArray sequence (std::initializer_list<juce::String> items)
{
    juce::StringArray result;

    for (const auto& item : items)
        result.add (item);

    return result;
}

// The horizontal span [x, right) of an item, as the layout placed it.
juce::String span (const juce::Component& c)
{
    return juce::String (c.getX()) + "-" + juce::String (c.getRight());
}

// Joins the spans of the items from left to right, so one string comparison covers widths, gaps
// and order, and a failure prints the whole layout.
juce::String spans (const XmlTopBar& bar)
{
    juce::StringArray parts;

    for (const auto* item : bar.getItems())
        parts.add (span (*item));

    return parts.joinIntoString (" ");
}

class XmlTopBarTest : public TopBarFixture
{
};

// The six fixed items take 136 + 21 + 21 + 3 * 36 = 286 pixels and the six gaps of 4 take 24, so
// the name gets the width less 310: 410 at 720, 400 at 710 and 760 at 1070.
TEST_F (XmlTopBarTest, At720PixelsTheNameTakesWhatTheFixedItemsLeave)
{
    const auto bar = makeBar (720);
    EXPECT_EQ (spans (*bar), "0-136 140-550 554-575 579-600 604-640 644-680 684-720");
    EXPECT_EQ (bar->getNameItem()->getHeight(), 21);

    const struct
    {
        int width;
        juce::String expected;
    } widths[] = {
        {710, "0-136 140-540 544-565 569-590 594-630 634-670 674-710"},
        {1070, "0-136 140-900 904-925 929-950 954-990 994-1030 1034-1070"},
    };

    for (const auto& w : widths)
    {
        // The same bar is resized rather than built again, so this also shows that a resize lays
        // the items out afresh.
        bar->setSize (w.width, 23);
        EXPECT_EQ (spans (*bar), w.expected);
    }
}

TEST_F (XmlTopBarTest, ItemsAreInOrderWithTheirTextsAndIdentifiers)
{
    const auto bar = makeBar();
    const auto& items = bar->getItems();
    // An assertion, because the loop and the casts below index up to item 6.
    ASSERT_EQ (items.size(), 7);

    const char* texts[] = {"Logo", "Name", "Name", "Name", "LOAD", "SAVE", "MENU"};
    // The types don't follow the order on the bar: LOAD, SAVE and MENU are 7, 8 and 6. The three
    // "Name" texts are told apart only by their types 1, 2 and 3.
    const int types[] = {0, 1, 2, 3, 7, 8, 6};

    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (items[i]->getButtonText(), texts[i]) << i;
        EXPECT_EQ (items[i]->getName(), texts[i]) << i;
        EXPECT_EQ (items[i]->getItemType(), types[i]) << i;
        EXPECT_TRUE (items[i]->isVisible());
        EXPECT_EQ (items[i]->getTriggeredOnMouseDown(), i == 4 || i == 6) << "only LOAD and MENU act on mouse-down";
    }

    EXPECT_NE (dynamic_cast<TbLogo*> (items[0]), nullptr);
    EXPECT_TRUE (dynamic_cast<TbNextPrev*> (items[2])->isPointingLeft());
    EXPECT_FALSE (dynamic_cast<TbNextPrev*> (items[3])->isPointingLeft());
    EXPECT_EQ (items[1]->getComponentID(), "top_bar_name");
    EXPECT_EQ (items[6]->getComponentID(), "top_bar_menu");
    EXPECT_EQ (bar->getLoadItem(), items[4]);
    EXPECT_EQ (bar->getMenuItem(), items[6]);
}

TEST_F (XmlTopBarTest, PlacedByItsDefinitionItSpansTheEditorLessItsMargins)
{
    // This test doesn't call makeBar(), so it makes the services itself before their config is
    // used. The fixture holds them, which keeps them alive longer than the builder and its
    // controls.
    services = std::make_unique<EditorServices> (processor);
    juce::Component editor;
    editor.setSize (720, 625);
    // Declared after the editor so that it is destroyed first: the controls it holds go while
    // their parent component still exists.
    vesk::XmlComponentBuilder builder;
    builder.build (processor.getStore(), services->config, editor);

    XmlTopBar* bar = nullptr;

    for (const auto& control : builder.getControls())
        if (auto* b = dynamic_cast<XmlTopBar*> (control.get()))
            bar = b;

    ASSERT_NE (bar, nullptr) << "the definition's \"TOPLINE\" builds the top bar";
    EXPECT_EQ (bar->getParentComponent(), &editor);
    // The margins are 5 pixels left and right, so an editor of 720 gives a bar of 710 and one of
    // 1080 gives 1070. The name widths of 400 and 760 then match the first test.
    EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (5, 2, 710, 23));
    EXPECT_EQ (bar->getNameItem()->getWidth(), 400);

    editor.setSize (1080, 625);
    EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (5, 2, 1070, 23));
    EXPECT_EQ (bar->getNameItem()->getWidth(), 760);
}

TEST_F (XmlTopBarTest, WithoutADefinitionTheBarTakesItsParentsWidth)
{
    // Declared before the bar, so the bar is destroyed first. Adding the bar by reference leaves
    // its ownership with the test.
    juce::Component parent;
    parent.setSize (720, 100);
    const auto bar = makeBar (300);
    // A top edge other than 0 shows that following the parent changes the width but keeps the
    // vertical position and the height.
    bar->setTopLeftPosition (0, 4);
    parent.addAndMakeVisible (*bar);

    parent.setSize (1080, 100);
    EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (0, 4, 1080, 23));
    // The arrows, the three text items and their gaps take the last 170 pixels, so the name ends
    // at 1080 - 170 = 910.
    EXPECT_EQ (bar->getNameItem()->getRight(), 910);
}

TEST_F (XmlTopBarTest, TheFactoryBuildsTheBarByItsTypeName)
{
    services = std::make_unique<EditorServices> (processor);
    std::unique_ptr<vesk::XmlComponentInterface> control (vesk::createXmlComponent ("sonaplex_pro_top_bar", services->config));
    EXPECT_NE (dynamic_cast<XmlTopBar*> (control.get()), nullptr);
}

// Painting: the background stops two rows short of the bottom; every item has a grey outline
// that brightens under the mouse on arrows and text items only.
TEST_F (XmlTopBarTest, OnlyArrowsAndTextItemsBrightenUnderTheMouse)
{
    const auto bar = makeBar();
    const auto& style = bar->getStyle();
    // Painted once while no item is hovered; each item's hovered image is compared with this one.
    const auto plain = paintToImage (*bar);

    // The gap between logo and name holds only the background; the bottom rows nothing.
    EXPECT_EQ (plain.getPixelAt (138, 10).getAlpha(), style.backgroundColour.getAlpha());
    EXPECT_EQ (plain.getPixelAt (138, 21).getAlpha(), 0);
    EXPECT_EQ (plain.getPixelAt (138, 22).getAlpha(), 0);

    for (int i = 0; i < bar->getItems().size(); ++i)
    {
        auto* item = bar->getItems()[i];
        // The middle of the item's left outline.
        const auto x = item->getX(), y = item->getHeight() / 2;
        const auto before = plain.getPixelAt (x, y).getAlpha();

        // Sets the hover state directly, so no real mouse is needed. It is set back after the
        // capture so that just one item is hovered in each image.
        item->setState (juce::Button::buttonOver);
        const auto hovered = paintToImage (*bar).getPixelAt (x, y).getAlpha();
        item->setState (juce::Button::buttonNormal);

        SCOPED_TRACE (item->getButtonText() + " " + juce::String (i));
        EXPECT_GT (before, style.backgroundColour.getAlpha()) << "an outline is drawn";
        const auto brightens = i >= 2;
        // Compares two truth values, so the test fails both when an arrow or text item doesn't
        // gain more than 40 in alpha and when the logo or the name does.
        EXPECT_EQ (hovered > before + 40, brightens) << (int) before << " -> " << (int) hovered;
    }
}

TEST_F (XmlTopBarTest, TheArrowsPointLeftAndRightInTheItemColour)
{
    const auto bar = makeBar();
    const auto image = paintToImage (*bar);
    const auto isYellow = [&image] (int x, int y)
    {
        const auto c = image.getPixelAt (x, y);
        return c.getRed() > 180 && c.getGreen() > 180 && c.getBlue() < 60;
    };

    // Each arrow fills a 9-pixel square 6 pixels inside its item: the base is full, the tip's
    // corners are empty.
    const struct
    {
        const char* what;
        // The previous arrow's item starts at 554, so its square covers 560 to 568: the base is
        // sampled at 567 and the tip at 561. The next arrow's item starts at 579 and its square
        // covers 585 to 593, with the base at 586 and the tip at 592.
        int baseX, tipCornerX;
    } arrows[] = {{"previous, pointing left", 567, 561}, {"next, pointing right", 586, 592}};

    for (const auto& a : arrows)
    {
        SCOPED_TRACE (a.what);
        EXPECT_TRUE (isYellow (a.baseX, 10));
        // The square covers rows 6 to 14. Row 7 is near its top, where the base column is still
        // filled but the tip column is already empty; an arrow drawn the wrong way round would
        // swap the two.
        EXPECT_TRUE (isYellow (a.baseX, 7));
        EXPECT_FALSE (isYellow (a.tipCornerX, 7));
        EXPECT_FALSE (isYellow (a.tipCornerX, 14));
    }
}

TEST_F (XmlTopBarTest, TheLogoShowsTheMarkAndTheWordmark)
{
    const auto bar = makeBar();
    auto* logo = dynamic_cast<TbLogo*> (bar->getItems()[0]);
    ASSERT_NE (logo, nullptr);
    EXPECT_EQ (logo->getMark().getBounds(), juce::Rectangle<int> (0, 0, 25, 30));
    EXPECT_EQ (logo->getWordmark().getBounds(), juce::Rectangle<int> (0, 0, 90, 11));

    // The images take the opacity of the outline's colour, like everything the item draws after it.
    const auto image = paintToImage (*logo);
    // True once a single pixel in the area is both light and opaque enough. The alpha test keeps
    // nearly transparent pixels from counting.
    const auto hasInk = [&image] (juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.6f && image.getPixelAt (x, y).getAlpha() > 40)
                    return true;

        return false;
    };

    // Mark in (6.2, 1, 16, 19), wordmark in (38, 5, 90, 11); nothing light between them.
    EXPECT_TRUE (hasInk ({8, 3, 12, 15}));
    // The areas lie inside the drawn images: x 40 to 126 within the wordmark's 38 to 128. The last
    // one, x 24 to 36, falls in the gap between the mark's end at 22.2 and the wordmark's start at
    // 38.
    EXPECT_TRUE (hasInk ({40, 6, 86, 9}));
    EXPECT_FALSE (hasInk ({24, 3, 12, 15}));
}

TEST_F (XmlTopBarTest, TheNameFollowsTheLoadedPresetAndIsUntitledWithoutOne)
{
    writePreset ("Alpha");
    writePreset ("Beta");
    const auto bar = makeBar();
    EXPECT_EQ (bar->getNameItem()->getPresetName(), "Untitled");

    const struct
    {
        int item;
        // Item 3 steps forward and item 2 back. From no preset the first step forward lands on the
        // first one, Alpha.
        const char* expectedName;
    } steps[] = {{3, "Alpha"}, {3, "Beta"}, {2, "Alpha"}, {3, "Beta"}};

    for (const auto& step : steps)
    {
        // Cleared before each click so that the wait below ends on this step's message and not on
        // one left from the step before.
        messages.clear();
        bar->getItems()[step.item]->triggerClick();
        ASSERT_TRUE (pumpUntil ([&]
                                { return !messages.isEmpty(); },
                                sonaplex::test::waitLimitMs));
        // The step reads the preset off the message thread: the name once the disk answered.
        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
        EXPECT_EQ (bar->getNameItem()->getPresetName(), step.expectedName);
        // Only the start of the loading state is expected: after a step that did load a preset,
        // the bar must not end that state itself.
        EXPECT_EQ (messages, sequence ({"toggleOsc: ShowLoadingWindow"}));
    }
}

// The arrows put the editor's lower view in its loading state, which the voices end once the
// preset's libraries load: a step that loads nothing ends it itself, or the visualiser stays hidden.
TEST_F (XmlTopBarTest, AStepThatLoadsNoPresetEndsTheLoadingStateItBegan)
{
    const struct
    {
        const char* what;
        const char* presetText; // null: no preset at all
        int item;
    } cases[] = {
        {"next, no preset at all", nullptr, 3},
        {"previous, no preset at all", nullptr, 2},
        {"next, a file that is no preset", "this is no preset", 3},
        {"previous, a file that is no preset", "this is no preset", 2},
    };

    // The file that is no preset is named in a notice the first time an arrow passes it.
    juce::StringArray notices;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from an empty presets folder, so a file left by the case before can't
        // be loaded.
        userPresets.deleteRecursively();

        if (c.presetText != nullptr)
            writePreset ("Broken").replaceWithText (c.presetText);

        // The target has to read the changed folder before the bar is built and clicked, or it
        // would step through the presets of the case before.
        processor.getTargets().findByInstanceTag ("plugin_presets")->refresh();
        const auto bar = makeBar();
        messages.clear();
        bar->getItems()[c.item]->triggerClick();
        ASSERT_TRUE (pumpUntil ([&]
                                { return messages.size() >= 2 && messages[messages.size() - 1] == "toggleOsc: HideLoadingWindow"; },
                                sonaplex::test::waitLimitMs));

        for (int i = messages.size(); --i >= 0;)
            if (messages[i].startsWith ("notify/notice: "))
                notices.add (messages[i]);

        // Runs from the end so that removing an entry doesn't shift those still to be visited.
        // With the notices set aside, the exact sequence can be the same for all four cases.
        for (int i = messages.size(); --i >= 0;)
            if (messages[i].startsWith ("notify/notice: "))
                messages.remove (i);

        EXPECT_EQ (messages, sequence ({"toggleOsc: ShowLoadingWindow", "toggleOsc: HideLoadingWindow"}));
        EXPECT_EQ (bar->getNameItem()->getPresetName(), "Untitled");
    }

    // Two cases step onto the broken file, yet one notice is expected over the whole run: the
    // second pass must stay silent.
    ASSERT_EQ (notices.size(), 1);
    EXPECT_TRUE (notices[0].contains ("Broken.preset\": it is in the presets folder but is not a preset.")) << notices[0];
}

TEST_F (XmlTopBarTest, ALongNameEndsInAnEllipsisInsideItsItem)
{
    const auto bar = makeBar();
    // Counts the columns, not the pixels, that hold some yellow in rows 3 to 17; the break moves
    // on to the next column after the first hit.
    const auto yellowColumns = [&bar] (int from, int to)
    {
        const auto image = paintToImage (*bar);
        int count = 0;

        for (int x = from; x < to; ++x)
            for (int y = 3; y < 18; ++y)
                if (image.getPixelAt (x, y).getRed() > 120 && image.getPixelAt (x, y).getBlue() < 60)
                {
                    ++count;
                    break;
                }

        return count;
    };

    bar->getNameItem()->setName ({});
    // The baseline with an empty name: any text running past x 547 would add yellow columns to
    // this count, in the gaps around the arrows for instance.
    const auto arrowsAlone = yellowColumns (547, 600);

    bar->getNameItem()->setName ("A very long preset name that goes on and on well past the arrows of the top bar and beyond");
    EXPECT_GT (yellowColumns (143, 547), 300) << "the text fills its item";
    EXPECT_EQ (yellowColumns (547, 600), arrowsAlone) << "nothing spills past the item's text area onto the arrows";
}

TEST_F (XmlTopBarTest, SaveAsksForTheSaverOfThePluginPresets)
{
    const auto bar = makeBar();
    bar->getItems()[5]->triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return !messages.isEmpty(); },
                            sonaplex::test::waitLimitMs));
    // One click must give exactly one message, carrying the tag of the preset target.
    EXPECT_EQ (messages, sequence ({"8000: plugin_presets"}));
}

TEST_F (XmlTopBarTest, LoadAndTheNameShowThePresetMenuOfThePluginPresets)
{
    writePreset ("Alpha");
    const auto bar = makeBar();
    auto* dropdown = bar->getPresetDropdown();
    ASSERT_NE (dropdown, nullptr);
    // The menu lists the presets once the disk looks' thread has answered.
    ASSERT_TRUE (sonaplex::test::pumpUntil ([dropdown]
                                            { return !dropdown->getMenuFiles().isEmpty(); },
                                            sonaplex::test::waitLimitMs));

    // Flags 7: the presets, then "Save..." and "Manage...".
    juce::StringArray texts;

    // The iterator also goes into submenus, so presets are found at any depth. Separators and the
    // entries that merely open a submenu are skipped.
    for (juce::PopupMenu::MenuItemIterator it (dropdown->getMenu(), true); it.next();)
        if (!it.getItem().isSeparator && it.getItem().subMenu == nullptr)
            texts.add (it.getItem().text);

    EXPECT_TRUE (texts.contains ("Alpha"));
    EXPECT_TRUE (texts.contains ("Save..."));
    EXPECT_TRUE (texts.contains ("Manage..."));

    // Hands the result straight to the dropdown as if the entry had been chosen, so no pop-up has
    // to open. The message is expected at once, without pumping.
    dropdown->handleMenuResult (vesk::ConfigurationViewDropdown::manageItemId, {});
    EXPECT_EQ (messages, sequence ({"notify/open_preset_manager_with_instance_tag: plugin_presets"}));
}

TEST_F (XmlTopBarTest, WithoutThePresetTargetTheNameIsUntitledAndPresetItemsDoNothing)
{
    writePreset ("Alpha");
    // The second argument leaves out the preset target, so the preset on disk must not show up in
    // the bar.
    const auto bar = makeBar (720, false);
    EXPECT_EQ (bar->getNameItem()->getPresetName(), "Untitled");
    EXPECT_EQ (bar->getPresetDropdown(), nullptr);

    // Every item that deals with presets is clicked; the logo and MENU are left out.
    for (const int item : {1, 2, 3, 4, 5})
        bar->getItems()[item]->triggerClick();

    // There is no event to wait for when nothing should happen, so the queued clicks get a fixed
    // time to be handled. Without it the list would be empty simply because no click had run yet.
    pumpMessages (100);
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString (" | ").toStdString();
    EXPECT_EQ (bar->getNameItem()->getPresetName(), "Untitled");
}
} // namespace
