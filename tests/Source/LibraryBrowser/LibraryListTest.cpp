/*
 * Drives the library list of the browser through temporary folders of libraries, then checks the
 * parser and loader of the custom thumbnail list. The list reads its folder off the message
 * thread, so a test fills the folders, builds the list and waits for the disk's answers before it
 * looks at tiles. Clicks, selections and filters then act on the list, and the checks read its
 * tiles, its buttons and the events it tells. Listener events and router messages go into one
 * shared log where their relative order matters. Tests that hold back the disk check the state
 * between the question and the answer.
 */
#include "LibraryBrowserTestSupport.h"

#include <AudioTestLibraries.h>
#include <HeldDiskLooks.h>
#include <MessagePump.h>
#include <RecordingOpener.h>
#include <Source/Constants/AppMessageId.h>
#include <Source/Constants/ServerSettings.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/LibraryBrowser/BottomBar.h>
#include <Source/LibraryBrowser/CustomThumbnailEntries.h>
#include <Source/LibraryBrowser/LibraryCatalogue.h>
#include <corpusmaker/engine/CustomThumbnailList.h>
#include <platform/ProductFolders.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace library_browser::test
{
namespace
{
    /** Records what the list tells, into the same log as the router's messages. */
    struct ListEvents : LibraryList::Listener
    {
        // Keeps a reference to the caller's log, so the log has to outlive this listener. Passing
        // the entries of a MessageLog puts events and router messages into one sequence.
        explicit ListEvents (juce::StringArray& logToUse)
            : log (logToUse)
        {
        }

        void librarySelected (juce::String name) override { log.add ("selected=" + name); }
        // Logged although no test expects it: where a test compares the whole log, an extra layout
        // event makes the comparison fail.
        void libraryListLayoutChanged() override { log.add ("layout"); }
        void libraryCountChanged (LibraryList*, int count) override { log.add ("count=" + juce::String (count)); }
        void openLibrary (juce::String name) override { log.add ("open=" + name); }
        void deleteLibraryRequested (juce::String name) override { log.add ("delete=" + name); }

        juce::StringArray& log;
    };

    // triggerClick posts the click as a message instead of running it at once, so the loop is
    // pumped for 20 ms to let it arrive before the caller checks anything.
    void click (juce::Button& button)
    {
        button.triggerClick();
        sonaplex::test::pumpMessages (20);
    }

    // Stands in for a mouse over the tile: the look draws it as highlighted but not pressed, and
    // that drawing is what makes the list update its delete buttons. The picture itself is thrown
    // away.
    void hoverDraw (LibraryList& list, int tileIndex)
    {
        auto& tile = *list.getTile (tileIndex);
        // A tile without a size would give an invalid image, so both sides are at least one pixel.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, tile.getWidth()), juce::jmax (1, tile.getHeight()), true);
        juce::Graphics g (image);
        list.getTileLook().drawToggleButton (g, tile, true, false);
    }
} // namespace

TEST (LibraryListTest, OneTilePerLibraryWithoutPlainEditionsSortedByLowerCaseName)
{
    // The plain edition is dropped when a folder of the same name plus " Pro" exists: "Amber
    // Glass" goes beside "Amber Glass Pro" but stays beside "Low Tide Pro". Order ignores case, so
    // "b" comes before "C", which a plain byte order would turn round. The accented name is split
    // after its first escape because a hex escape would otherwise swallow the following "be" as
    // digits.
    const struct
    {
        const char* what;
        juce::StringArray folders;
        juce::StringArray tiles;
    } cases[] = {
        {"plain edition beside its full edition", {"Amber Glass Pro", "Amber Glass", "b", "C"}, {"Amber Glass Pro", "b", "C"}},
        {"plain edition alone stays", {"Amber Glass", "Low Tide Pro"}, {"Amber Glass", "Low Tide Pro"}},
        {"lower-case order", {"beta", "Gamma", "alpha"}, {"alpha", "beta", "Gamma"}},
        {"names with blanks, quotes, commands and accents", {"It's \"Loud\"", "$(touch pwned)", "\xc3\x9c"
                                                                                                "ber W\xc3\xa4"
                                                                                                "lder",
                                                             "  spaced  "},
         {"  spaced  ", "$(touch pwned)", "It's \"Loud\"", "\xc3\x9c"
                                                           "ber W\xc3\xa4"
                                                           "lder"}},
        {"no libraries", {}, {}},
    };

    for (const auto& c : cases)
    {
        // A fresh rig and folder for each row, so libraries of an earlier case cannot show up in
        // the next.
        BrowserRig rig;
        BrowserFolders folders;
        juce::StringArray names;
        for (const auto& f : c.folders)
            names.add (juce::CharPointer_UTF8 (f.toRawUTF8()));
        folders.makeLibraries (names);
        // A plain file among the libraries must not become a tile.
        folders.root.getChildFile ("a stray file.txt").replaceWithText ("not a library");

        LibraryList list (rig.config(), 0, folders.folders());
        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));

        // The shop tile comes last, after the sorted libraries, and is not part of the sorting.
        auto expected = c.tiles;
        expected.add (LibraryList::shopTileText);
        EXPECT_EQ (tileTexts (list), expected) << c.what;
        // Each tile is a row of 67, and the shop adds one more: three libraries give 3 * 67 + 67 =
        // 268, none give 67.
        EXPECT_EQ (list.getContentHeight(), c.tiles.size() * 67 + 67) << c.what;
        // The folder name "$(touch pwned)" has to be handled as plain text; no file called "pwned"
        // may appear beside the temporary folder.
        EXPECT_FALSE (folders.temp.get().getSiblingFile ("pwned").exists()) << c.what;
    }
}

TEST (LibraryListTest, MissingLibrariesFolderGivesOnlyTheShopTile)
{
    BrowserRig rig;
    BrowserFolders folders;
    // The folder is removed before the list is made, so its first look finds nothing to read. It
    // still has to answer, or the wait below would fail.
    folders.root.deleteRecursively();
    LibraryList list (rig.config(), 1, folders.folders());
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_EQ (tileTexts (list), juce::StringArray (LibraryList::shopTileText));
}

TEST (LibraryListTest, FilterShowsMatchingTilesFromTheTopIgnoringCase)
{
    BrowserRig rig;
    BrowserFolders folders;
    folders.makeLibraries ({"beta", "Gamma", "alpha"});
    LibraryList list (rig.config(), 0, folders.folders());
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    // The width matters for the bounds checked below: with no tile selected, a tile takes the full
    // 360.
    list.setSize (360, list.getContentHeight());

    // The shop tile is filtered like any other. "a" keeps it because of the "a" in "Libraries",
    // "MORE" leaves it alone in the list, and "zz" hides it too. The rows run on one list, so the
    // last one also shows that an empty filter brings back what "zz" hid.
    const struct
    {
        const char* filter;
        juce::StringArray visible;
    } cases[] = {
        {"PH", {"alpha"}},
        {"a", {"alpha", "beta", "Gamma", LibraryList::shopTileText.toRawUTF8()}},
        {"MORE", {LibraryList::shopTileText.toRawUTF8()}},
        {"zz", {}},
        {"", {"alpha", "beta", "Gamma", LibraryList::shopTileText.toRawUTF8()}},
    };

    for (const auto& c : cases)
    {
        list.setFilterText (c.filter);
        EXPECT_EQ (visibleTileTexts (list), c.visible) << c.filter;
        EXPECT_EQ (list.getVisibleCount(), c.visible.size()) << c.filter;

        // The row advances for visible tiles alone, so hidden ones leave no gap. With "MORE" the
        // shop is tile 3 but sits in row 0, at y = 0.
        for (int i = 0, row = 0; i < list.getNumTiles(); ++i)
        {
            if (list.getTile (i)->isVisible())
            {
                EXPECT_EQ (list.getTile (i)->getBounds(), juce::Rectangle<int> (0, 67 * row++, 360, 67)) << c.filter;
            }
        }
    }
}

TEST (LibraryListTest, ALookAgainListsTheLibrariesTheFolderHoldsNowKeepingTheLitTileAndTheFilter)
{
    // The voice's library was missing when the list was made: once put back, it is listed and lit.
    const struct
    {
        const char* what;
        juce::StringArray before, added, removed;
        const char* lit;          // before the look
        const char* voiceLibrary; // the list's current library name
        const char* filter;
        juce::StringArray tiles, visible;
        const char* litAfter;
    } cases[] = {
        {"the voice's library put back", {"alpha"}, {"gamma"}, {}, "", "gamma", "", {"alpha", "gamma"}, {"alpha", "gamma", "Buy More Libraries"}, "gamma"},
        {"a library built meanwhile, another lit", {"alpha", "beta"}, {"Delta"}, {}, "beta", "beta", "", {"alpha", "beta", "Delta"}, {"alpha", "beta", "Delta", "Buy More Libraries"}, "beta"},
        {"a library gone, the filter kept", {"alpha", "beta", "gamma"}, {"alphorn"}, {"beta"}, "gamma", "gamma", "alph", {"alpha", "alphorn", "gamma"}, {"alpha", "alphorn"}, "gamma"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BrowserRig rig;
        BrowserFolders folders;
        folders.makeLibraries (c.before);
        LibraryList list (rig.config(), 0, folders.folders());
        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
        list.setSize (360, list.getContentHeight());
        list.selectLibrary (c.lit);
        // Set apart from the lit tile: this is the name the list looks for when it fills itself
        // again, even if no tile carries it yet.
        list.currentLibraryName = c.voiceLibrary;
        list.setFilterText (c.filter);
        juce::StringArray told;
        ListEvents events (told);
        // Added after the set-up, so the log holds just what the second look tells.
        list.addListener (&events);

        folders.makeLibraries (c.added);
        for (const auto& name : c.removed)
            ASSERT_TRUE (folders.root.getChildFile (name).deleteRecursively());
        list.lookForLibrariesAgain();
        // The look runs in the background; until it has answered, the list still shows the old
        // tiles and the checks below would fail.
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return !list.isLookingForLibraries(); },
                                                sonaplex::test::waitLimitMs));

        EXPECT_EQ (tileTexts (list), withShop (c.tiles));
        EXPECT_EQ (list.getContentHeight(), (c.tiles.size() + 1) * 67);
        EXPECT_EQ (list.getSelectedLibraryName(), juce::String (c.litAfter));
        EXPECT_EQ (visibleTileTexts (list), c.visible);
        // Lighting "gamma" in the first case is not told as a selection, and the new layout is not
        // told either; the count is the single event.
        EXPECT_EQ (told, juce::StringArray ("count=" + juce::String (c.tiles.size())));

        // Nothing new: nothing is made anew or told.
        auto* firstTile = list.getTile (0);
        told.clear();
        list.lookForLibrariesAgain();
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return !list.isLookingForLibraries(); },
                                                sonaplex::test::waitLimitMs));
        // The same address means the tile component itself was kept, not replaced by one with the
        // same text.
        EXPECT_EQ (list.getTile (0), firstTile);
        EXPECT_TRUE (told.isEmpty());
    }
}

TEST (LibraryListTest, ALookAgainHeldByTheDiskFreezesNothingAndChangesNothingUntilItAnswers)
{
    BrowserRig rig;
    BrowserFolders folders;
    folders.makeLibraries ({"alpha"});
    LibraryList list (rig.config(), 0, folders.folders());
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    list.setSize (360, list.getContentHeight());
    // The voice wants a library that the list does not know yet. Without the click further down,
    // "gamma" would be lit as soon as it was listed.
    list.currentLibraryName = "gamma";
    folders.makeLibraries ({"gamma"});

    // Made after the first look has answered, so it holds back the second one alone.
    sonaplex::test::HeldDiskLooks held;
    list.lookForLibrariesAgain();
    // The message loop runs on and the tiles stay as they were, clickable.
    ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
    EXPECT_TRUE (list.isLookingForLibraries());
    EXPECT_EQ (tileTexts (list), withShop ({"alpha"}));
    // The click also makes "alpha" the current library in place of "gamma", which is why the late
    // answer adds the "gamma" tile without lighting it.
    click (*list.getTile (0));
    EXPECT_EQ (list.getSelectedLibraryName(), "alpha");

    held.release();
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return !list.isLookingForLibraries(); },
                                            sonaplex::test::waitLimitMs));
    EXPECT_EQ (tileTexts (list), withShop ({"alpha", "gamma"}));
    EXPECT_EQ (list.getSelectedLibraryName(), "alpha") << "the tile clicked meanwhile stays lit";
}

TEST (LibraryListTest, AListMadeWhileTheDiskStallsHoldsNoTileNorCountUntilItsLookAnswersThenShowsThemWithTheirPictures)
{
    // The editor opening: the libraries folder and the tiles' pictures are read off the message
    // thread. While the disk does not answer, the loop runs on, the list holds no tile (not even
    // the shop's, which alone would say there is no library) and the bar no count; the voice's
    // library named meanwhile is lit once listed.
    BrowserRig rig;
    BrowserFolders folders;
    folders.makeLibraries ({"alpha", "beta"});
    folders.writeThumbnails();
    // The reference for the pictures: made from the same folder before the disk is held, and
    // compared slot by slot once the list has its own.
    const LibraryItem readHere ({}, folders.thumbnails);

    // Has to come before the list and the bar, because both ask the disk as soon as they are made.
    sonaplex::test::HeldDiskLooks held;
    LibraryList list (rig.config(), 0, folders.folders());
    BottomBar bar (0, folders.root);
    MessageLog messages (rig.router());
    // Shares the log of the router's messages, so one comparison covers both: nothing while the
    // disk is held, then exactly one count.
    ListEvents events (messages.entries);
    list.addListener (&events);
    // Set while the list is still empty. The name is kept, and its tile is lit when the answer
    // brings it.
    list.currentLibraryName = "beta";
    ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
    EXPECT_TRUE (list.isLookingForLibraries());
    EXPECT_TRUE (bar.isCounting());
    EXPECT_EQ (list.getNumTiles(), 0);
    EXPECT_EQ (bar.getLibraryCountText(), "");
    EXPECT_FALSE (list.getTileLook().getCatalogueImage (0).isValid());
    EXPECT_TRUE (messages.entries.isEmpty()) << messages.entries.joinIntoString ("|");

    held.release();
    // Waits for the looks of the list and of the bar alike, since the bar counts the libraries by
    // itself.
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_EQ (tileTexts (list), withShop ({"alpha", "beta"}));
    EXPECT_EQ (list.getSelectedLibraryName(), "beta");
    EXPECT_EQ (bar.getLibraryCountText(), "2 Libraries");
    EXPECT_EQ (messages.entries, juce::StringArray ("count=2"));
    for (int slot = 0; slot < LibraryCatalogue::getImageFiles().size(); ++slot)
    {
        const auto& read = list.getTileLook().getCatalogueImage (slot);
        const auto& expected = readHere.getCatalogueImage (slot);
        // A slot without a picture must be empty on both sides. Asserting this first means the
        // size and the pixel are compared just where there are pictures.
        ASSERT_EQ (read.isValid(), expected.isValid()) << slot;
        if (expected.isValid())
        {
            EXPECT_EQ (read.getBounds(), expected.getBounds()) << slot;
            // The middle pixel tells pictures of equal size apart, for example when two slots were
            // swapped.
            EXPECT_EQ (read.getPixelAt (read.getWidth() / 2, read.getHeight() / 2), expected.getPixelAt (expected.getWidth() / 2, expected.getHeight() / 2)) << slot;
        }
    }
}

TEST (LibraryListTest, ScrollIsNeededFromSevenVisibleTiles)
{
    // Both sides of the limit: 5 libraries and the shop make 6 tiles, which fit; 6 libraries and
    // the shop make 7, which need scrolling.
    for (const auto libraries : {5, 6})
    {
        BrowserRig rig;
        BrowserFolders folders;
        for (int i = 0; i < libraries; ++i)
            folders.makeLibraries ({"Library " + juce::String (i)});

        LibraryList list (rig.config(), 0, folders.folders());
        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
        list.setSize (360, list.getContentHeight());
        const auto tiles = libraries + 1;
        EXPECT_EQ (list.scrollNeeded, tiles > 6) << tiles << " tiles";

        // "Buy More Libraries" does not contain "Library", so the shop tile drops out and at most
        // 6 tiles stay. The need for scrolling follows the visible tiles, not the total.
        list.setFilterText ("Library");
        EXPECT_FALSE (list.scrollNeeded) << "the filter leaves " << list.getVisibleCount();
    }
}

TEST (LibraryListTest, ClickOnAnotherTileSendsLoadingBeforeTellingTheSelection)
{
    BrowserRig rig;
    BrowserFolders folders;
    folders.makeLibraries ({"alpha", "beta"});
    LibraryList list (rig.config(), 2, folders.folders());
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    list.setSize (360, list.getContentHeight());

    MessageLog messages (rig.router());
    messages.watch (AppMessageId::libraryLoading, "8008");
    // Writing into the message log is what makes the order visible: the loading message has to be
    // there before the selection is told.
    ListEvents events (messages.entries);
    list.addListener (&events);

    click (*list.getTile (1));
    EXPECT_EQ (messages.entries, juce::StringArray ({"8008=1", "selected=beta"}));
    EXPECT_EQ (list.getSelectedLibraryName(), "beta");
    EXPECT_EQ (list.currentLibraryName, "beta");
    EXPECT_EQ (list.getTile (1)->getWidth(), 320) << "the selected tile makes room for its open button";
    EXPECT_TRUE (list.getOpenButton (1)->isVisible());
    // The selected row of 360 is split into 320 for the tile and 37 for the button, which ends at
    // 357. Its y of 67 is the top of row 1.
    EXPECT_EQ (list.getOpenButton (1)->getBounds(), juce::Rectangle<int> (320, 67, 37, 67));

    messages.entries.clear();
    click (*list.getTile (1));
    EXPECT_TRUE (messages.entries.isEmpty()) << "the current library's tile sends nothing: " << messages.entries.joinIntoString (",");
    // A click on a toggle button would normally switch it off; the current library's tile has to
    // stay lit.
    EXPECT_TRUE (list.getTile (1)->getToggleState());

    click (*list.getOpenButton (1));
    // The click is triggered directly, so no hover is needed first. The button belongs to "alpha",
    // which is not selected.
    click (*list.getDeleteButton (0));
    EXPECT_EQ (messages.entries, juce::StringArray ({"open=beta", "delete=alpha"}));
}

TEST (LibraryListTest, TheSelectionFollowsTheLastClickAfterTheShopTile)
{
    BrowserRig rig;
    BrowserFolders folders;
    folders.makeLibraries ({"alpha", "beta"});
    LibraryList list (rig.config(), 0, folders.folders());
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    list.setSize (360, list.getContentHeight());
    // Two libraries take tiles 0 and 1, so the shop is tile 2.
    auto& shop = *list.getTile (2);

    // The shop tile, then at once the voice's own library (another one, then the same): the
    // shop tile's late re-selection must not win over the later click.
    for (const auto* previous : {"alpha", "beta"})
    {
        SCOPED_TRACE (previous);
        list.selectLibrary (previous);
        list.currentLibraryName = previous;

        click (shop);
        click (*list.getTile (1));
        // The shop tile's re-selection runs from a timer. Checking before it has stopped could
        // pass too early and miss a late change.
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return !list.isTimerRunning(); },
                                                sonaplex::test::waitLimitMs));
        EXPECT_EQ (list.getSelectedLibraryName(), "beta");
        EXPECT_FALSE (shop.getToggleState());
    }
}

TEST (LibraryListTest, DeleteButtonShowsOnlyForAnUnselectedTileThatCanBeDeleted)
{
    BrowserRig rig;
    BrowserFolders folders;
    folders.makeLibraries ({"Amber Glass Pro", "b", "C"});
    LibraryList list (rig.config(), 0, folders.folders());
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    list.setSize (360, list.getContentHeight());
    list.selectLibrary ("C");
    // Lays the rows out again with "C" selected, before any bounds are read.
    list.resized();

    // The tiles are "Amber Glass Pro", "b", "C" and the shop, in that order. "b" comes first so
    // that its button is showing and the next row has to hide it again.
    const struct
    {
        const char* hovered;
        int tileIndex;
        int shownButton; // -1: none
    } cases[] = {
        {"b", 1, 1},
        {"full factory edition", 0, -1},
        {"the toggled tile", 2, -1},
        {"the shop tile", 3, -1},
    };

    for (const auto& c : cases)
    {
        hoverDraw (list, c.tileIndex);

        // There are delete buttons for the three libraries but none for the shop tile, so the loop
        // stops at 3. An expected value of -1 matches no index and asks for all of them to be
        // hidden.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (list.getDeleteButton (i)->isVisible(), i == c.shownButton) << c.hovered << ", button " << i;
    }

    // A name without a tile must not show a button, nor fail.
    list.libraryHovered ("no such library");
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (list.getDeleteButton (i)->isVisible());

    // The place is set by the layout and holds while the button is hidden: 3 below the top of row
    // 1, and 330 + 20 = 350 leaves 10 to the right edge.
    EXPECT_EQ (list.getDeleteButton (1)->getBounds(), juce::Rectangle<int> (330, 67 + 3, 20, 20));
}

TEST (LibraryListTest, ShopPageOpensFromTheClickOncePerSelection)
{
    sonaplex::test::RecordingOpener opener;
    BrowserRig rig;
    rig.store().getGlobalConfig().setValue (juce::Identifier (kMakerWebsiteSetting), "https://shop.example.test/");
    BrowserFolders folders;
    folders.makeLibraries ({"alpha", "Buyers Guide"});
    LibraryList list (rig.config(), 0, folders.folders());
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    list.setSize (360, list.getContentHeight());
    auto& shop = *list.getTile (2);
    auto& alpha = *list.getTile (0);
    // The shop's path is appended to the configured site, which already ends in a slash.
    const juce::String page ("https://shop.example.test/product-category/sonaplex-libraries/");

    // Pumps for a fixed 150 ms first, so that an unwanted extra opening has time to arrive, then
    // waits for the expected number. It returns the real count, so the caller's comparison fails
    // for too many as well as too few.
    const auto opened = [&opener] (int expected)
    {
        sonaplex::test::pumpMessages (150);
        sonaplex::test::pumpUntil ([&]
                                   { return (int) opener.getCalls().size() >= expected; },
                                   sonaplex::test::waitLimitMs);
        return (int) opener.getCalls().size();
    };

    click (shop);
    // An assertion, because the next line reads the first call and there has to be one.
    ASSERT_EQ (opened (1), 1);
    EXPECT_EQ (opener.getCalls()[0], juce::StringArray (page));

    // Repaints and further clicks on the selected shop tile open nothing.
    vesk::test::paintToImage (list);
    click (shop);
    vesk::test::paintToImage (list);
    EXPECT_EQ (opened (1), 1);

    // Deselected and selected again with no other tile selected in between: nothing.
    list.selectLibrary ({});
    click (shop);
    EXPECT_EQ (opened (1), 1);

    // Another library selected (by the store or a click), then the shop again: it opens again.
    list.selectLibrary ("alpha");
    click (shop);
    EXPECT_EQ (opened (2), 2);
    click (alpha);
    click (shop);
    EXPECT_EQ (opened (3), 3);

    // A stored library name never opens a page; a clicked library whose name holds "Buy" does.
    list.selectLibrary ("alpha");
    list.selectLibrary ("Buyers Guide");
    EXPECT_EQ (opened (3), 3);
    // The step before left "Buyers Guide" selected by code. Going to "alpha" first turns the next
    // click into a real change of selection, which then opens the page for the fourth time.
    click (alpha);
    click (*list.getTile (1));
    EXPECT_EQ (opened (4), 4);

    // Unset, the site is never guessed.
    rig.store().getGlobalConfig().setValue (juce::Identifier (kMakerWebsiteSetting), juce::var());
    click (alpha);
    click (shop);
    EXPECT_EQ (opened (4), 4);
}

TEST (LibraryListTest, WithoutAUsableMakersSiteTheShopTileOpensNothingAndSaysWhy)
{
    sonaplex::test::RecordingOpener opener;
    BrowserRig rig;
    MessageLog messages (rig.router());
    messages.watch ("notify/notice");
    BrowserFolders folders;
    folders.makeLibraries ({"alpha"});
    LibraryList list (rig.config(), 0, folders.folders());
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    list.setSize (360, list.getContentHeight());
    auto& config = rig.store().getGlobalConfig();
    const juce::String notice ("notify/notice=Sonaplex Pro cannot open the shop page: ");

    const struct
    {
        const char* what;
        juce::var site; // void: no setting at all
        juce::String expected;
    } cases[] = {
        {"no setting", juce::var(), notice + "no web site is set."},
        {"a blank address", " ", notice + "no web site is set."},
        {"a local file", "file:///etc/hostname", notice + "the address set for the web site, \"file:///etc/hostname\", is not a web address (one beginning with http:// or https://)."},
        {"an option for the opener", "--help", notice + "the address set for the web site, \"--help\", is not a web address (one beginning with http:// or https://)."},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A void value stands for a missing setting, so the property is removed; this also clears
        // the value that an earlier case might have left.
        if (c.site.isVoid())
            config.getNode().removeProperty (juce::Identifier (kMakerWebsiteSetting), nullptr);
        else
            config.setValue (juce::Identifier (kMakerWebsiteSetting), c.site);

        // Selecting the library first makes the click on the shop a new selection; on an already
        // selected shop tile nothing would happen. The log is cleared in between so that it holds
        // the shop's answer alone.
        click (*list.getTile (0));
        messages.entries.clear();
        click (*list.getTile (1));

        EXPECT_EQ (messages.entries, juce::StringArray (c.expected));
    }

    // Gives a delayed opening time to show up before the calls are checked, once for all the
    // cases.
    sonaplex::test::pumpMessages (300);
    EXPECT_TRUE (opener.getCalls().empty());
}

TEST (LibraryListTest, SevenTilesSnapshotWithTheSelectedTileAndItsOpenButton)
{
    BrowserRig rig;
    BrowserFolders folders;
    // Written before the list is made, because its first look reads the pictures along with the
    // folder.
    folders.writeThumbnails();
    folders.makeLibraries ({"Amber Glass Pro", "b", "C", "d", "e", "Low Tide"});
    LibraryList list (rig.config(), 0, folders.folders());
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    // Six libraries and the shop make seven rows. Sorted without regard to case, "C" is tile 2.
    list.setSize (360, 7 * 67);
    list.selectLibrary ("C");
    list.resized();

    const auto image = vesk::test::paintToImage (list);
    const juce::Colour selected (0xff6c859d);

    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (list.getTile (i)->getPosition(), juce::Point<int> (0, 67 * i)) << "tile " << i;
        // Samples the same spot in every row: x = 60, and 30 below the row's top, so tile 2 is
        // read at y = 164.
        const auto panel = image.getPixelAt (60, 67 * i + 30);

        if (i == 2)
        {
            EXPECT_EQ (panel, selected) << panel.toString();
        }
        else
        {
            // Being merely unequal would not be enough: the other panels have to differ clearly
            // from the selected colour, by more than a tolerance of 12.
            EXPECT_FALSE (isNear (panel, selected, 12)) << "tile " << i << " " << panel.toString();
        }
    }

    EXPECT_EQ (list.getTile (2)->getWidth(), 320);
    // x = 326 lies inside the open button, which starts at 320 and ends at 357, so it shows the
    // selected colour; x = 358 is past its end and stays transparent. Both are read 6 below the
    // top of row 2.
    EXPECT_TRUE (isNear (image.getPixelAt (326, 67 * 2 + 6), selected, 3)) << image.getPixelAt (326, 67 * 2 + 6).toString();
    EXPECT_EQ (image.getPixelAt (358, 67 * 2 + 6).getAlpha(), 0) << "nothing beyond the open button";
    EXPECT_EQ (list.getSelectedTilePosition(), juce::Point<int> (0, 134));

    // Unselected panels carry the light gradient of the panel drawing.
    const auto light = image.getPixelAt (60, 30);
    EXPECT_GT (light.getBrightness(), 0.6f) << light.toString();
}

TEST (LibraryListTest, ListsLibrariesBuiltByTheAnalysisEngineWithTheirCustomThumbnail)
{
    // Real libraries under the test's own XDG_DATA_HOME, the product's folders as they stand.
    const auto root = sonaplex::platform::getLibrariesFolder();
    const auto media = sonaplex::test::getTestHome().getChildFile ("engine media");
    media.createDirectory();

    for (const auto* sound : {"ambi_choir", "loop_amen"})
        ASSERT_TRUE (sonaplex::audio::test::convertWithSox (sonaplex::test::sonicPiSample (sound), media.getChildFile (juce::String (sound) + ".wav")));

    // Both libraries are built from the same sounds; they differ in name, and that is what the
    // order and the pictures are checked by.
    for (const auto* name : {"Choir Loops", "amen breaks"})
        ASSERT_NE (sonaplex::audio::test::buildLibrary (media, name, root), juce::File()) << name;

    // A custom picture the way Corpusmaker records it.
    const auto picture = sonaplex::test::getTestHome().getChildFile ("my picture.png");
    {
        juce::Image image (juce::Image::ARGB, 56, 56, true);
        image.clear (image.getBounds(), juce::Colour (0xffff0000));
        juce::FileOutputStream out (picture);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    const corpusmaker::CustomThumbnailList recorded (sonaplex::platform::getCustomThumbnailListFile());
    // The path goes in first and the name after it, the order in which the parser expects them on
    // a line.
    ASSERT_TRUE (recorded.appendImagePath (picture));
    ASSERT_TRUE (recorded.appendLibraryName ("Choir Loops"));

    BrowserRig rig;
    // Made without folders, so the list uses the product's own, the ones filled above.
    LibraryList list (rig.config(), 3);
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_EQ (tileTexts (list), withShop ({"amen breaks", "Choir Loops"}));
    BottomBar bar (3);
    // The bar does its own count off the message thread, so it needs a wait of its own.
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_EQ (bar.getLibraryCountText(), "2 Libraries");

    list.setSize (360, list.getContentHeight());
    const auto image = vesk::test::paintToImage (list);
    // "amen breaks" sorts before "Choir Loops", so the library with the picture is in row 1, read
    // at y = 87.
    const auto custom = image.getPixelAt (20, 67 + 20);
    // Limits instead of the exact red leave room for scaling and blending when the picture is
    // drawn.
    EXPECT_TRUE (custom.getRed() > 240 && custom.getGreen() < 10 && custom.getAlpha() > 200) << custom.toString();
    EXPECT_EQ (image.getPixelAt (20, 20).getAlpha(), 0) << "no thumbnails are installed here, and the other library has no picture of its own";
}

TEST (CustomThumbnailEntriesTest, LinesBecomeNameAndImageStem)
{
    // The stem ends at the first picture extension and the name starts after the last: "/x/a.png
    // b.png Last" gives "/x/a" and "Last". The extension is found in upper case as well. A line
    // without one is used whole for both.
    const struct
    {
        const char* line;
        const char* name;
        const char* stem;
    } cases[] = {
        {"C:\\Images\\Thumb.PNG My Lib", "My Lib", "C:\\Images\\Thumb"},
        {"/home/u/pics/a.png Drums", "Drums", "/home/u/pics/a"},
        {"/x/a.png b.png Last", "Last", "/x/a"},
        {"no picture here", "no picture here", "no picture here"},
    };

    for (const auto& c : cases)
    {
        const auto entries = parseCustomThumbnailList (c.line);
        ASSERT_EQ (entries.size(), 1u) << c.line;
        EXPECT_EQ (entries[0].libraryName, c.name) << c.line;
        EXPECT_EQ (entries[0].imageStem, c.stem) << c.line;
    }

    // Corpusmaker's CR LF before each entry: an empty first line, then the entries.
    const auto entries = parseCustomThumbnailList ("\r\n/p/one.png First\r\n/p/two.PNG Second Lib");
    // The leading line break yields an entry of its own, so the real ones start at index 1.
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_EQ (entries[1].libraryName, "First");
    EXPECT_EQ (entries[2].libraryName, "Second Lib");
    EXPECT_EQ (entries[2].imagePath, "/p/two.PNG") << "the picture keeps its own extension";
}

TEST (CustomThumbnailEntriesTest, OnlyARegularFileIsReadAndOnlyItsFirstMegabyte)
{
    sonaplex::test::ScopedTempFolder temp;
    // A missing file gives an empty list, not an error.
    EXPECT_TRUE (loadCustomThumbnailList (temp.get().getChildFile ("missing.txt")).empty());

    const auto fifo = temp.get().getChildFile ("list.fifo");
    // Opening a pipe for reading waits until something opens it for writing, and nothing here
    // does, so a loader that did not check the kind of file would hang the test.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_TRUE (loadCustomThumbnailList (fifo).empty()) << "a pipe is not read (and does not block)";

    const auto huge = temp.get().getChildFile ("huge.txt");
    juce::String line ("/p/pic.png Library\r\n");
    juce::MemoryOutputStream text;
    // A line has 20 characters, so the file comes to 4,000,000 bytes, well past the limit.
    for (int i = 0; i < 200000; ++i)
        text << line;
    ASSERT_TRUE (huge.replaceWithData (text.getData(), text.getDataSize()));
    const auto entries = loadCustomThumbnailList (huge);
    // One line of slack, because the limit may cut a line in the middle and the piece still counts
    // as an entry. The cast keeps the comparison signed.
    EXPECT_LE ((juce::int64) entries.size() * line.length(), maxCustomThumbnailListBytes + line.length());
    // A file that is too long is read up to the limit, not refused.
    EXPECT_GT (entries.size(), 1000u);
}
} // namespace library_browser::test
