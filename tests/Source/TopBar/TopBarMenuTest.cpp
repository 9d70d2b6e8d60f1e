/*
 * Drives the bar by menu item ids and by clicks on its logo, and checks the two places where a
 * choice can end up: the recording opener and the messages sent through the processor's router.
 * The fixture points both the update server and the maker's site at a local HTTP server, so
 * expected addresses are built from its base address. Documents are looked for away from the
 * message thread, so the tests pump the message loop until an answer arrives before they compare.
 * Where nothing may happen, they pump for a fixed time instead.
 */
#include "TopBarTestSupport.h"
#include <HeldDiskLooks.h>

namespace
{
using namespace sonaplex::test::topbar;
using sonaplex::test::pumpMessages;
using sonaplex::test::pumpUntil;

class TopBarMenuTest : public TopBarFixture
{
protected:
    // What the recording opener was asked to open, one argument per call.
    juce::StringArray openedAfter (int itemId, int expectedCalls)
    {
        const auto bar = makeBar();
        bar->handleMenuResult (itemId);

        juce::StringArray opened;

        for (const auto& call : opener.waitForCalls (expectedCalls, expectedCalls > 0 ? sonaplex::test::waitLimitMs : 300))
            opened.add (call.joinIntoString (" "));

        return opened;
    }
};

TEST_F (TopBarMenuTest, TheMenuListsItsSixItemsWithTheirIdsInOrder)
{
    juce::StringArray entries;

    const auto menu = XmlTopBar::buildMenu();

    // The iterator starts in front of the first entry, so next() has to run before getItem() gives
    // anything.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        // Separators are recorded as well, which makes the grouping of the entries part of the
        // comparison. They skip the enabled and ticked checks, which are meant for entries a user
        // can choose.
        if (item.isSeparator)
        {
            entries.add ("-");
            continue;
        }

        EXPECT_TRUE (item.isEnabled) << item.text;
        EXPECT_FALSE (item.isTicked) << item.text;
        entries.add (juce::String (item.itemID) + " " + item.text);
    }

    // The numbers are ids, not positions: 8 stands before 7, and 4 is given to no entry, which is
    // why a later test can use it as an unknown id.
    EXPECT_EQ (entries.joinIntoString (" | "), "1 About | 2 Manual | - | 3 License | 5 Buy Libraries | - | 8 Support | - | 7 Update");
}

TEST_F (TopBarMenuTest, ChoicesOpenTheirDocumentsAndPagesThroughTheOpener)
{
    const auto storage = server.getBaseAddress() + "/storage/";
    const auto site = server.getBaseAddress() + "/site/";
    const auto manual = XmlTopBar::getLocalManual();
    const auto license = XmlTopBar::getLocalLicense();
    // The rows below write to and delete from this folder, so the local paths have to lie under
    // the test's own prefix, which the fixture sets through SONAPLEX_PREFIX.
    EXPECT_TRUE (manual.isAChildOf (prefix.get().getChildFile ("share")));

    // What lies at the documents' paths when the choice is made. With folders, the path exists but
    // is a directory, which must count as not installed and lead to the online copy.
    enum class Install
    {
        nothing,
        files,
        folders
    };

    const struct
    {
        const char* what;
        int itemId;
        Install install;
        juce::String expected;
    } rows[] = {
        {"the installed manual", XmlTopBar::manualItemId, Install::files, manual.getFullPathName()},
        {"the online manual", XmlTopBar::manualItemId, Install::nothing, storage + "Sonaplex+Pro/Documentation/Sonaplex+Pro+Manual.pdf"},
        {"a folder where the manual should be", XmlTopBar::manualItemId, Install::folders, storage + "Sonaplex+Pro/Documentation/Sonaplex+Pro+Manual.pdf"},
        {"the installed licence", XmlTopBar::licenseItemId, Install::files, license.getFullPathName()},
        {"the online licence", XmlTopBar::licenseItemId, Install::nothing, storage + "Sonaplex+Pro/Documentation/Sonaplex+Pro+License.pdf"},
        {"the shop", XmlTopBar::buyLibrariesItemId, Install::nothing, site + "product-category/sonaplex-libraries/"},
        {"support", XmlTopBar::supportItemId, Install::nothing, site + "faq/"},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Every row starts without documents. Otherwise the manual written for the first row would
        // still be found in the second, and in the third createDirectory would fail because a file
        // already has that path.
        prefix.get().getChildFile ("share").deleteRecursively();

        for (const auto& document : {manual, license})
        {
            if (row.install == Install::files)
            {
                ASSERT_TRUE (document.getParentDirectory().createDirectory() && document.replaceWithText ("%PDF-1.4"));
            }
            else if (row.install == Install::folders)
            {
                ASSERT_TRUE (document.createDirectory());
            }
        }

        // The opener keeps its calls from row to row, so each row counts from where the last one
        // ended: the third row starts with 2 calls and expects 3.
        const auto before = opener.getCalls().size();
        // makeBar replaces the fixture's services, from which the bar is built. The bar is local
        // to the loop body, so the previous row's bar is gone by then.
        const auto bar = makeBar();
        bar->handleMenuResult (row.itemId);
        // A document is looked for off the message thread, whose answer opens its online copy.
        ASSERT_TRUE (pumpUntil ([&]
                                { return opener.getCalls().size() >= before + 1; },
                                sonaplex::test::waitLimitMs));
        const auto calls = opener.getCalls();
        // Stops here unless there is exactly one new call, so that back() below is sure to be this
        // row's call.
        ASSERT_EQ (calls.size(), before + 1);
        EXPECT_EQ (calls.back(), juce::StringArray (row.expected));
    }

    // A choice that opens something sends no message; notices are for choices that fail.
    EXPECT_TRUE (messages.isEmpty());
}

TEST_F (TopBarMenuTest, TheLogoOpensTheMakersHomePage)
{
    const auto bar = makeBar();
    // The logo is the first of the bar's items. It has no menu id, so it is clicked directly
    // instead of going through handleMenuResult.
    bar->getItems()[0]->triggerClick();
    pumpMessages (50);
    const auto calls = opener.waitForCalls (1);
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0], juce::StringArray (server.getBaseAddress() + "/site/"));
}

TEST_F (TopBarMenuTest, WithoutAddressesNothingIsOpenedOrFetchedAndEachEntrySaysWhy)
{
    // The empty value is a void var, for which setSetting removes the property. This gives the
    // state of an address that was never set, not of one set to empty text.
    setSetting (kUpdateServerSetting, {});
    setSetting (kMakerWebsiteSetting, {});

    const auto bar = makeBar();

    // A dismissed menu and unknown ids: nothing at all.
    for (const int id : {0, 4, 99})
        bar->handleMenuResult (id);

    // There is no event to wait for when nothing should happen, so a fixed time is given in which
    // a late message would show up.
    pumpMessages (300);
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString (" | ").toStdString();

    // The documents, not installed, the pages on the maker's site and the version check each say
    // why nothing opens, and where the document was looked for, in a user's words: no setting's
    // key and no settings file is named.
    const auto noSite = juce::String ("no web site is set.");
    const struct
    {
        // A menu item id, or -1 for the logo, which has none.
        int itemId;
        juce::String notice;
    } rows[] = {
        {XmlTopBar::manualItemId, "The manual is not installed: it was looked for at " + XmlTopBar::getLocalManual().getFullPathName().quoted() + ". It cannot be opened from the update server either: no update server is set."},
        {XmlTopBar::licenseItemId, "The licence agreement is not installed: it was looked for at " + XmlTopBar::getLocalLicense().getFullPathName().quoted() + ". It cannot be opened from the update server either: no update server is set."},
        {XmlTopBar::updateItemId, "Sonaplex Pro cannot look for a newer version: no update server is set."},
        {XmlTopBar::buyLibrariesItemId, "Sonaplex Pro cannot open the shop page: " + noSite},
        {XmlTopBar::supportItemId, "Sonaplex Pro cannot open the support page: " + noSite},
        {-1, "Sonaplex Pro cannot open the maker's home page: " + noSite},
    };

    for (const auto& row : rows)
    {
        // Without this the notice of the previous row would satisfy the wait below at once, before
        // this row's answer had come.
        messages.clear();
        if (row.itemId < 0)
            bar->getItems()[0]->triggerClick(); // the logo
        else
            bar->handleMenuResult (row.itemId);
        // The documents are looked for off the message thread: the notice comes with the answer.
        EXPECT_TRUE (pumpUntil ([&]
                                { return !messages.isEmpty(); },
                                sonaplex::test::waitLimitMs));
        EXPECT_EQ (messages.joinIntoString (" | "), "notify/notice: " + row.notice);
    }

    // Gives a late opener call or request time to arrive. The test server is running throughout,
    // so a request sent to it in spite of the missing setting would be recorded.
    pumpMessages (300);
    EXPECT_TRUE (opener.getCalls().empty());
    EXPECT_TRUE (server.getRequests().isEmpty());
    EXPECT_TRUE (XmlTopBar::getLocalManual().isAChildOf (prefix.get().getChildFile ("share")));
}

TEST_F (TopBarMenuTest, AnInstalledDocumentOpensWithoutAServerAndOneThatCannotBeOpenedSaysSo)
{
    setSetting (kUpdateServerSetting, {});
    const auto manual = XmlTopBar::getLocalManual();
    ASSERT_TRUE (manual.getParentDirectory().createDirectory() && manual.replaceWithText ("%PDF-1.4"));

    const auto bar = makeBar();
    bar->handleMenuResult (XmlTopBar::manualItemId);
    const auto calls = opener.waitForCalls (1);
    ASSERT_EQ (calls.size(), 1u);
    // The installed file is opened by its path although no update server is set: the address
    // matters only once the file is not found.
    EXPECT_EQ (calls[0], juce::StringArray (manual.getFullPathName()));
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString (" | ").toStdString();

    // No opener anywhere on PATH: its only folder holds none. PATH is read where the document is
    // opened, off the message thread: it is put back once the notice has come.
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", prefix.get().getFullPathName().toRawUTF8(), 1);
    bar->handleMenuResult (XmlTopBar::manualItemId);
    // EXPECT rather than ASSERT, because a failed ASSERT would leave the test at once, and PATH,
    // which belongs to the whole process, would stay changed for the tests that follow.
    EXPECT_TRUE (pumpUntil ([&]
                            { return !messages.isEmpty(); },
                            sonaplex::test::waitLimitMs));
    ::setenv ("PATH", path.toRawUTF8(), 1);

    EXPECT_EQ (messages.joinIntoString (" | "), "notify/notice: The manual at " + manual.getFullPathName().quoted() + " could not be opened: xdg-open was not found on PATH.");
    pumpMessages (300);
    // Still the one call from the first choice: the failed second one added none.
    EXPECT_EQ (opener.getCalls().size(), 1u);
}

TEST_F (TopBarMenuTest, ADocumentOrPageLookedForOnAStalledDiskFreezesNothingAndOpensOnceTheDiskAnswers)
{
    const auto manual = XmlTopBar::getLocalManual();
    ASSERT_TRUE (manual.getParentDirectory().createDirectory() && manual.replaceWithText ("%PDF-1.4"));

    // The installed manual is looked for; a page's opener is looked for on PATH.
    const struct
    {
        const char* what;
        // A function rather than an item id, because the logo's page is opened through
        // openHomePage and not through the menu.
        std::function<void (XmlTopBar&)> choose;
        juce::String expected;
    } rows[] = {
        {"the installed manual", [] (XmlTopBar& bar)
         { bar.handleMenuResult (XmlTopBar::manualItemId); },
         manual.getFullPathName()},
        {"support", [] (XmlTopBar& bar)
         { bar.handleMenuResult (XmlTopBar::supportItemId); },
         server.getBaseAddress() + "/site/faq/"},
        {"the logo", [] (XmlTopBar& bar)
         { bar.openHomePage(); },
         server.getBaseAddress() + "/site/"},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto before = opener.getCalls().size();
        const auto bar = makeBar();

        // The hold must be in force before the choice is made. Otherwise the look could finish
        // first, and the checks that nothing has been opened yet would depend on timing.
        sonaplex::test::HeldDiskLooks held;
        row.choose (*bar);

        // The message loop runs on while the disk does not answer; nothing is opened or said yet.
        ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
        EXPECT_EQ (opener.getCalls().size(), before);
        EXPECT_TRUE (messages.isEmpty());

        held.release();
        // Counts the calls of earlier rows too: the first row waits for 1 call in all, the second
        // for 2 and the third for 3.
        const auto calls = opener.waitForCalls ((int) before + 1);
        ASSERT_EQ (calls.size(), before + 1);
        EXPECT_EQ (calls.back(), juce::StringArray (row.expected));
        EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString (" | ").toStdString();
    }
}

TEST_F (TopBarMenuTest, AboutAndUpdateSendTheirMessages)
{
    server.setReply (versionFileRequestPath, 200, "v1.2.0");
    const auto bar = makeBar();

    bar->handleMenuResult (XmlTopBar::aboutItemId);
    // The value after the colon is empty, so the entry ends with the blank that the recorder puts
    // in front of it.
    EXPECT_EQ (messages.joinIntoString (" | "), "notify/show_about: ");

    messages.clear();
    bar->handleMenuResult (XmlTopBar::updateItemId);
    // Checked without pumping the message loop: this message is sent before handleMenuResult
    // returns, while the result needs the loop to run.
    EXPECT_EQ (messages.joinIntoString (" | "), "toggleOsc: ShowVersionUpdaterPopup") << "the main view switches first";
    ASSERT_TRUE (pumpUntil ([&]
                            { return !bar->getVersionCheck().isReading(); },
                            sonaplex::test::waitLimitMs));
    // The reply "v1.2.0" differs from the built-in version, hence true. A result is framed by two
    // popup messages, one from the start and one after it.
    EXPECT_EQ (messages.joinIntoString (" | "), "toggleOsc: ShowVersionUpdaterPopup | notify/show_version_updater: true | toggleOsc: ShowVersionUpdaterPopup");
    EXPECT_TRUE (opener.getCalls().empty());
}

TEST_F (TopBarMenuTest, AVersionReadStillUnderWayWhenTheBarGoesIsDropped)
{
    server.setReply (versionFileRequestPath, 200, "v1.2.0");
    server.holdReplies (true);

    auto bar = makeBar();
    bar->handleMenuResult (XmlTopBar::updateItemId);
    // Makes sure that the read has reached the server; otherwise the bar might go before there was
    // anything to drop.
    ASSERT_TRUE (server.waitForRequests (1, sonaplex::test::waitLimitMs));
    bar.reset();
    // The reply is let go only after the bar is gone, and the pumping below gives its result time
    // to arrive if it were still delivered.
    server.holdReplies (false);
    pumpMessages (300);

    // Only the message from the start remains. A result that got through would add
    // "notify/show_version_updater: true" and a second popup message.
    EXPECT_EQ (messages.joinIntoString (" | "), "toggleOsc: ShowVersionUpdaterPopup");
}
} // namespace
