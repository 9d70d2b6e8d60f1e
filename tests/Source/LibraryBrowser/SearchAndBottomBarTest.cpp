/*
 * Drives a search bar and a bottom bar as a user would and checks what their listeners hear, what
 * they show and what they paint. Events from the text field and the button arrive through the
 * message queue, so the tests pump messages between an action and its check. The bottom bar counts
 * libraries from a folder on disk, and the tests wait for earlier disk looks to answer before they
 * go on. Usage events are counted on one process-wide object, so only differences are compared.
 */
#include "LibraryBrowserTestSupport.h"

#include <HeldDiskLooks.h>

#include <Analytics/UsageAnalytics.h>
#include <MessagePump.h>
#include <Source/LibraryBrowser/BottomBar.h>
#include <Source/LibraryBrowser/SearchBar.h>

#include <gtest/gtest.h>

namespace library_browser::test
{
namespace
{
    struct TextLog : SearchBar::Listener
    {
        TextLog (juce::StringArray& logToUse, juce::String nameToUse)
            : log (logToUse)
            , name (std::move (nameToUse))
        {
        }

        void searchTextChanged (juce::String text) override { log.add (name + ":" + text); }

        // Held by reference so that several listeners write into one list, which records the order
        // between them.
        juce::StringArray& log;
        juce::String name;
    };

    struct ToggleLog : BottomBar::Listener
    {
        void searchToggled (int voice, bool open) override { log.add (juce::String (voice) + (open ? " open" : " closed")); }
        juce::StringArray log;
    };
} // namespace

TEST (SearchBarTest, EveryChangeAndEveryReturnTellsTheWholeText)
{
    SearchBar bar;
    bar.setSize (360, 52);
    juce::StringArray log;
    TextLog first (log, "a"), second (log, "b");
    bar.addListener (&first);
    bar.addListener (&second);
    // Adding the same listener twice must not make it hear twice: the logs below hold one "a"
    // entry per change, and the listener added last is told first.
    bar.addListener (&first);

    EXPECT_EQ (bar.getSearchField().getBounds(), juce::Rectangle<int> (13, 15, 333, 25));

    bar.getSearchField().insertTextAtCaret ("ph");
    // juce::TextEditor posts its change message instead of calling at once, so nothing is logged
    // before the pump. Both letters go in with one insert and give one entry per listener.
    sonaplex::test::pumpMessages (30);
    EXPECT_EQ (log, juce::StringArray ({"b:ph", "a:ph"}));

    log.clear();
    bar.getSearchField().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    sonaplex::test::pumpMessages (30);
    EXPECT_EQ (log, juce::StringArray ({"b:ph", "a:ph"})) << "Return tells the unchanged text again";

    log.clear();
    bar.getSearchField().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // Neither Escape nor a lost focus counts as a change or a Return: no listener is told and the
    // text stays "ph".
    bar.textEditorFocusLost (bar.getSearchField());
    sonaplex::test::pumpMessages (30);
    EXPECT_TRUE (log.isEmpty()) << log.joinIntoString (",");
    EXPECT_EQ (bar.getSearchField().getText(), "ph");

    bar.clearText();
    // No pump comes before this check, so clearText has to tell the listeners before it returns.
    EXPECT_EQ (log, juce::StringArray ({"b:", "a:"}));
    EXPECT_TRUE (bar.getSearchField().getText().isEmpty());
}

TEST (SearchBarTest, BandAndFieldPaintTheirGrounds)
{
    SearchBar bar;
    bar.setSize (360, 52);
    const auto image = vesk::test::paintToImage (bar);
    EXPECT_EQ (image.getPixelAt (100, 0), juce::Colour (0xff404a57)) << "top line";
    EXPECT_EQ (image.getPixelAt (100, 51), juce::Colour (0xff000000)) << "bottom line";
    EXPECT_GT (image.getPixelAt (5, 5).getBrightness(), image.getPixelAt (5, 48).getBrightness()) << "the band darkens downwards";
    // Half of the field's 333 x 25 pixels is 166 and 12, so this is its middle.
    EXPECT_EQ (image.getPixelAt (13 + 166, 15 + 12), juce::Colour (0xffffffff)) << "the white field";
    EXPECT_EQ (image.getPixelAt (13, 15), juce::Colour (0xff1d232a)) << "the dark ground shows at the field's rounded corner";
}

TEST (BottomBarTest, CountsLibrariesByTheListsRulesOnceAtConstruction)
{
    // "Amber Glass Pro" next to "Amber Glass" adds nothing to the count, so the four folders of
    // the fourth case make 3. Only a count of 1 takes the singular; 0 takes the plural.
    const struct
    {
        juce::StringArray folders;
        const char* text;
    } cases[] = {
        {{"Amber Glass Pro", "Amber Glass"}, "1 Library"},
        {{"Amber Glass"}, "1 Library"},
        {{"Amber Glass", "b"}, "2 Libraries"},
        {{"Amber Glass Pro", "Amber Glass", "b", "Rust Choir"}, "3 Libraries"},
        {{}, "0 Libraries"},
    };

    for (const auto& c : cases)
    {
        BrowserFolders folders;
        folders.makeLibraries (c.folders);
        // A plain file among the folders must not be counted; the case without folders still
        // expects 0.
        folders.root.getChildFile ("not a library.txt").replaceWithText ("x");
        BottomBar bar (0, folders.root);
        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
        EXPECT_EQ (bar.getLibraryCountText(), c.text) << c.folders.joinIntoString (",");

        // A bar made after this folder appears counts one more, while the first bar keeps its
        // number until setNumberOfLibraries replaces it.
        folders.makeLibraries ({"added later"});
        BottomBar later (0, folders.root);
        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
        EXPECT_EQ (later.getNumberOfLibraries(), bar.getNumberOfLibraries() + 1);
        EXPECT_EQ (bar.getLibraryCountText(), c.text) << "taken once";
        bar.setNumberOfLibraries (7);
        EXPECT_EQ (bar.getLibraryCountText(), "7 Libraries");
    }
}

TEST (BottomBarTest, SearchAndCloseAlternateWithOneUsageEventPerOpening)
{
    BrowserFolders folders;
    BottomBar bar (2, folders.root);
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    bar.setSize (360, 86);
    ToggleLog toggles;
    bar.addListener (&toggles);
    auto& analytics = *UsageAnalytics::getInstance();

    const struct
    {
        const char* toggle;
        const char* text;
        // Opening sends one usage event and closing sends none.
        int events;
    } clicks[] = {{"2 open", "CLOSE", 1}, {"2 closed", "SEARCH", 0}, {"2 open", "CLOSE", 1}};

    for (const auto& c : clicks)
    {
        // Other tests in the process may have raised this total already, so each click is measured
        // from its own start.
        const auto before = analytics.getNumHitsHandedToDelivery();
        toggles.log.clear();
        bar.getSearchButton().triggerClick();
        // triggerClick only posts the click; the pump delivers it.
        sonaplex::test::pumpMessages (20);
        EXPECT_EQ (toggles.log, juce::StringArray (c.toggle));
        EXPECT_EQ (bar.getSearchButton().getButtonText(), c.text);
        EXPECT_EQ (analytics.getNumHitsHandedToDelivery() - before, c.events) << c.toggle;
    }

    // The owner's layout closed the band: the button is back to SEARCH and the next click opens.
    toggles.log.clear();
    bar.setSearchClosed();
    EXPECT_EQ (bar.getSearchButton().getButtonText(), "SEARCH");
    EXPECT_TRUE (toggles.log.isEmpty());
    // Closing a search that is already closed must leave it closed, not toggle it open.
    bar.setSearchClosed();
    EXPECT_FALSE (bar.isSearchOpen());

    bar.getSearchButton().triggerClick();
    sonaplex::test::pumpMessages (20);
    EXPECT_EQ (toggles.log, juce::StringArray ("2 open"));
}

TEST (BottomBarTest, SnapshotAt360By86)
{
    BrowserFolders folders;
    BottomBar bar (0, folders.root);
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    bar.setSize (360, 86);
    EXPECT_EQ (bar.getSearchButton().getBounds(), juce::Rectangle<int> (278, 12, 68, 23));

    const auto image = vesk::test::paintToImage (bar);
    // The first column, one within and the last column: the top line has to run across the full
    // width.
    for (const auto x : {0, 100, 359})
        EXPECT_EQ (image.getPixelAt (x, 0), juce::Colour (0xff404a57)) << x;

    EXPECT_TRUE (isNear (image.getPixelAt (281, 23), juce::Colour (0xff424c57), 6)) << "the button face: " << image.getPixelAt (281, 23).toString();
    EXPECT_EQ (image.getPixelAt (200, 60).getAlpha(), 255) << "the panel covers the bar";
    // These are the button's own coordinates: 7 + 54 leaves 7 of its 68 pixels at the right, and 4
    // + 16 leaves 3 of its 23 at the bottom.
    EXPECT_EQ (SearchButtonLAF::getTextArea (bar.getSearchButton()), juce::Rectangle<int> (7, 4, 54, 16));
}
} // namespace library_browser::test
