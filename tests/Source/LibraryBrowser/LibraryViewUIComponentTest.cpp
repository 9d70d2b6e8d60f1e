#include "LibraryBrowserTestSupport.h"
#include "SoundLibraryFixtures.h"

#include <HeldDiskLooks.h>
#include <MessagePump.h>
#include <Source/Constants/AppMessageId.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/LibraryBrowser/LibrarySamplesFolder.h>
#include <Source/LibraryBrowser/LibraryViewUIComponent.h>
#include <TestEnvironment.h>
#include <vesk_core/utils/SystemErrorBuffer.h>
#include <vesk_plugin/store/StateChangeNews.h>

#include <TreeSnapshot.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace library_browser::test
{
namespace
{
    /** The library node's property changes and the view's listener calls, in one order. */
    struct ViewLog : LibraryViewUIComponent::Listener,
                     juce::ValueTree::Listener
    {
        void libraryNameChanged (LibraryViewUIComponent*, juce::String name) override { calls.add ("told " + name); }
        void sampleBrowserOpened (LibraryViewUIComponent*) override { calls.add ("browser opened"); }
        void libraryDeletionRequested (juce::String name) override { calls.add ("delete " + name); }
        void libraryViewReady (int voice) override { calls.add ("ready " + juce::String (voice)); }
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
        {
            calls.add (property.toString() + "=" + tree[property].toString());
        }

        juce::StringArray calls;
    };

    /** A view of one voice on a real processor's store and router. */
    struct ViewUnderTest
    {
        explicit ViewUnderTest (int voice = 0)
            : messages (rig.router())
            , view (rig.config(), voice)
        {
            messages.watch (8008, "loading");
            messages.watch (8021, "rate?");
            messages.watch ("LibraryViewTopBar/setLibraryLabelText");
            view.addListener (&log);
            node = view.getLibraryTree();
            node.addListener (&log);
            view.setSize (360, 486);
            // The view as the user first sees it: its libraries listed off the message thread.
            EXPECT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
        }

        void sendRate (double rate)
        {
            rig.router().sendMessage ({rig.router().getMessageId ("prepareToPlayData"), rate});
        }

        void store (int property, const juce::var& value) { node.setProperty (kLibraryPropertyIds[property], value, nullptr); }
        juce::String stored (int property) const { return node[juce::Identifier (kLibraryPropertyIds[property])].toString(); }

        void clear()
        {
            log.calls.clear();
            messages.entries.clear();
        }

        /** Chooses the library as its tile does and waits for its sounds, read off the message
            thread, to be listed and the node written. */
        void choose (const juce::String& name)
        {
            view.librarySelected (name);
            ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
        }

        /** Waits for the library's sounds, read off the message thread, to reach the browser. */
        void waitForListing()
        {
            ASSERT_TRUE (sonaplex::test::pumpUntil ([this]
                                                    { return !view.isListingBeingRead(); },
                                                    sonaplex::test::waitLimitMs));
        }

        BrowserRig rig;
        MessageLog messages;
        ViewLog log;
        LibraryViewUIComponent view;
        juce::ValueTree node;
    };

    juce::String pathOf (const juce::String& library)
    {
        return getLibrariesFolder().getChildFile (library).getFullPathName();
    }

    juce::StringArray filesBelow (const juce::File& folder)
    {
        auto found = juce::StringArray::fromLines (sonaplex::test::runProcess ({"find", folder.getFullPathName()}).output);
        found.removeEmptyStrings();
        found.sort (false);
        return found;
    }
} // namespace

TEST (LibraryViewUIComponentTest, SelectionWritesTheLibraryNodeInOrderAndTellsTheListenersBeforeTheLastWrite)
{
    const auto& library = getSoundLibrary();
    makeOddLibrary ("Silent", "");
    const auto noDatabase = getLibrariesFolder().getChildFile ("No Database");
    noDatabase.createDirectory();

    ViewUnderTest t;
    t.sendRate (44100.0);
    const auto databaseBefore = checksum (library.database);

    const struct
    {
        juce::String name;
        juce::StringArray expected;
    } cases[] = {
        {library.name, {"p_IS_LOADING_LIBRARY=1", "pPLAY_SAMPLE_STATE=1,1,1", "pSAMPLE_START_AND_END_POS=0-1,0-1,0-1", "pNUM_SAMPLES_IN_DATABASE=3", "pDATABASE_NAME=" + library.name, "pLIBRARY_PATH=" + pathOf (library.name), "told " + library.name, "p_IS_LOADING_LIBRARY=0"}},
        {"Silent", {"p_IS_LOADING_LIBRARY=1", "pPLAY_SAMPLE_STATE=", "pSAMPLE_START_AND_END_POS=", "pNUM_SAMPLES_IN_DATABASE=0", "pDATABASE_NAME=Silent", "pLIBRARY_PATH=" + pathOf ("Silent"), "told Silent", "p_IS_LOADING_LIBRARY=0"}},
        {library.name, {"p_IS_LOADING_LIBRARY=1", "pPLAY_SAMPLE_STATE=1,1,1", "pSAMPLE_START_AND_END_POS=0-1,0-1,0-1", "pNUM_SAMPLES_IN_DATABASE=3", "pDATABASE_NAME=" + library.name, "pLIBRARY_PATH=" + pathOf (library.name), "told " + library.name, "p_IS_LOADING_LIBRARY=0"}},
        // A library whose sounds cannot be listed shows none (not the last list); the node gets its nothing.
        {"No Database", {"p_IS_LOADING_LIBRARY=1", "pPLAY_SAMPLE_STATE=", "pSAMPLE_START_AND_END_POS=", "pNUM_SAMPLES_IN_DATABASE=0", "pDATABASE_NAME=No Database", "pLIBRARY_PATH=" + pathOf ("No Database"), "told No Database", "p_IS_LOADING_LIBRARY=0"}},
        {"../escape", {}},
        {"", {}},
    };

    for (const auto& c : cases)
    {
        const auto filesBefore = filesBelow (getLibrariesFolder());
        t.clear();
        t.choose (c.name);
        EXPECT_EQ (t.log.calls, c.expected) << c.name;
        EXPECT_EQ (filesBelow (getLibrariesFolder()), filesBefore) << "a load creates no file: " << c.name;
    }

    EXPECT_EQ (t.view.getFileBrowser().getNumberOfSounds(), 0) << "the last library chosen could not be listed";
    EXPECT_FALSE (t.view.getFileBrowser().isLibraryListed());
    EXPECT_EQ (checksum (library.database), databaseBefore);
    EXPECT_EQ (t.stored (4), "0");
}

TEST (LibraryViewUIComponentTest, ANodeFoundAnewReselectsAndReportsItsLibraryOrNoneForThePlaceholder)
{
    ViewUnderTest t;

    // The placeholder of a state saved without a library is reported as no library, so that
    // the voice's label and the list forget the one chosen before.
    const struct
    {
        const char* name;
        bool rateKnown;
        juce::StringArray messages;
        juce::StringArray calls;
        const char* current;
    } cases[] = {
        {"no database loaded", false, {"loading=1", "rate?="}, {"told "}, ""},
        {"Browser Mix", false, {"loading=1", "rate?="}, {"told Browser Mix"}, "Browser Mix"},
        {"Browser Mix", true, {"loading=1"}, {"told Browser Mix"}, "Browser Mix"},
        {"no database loaded", true, {"loading=1"}, {"told "}, ""},
    };

    for (const auto& c : cases)
    {
        if (c.rateKnown && !t.view.isSampleRateKnown())
            t.sendRate (48000.0);
        t.node.setProperty (kLibraryPropertyIds[1], c.name, nullptr);
        t.clear();
        t.view.getFileBrowser().getSoundList().isLibraryLoaded = true;
        t.view.libraryPathsChanged();
        EXPECT_EQ (t.messages.entries, c.messages) << c.name;
        EXPECT_EQ (t.log.calls, c.calls) << c.name;
        EXPECT_FALSE (t.view.getFileBrowser().getSoundList().isLibraryLoaded) << "the next refresh loads again";
        EXPECT_EQ (t.view.getLibraryList().currentLibraryName, juce::String (c.current));
    }
}

TEST (LibraryViewUIComponentTest, RefreshSelectsAnewOnlyWithoutStoredStatesThenRestoresThem)
{
    const auto& library = getSoundLibrary();
    ViewUnderTest t (1);
    t.sendRate (44100.0);
    t.choose (library.name);

    // Stored states and ranges come back into the browser; the first audible sound is selected.
    t.store (2, "0,1,0");
    t.store (3, "0.1-0.2,0.25-0.75,0.5-1");
    t.view.getFileBrowser().getSoundList().isLibraryLoaded = false;
    t.clear();
    t.rig.router().sendMessage ({8023, 0});
    EXPECT_TRUE (t.log.calls.isEmpty()) << "another voice's load";
    t.rig.router().sendMessage ({8023, juce::var ("1")});
    EXPECT_TRUE (t.log.calls.isEmpty()) << "a mistyped payload";
    t.rig.router().sendMessage ({8023, 1});
    t.waitForListing();
    EXPECT_EQ (t.log.calls, juce::StringArray ("ready 1"));
    auto& browser = t.view.getFileBrowser();
    EXPECT_EQ (browser.getSampleRangesText(), "0.1-0.2,0.25-0.75,0.5-1");
    EXPECT_EQ (browser.getSoundList().getPlayStatesText(), "0,1,0");
    EXPECT_EQ (browser.getSoundList().getSelectedIndex(), 1);
    EXPECT_TRUE (browser.getSoundList().isLibraryLoaded);
    // The range editor shows that sound with its stored range, not a fresh one.
    auto& editor = browser.getWaveformEditor();
    EXPECT_EQ (editor.getFileName(), "ambi_piano.wav");
    EXPECT_GT (editor.getNumSamples(), 44100);
    EXPECT_NEAR (editor.getAreaSelection().getSelectionStart(), 0.25f, 0.01f);
    EXPECT_NEAR (editor.getAreaSelection().getSelectionEnd(), 0.75f, 0.01f);

    // Placeholder or empty states: the whole selection first, with fresh defaults.
    for (const auto* states : {"no file loaded", ""})
    {
        t.store (2, states);
        t.store (3, "0.5-1");
        t.clear();
        t.view.refreshFromStore();
        t.waitForListing();
        EXPECT_EQ (t.log.calls.joinIntoString ("|"), "p_IS_LOADING_LIBRARY=1|pPLAY_SAMPLE_STATE=1,1,1|pSAMPLE_START_AND_END_POS=0-1,0-1,0-1|told Browser Mix|p_IS_LOADING_LIBRARY=0|ready 1") << states;
        EXPECT_EQ (browser.getSampleRangesText(), "0-1,0-1,0-1");
    }

    // A stored path outside the libraries root is never searched.
    t.store (5, "/");
    t.store (0, "/");
    t.store (2, "1");
    browser.getSoundList().isLibraryLoaded = false;
    t.view.refreshFromStore();
    t.waitForListing();
    EXPECT_EQ (browser.getNumberOfSounds(), 0) << "nothing found there, and the last library's sounds are not listed under it";
    EXPECT_FALSE (browser.isLibraryListed());
}

TEST (LibraryViewUIComponentTest, TheLoadsReportIsListedOffTheMessageThreadAndShowsTheSameOnceTheDiskAnswers)
{
    const auto& library = getSoundLibrary();
    ViewUnderTest t (1);
    t.sendRate (44100.0);
    t.choose (library.name);
    t.store (2, "0,1,0");
    t.store (3, "0.1-0.2,0.25-0.75,0.5-1");
    auto& browser = t.view.getFileBrowser();
    browser.getSoundList().isLibraryLoaded = false;
    browser.getSoundList().select (2, false);
    t.clear();

    // The stored path and the sounds are looked at on the disk looks' thread: while the disk does
    // not answer, the message loop runs on, the browser shows what it showed and nothing is
    // reported ready yet.
    sonaplex::test::HeldDiskLooks held;
    t.rig.router().sendMessage ({8023, 1});
    ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
    EXPECT_TRUE (t.view.isListingBeingRead());
    EXPECT_TRUE (t.log.calls.isEmpty()) << t.log.calls.joinIntoString ("|");
    EXPECT_EQ (browser.getSoundList().getNumRows(), 3);
    EXPECT_EQ (browser.getSoundList().getSelectedIndex(), 2);

    // Once it answers: the stored states and ranges, the first audible sound, then ready.
    held.release();
    t.waitForListing();
    EXPECT_EQ (t.log.calls, juce::StringArray ("ready 1"));
    EXPECT_EQ (browser.getSoundList().getPlayStatesText(), "0,1,0");
    EXPECT_EQ (browser.getSampleRangesText(), "0.1-0.2,0.25-0.75,0.5-1");
    EXPECT_EQ (browser.getSoundList().getSelectedIndex(), 1);
    EXPECT_TRUE (browser.getSoundList().isLibraryLoaded);
}

TEST (LibraryViewUIComponentTest, AChoiceWaitingAtTheCloseWhileTheDiskStallsIsDroppedWithinItsBoundAndNeverWrittenLater)
{
    // The program about to close settles the choices still waiting; a disk that does not answer
    // must not hold it: the settling returns with the choice not made, and the answers that come
    // once the disk does are dropped, so nothing is written after the session was saved.
    const auto& library = getSoundLibrary();
    makeOddLibrary ("Other Sounds", soundRows ({"a.wav"}));
    ViewUnderTest t (1);
    t.sendRate (44100.0);
    t.choose (library.name);
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    const auto nodeBefore = t.node.createCopy();
    t.clear();

    {
        sonaplex::test::HeldDiskLooks held;
        auto& list = t.view.getLibraryList();
        list.getTile (tileTexts (list).indexOf ("Other Sounds"))->triggerClick();
        ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
        ASSERT_TRUE (t.view.isChoosingLibrary());

        LibraryViewUIComponent::settleWaitingChoices();
        EXPECT_FALSE (t.view.isChoosingLibrary());
        EXPECT_TRUE (t.node.isEquivalentTo (nodeBefore));
        EXPECT_TRUE (t.log.calls.isEmpty()) << t.log.calls.joinIntoString ("|");
    }

    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_TRUE (t.node.isEquivalentTo (nodeBefore));
    EXPECT_TRUE (t.log.calls.isEmpty()) << t.log.calls.joinIntoString ("|");
}

TEST (LibraryViewUIComponentTest, AChoiceIsReadOffTheMessageThreadAndWrittenAsBeforeOnceTheDiskAnswers)
{
    // A tile clicked, or the voice's own library asked for again (8015): the library's sound folder and sounds are read on the disk
    // looks' thread. While the disk does not answer, the message loop runs on, the node is as it
    // was, the voice's name box is not told and the browser lists none of the last library's
    // sounds under the new name; once it answers, the node is written in the order a choice always
    // had, and the host hears of it once.
    const auto& library = getSoundLibrary();
    makeOddLibrary ("Other Sounds", soundRows ({"a.wav"}));
    const auto clickTile = [] (ViewUnderTest& t, const juce::String& name)
    {
        auto& list = t.view.getLibraryList();
        list.getTile (tileTexts (list).indexOf (name))->triggerClick();
    };

    const struct
    {
        const char* how;
        std::function<void (ViewUnderTest&)> choose;
        juce::StringArray expected;
    } cases[] = {
        {"a tile clicked", [&] (ViewUnderTest& t)
         { clickTile (t, "Other Sounds"); },
         {"p_IS_LOADING_LIBRARY=1", "pPLAY_SAMPLE_STATE=1", "pSAMPLE_START_AND_END_POS=0-1", "pNUM_SAMPLES_IN_DATABASE=1", "pDATABASE_NAME=Other Sounds", "pLIBRARY_PATH=" + pathOf ("Other Sounds"), "told Other Sounds", "p_IS_LOADING_LIBRARY=0"}},
        {"its library read again (8015)", [&] (ViewUnderTest& t)
         { t.rig.router().sendMessage ({8015, juce::Array<juce::var>{library.name, "", "1"}}); },
         {"p_IS_LOADING_LIBRARY=1", "pPLAY_SAMPLE_STATE=1,1,1", "pSAMPLE_START_AND_END_POS=0-1,0-1,0-1", "told " + library.name, "p_IS_LOADING_LIBRARY=0"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        ViewUnderTest t (1);
        vesk::StateChangeNews news (t.rig.store(), [] {});
        t.sendRate (44100.0);
        t.choose (library.name);
        t.store (2, "0,1,0");
        t.store (3, "0.1-0.2,0-1,0-1");
        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
        const auto newsBefore = news.getNumTold();
        const auto nodeBefore = t.node.createCopy();
        auto& browser = t.view.getFileBrowser();
        t.clear();

        {
            sonaplex::test::HeldDiskLooks held;
            c.choose (t);
            ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
            EXPECT_TRUE (t.view.isChoosingLibrary());
            EXPECT_TRUE (t.node.isEquivalentTo (nodeBefore));
            EXPECT_TRUE (t.log.calls.isEmpty()) << t.log.calls.joinIntoString ("|");
            EXPECT_EQ (browser.getSoundList().getNumRows(), 0) << "the last library's sounds under the new name";
            EXPECT_EQ (news.getNumTold(), newsBefore);
            EXPECT_FALSE (t.messages.entries.contains ("loading=1")) << "the voices' round of outcomes begins with the writes";
        }

        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return !t.view.isChoosingLibrary(); },
                                                sonaplex::test::waitLimitMs));
        EXPECT_EQ (t.log.calls, c.expected);
        EXPECT_EQ (t.messages.entries.contains ("loading=1"), c.expected.contains ("told Other Sounds")) << "a click begins a load";
        // The news is told from the message loop after the writes: a look posted now answers later.
        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
        EXPECT_EQ (news.getNumTold(), newsBefore + 1);
        EXPECT_EQ (browser.getSoundList().getNumRows(), c.expected.contains ("told Other Sounds") ? 1 : 3);
        EXPECT_EQ (t.view.getSelectedLibraryName(), c.expected.contains ("told Other Sounds") ? "Other Sounds" : library.name);
    }

    // Two tiles clicked while the disk stalls: both clicks are kept in order, so the later one is
    // the voice's library, written once, and nothing of the earlier is told.
    makeOddLibrary ("Third Sounds", soundRows ({"a.wav", "b.wav"}));
    ViewUnderTest t (1);
    vesk::StateChangeNews news (t.rig.store(), [] {});
    t.sendRate (44100.0);
    t.choose (library.name);
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    const auto newsBefore = news.getNumTold();
    t.clear();
    {
        sonaplex::test::HeldDiskLooks held;
        clickTile (t, "Other Sounds");
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return held.getNumHeld() > 0; },
                                                sonaplex::test::waitLimitMs));
        clickTile (t, "Third Sounds");
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return !t.view.getLibraryList().getTile (tileTexts (t.view.getLibraryList()).indexOf ("Other Sounds"))->getToggleState(); },
                                                sonaplex::test::waitLimitMs));
        EXPECT_TRUE (t.log.calls.isEmpty()) << t.log.calls.joinIntoString ("|");
    }
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_EQ (t.stored (1), "Third Sounds");
    EXPECT_EQ (t.stored (0), pathOf ("Third Sounds"));
    EXPECT_EQ (t.stored (4), "2");
    EXPECT_FALSE (t.log.calls.contains ("told Other Sounds")) << t.log.calls.joinIntoString ("|");
    EXPECT_EQ (t.log.calls.joinIntoString ("|").indexOf ("told Third Sounds"), t.log.calls.joinIntoString ("|").lastIndexOf ("told Third Sounds"));
    EXPECT_EQ (t.view.getFileBrowser().getSoundList().getNumRows(), 2);
    EXPECT_EQ (news.getNumTold(), newsBefore + 1);
}

TEST (LibraryViewUIComponentTest, AListingAnsweredAfterTheVoicesLibraryChangedIsDropped)
{
    const auto& library = getSoundLibrary();
    makeOddLibrary ("Other Sounds", soundRows ({"a.wav"}));
    ViewUnderTest t (1);
    t.sendRate (44100.0);
    t.choose (library.name);
    auto& browser = t.view.getFileBrowser();
    browser.getSoundList().isLibraryLoaded = false;

    // A listing of the first library is on its way when another is chosen: the browser keeps the
    // one chosen, and the report owed comes once, with the next listing.
    {
        sonaplex::test::HeldDiskLooks held;
        t.rig.router().sendMessage ({8023, 1});
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return held.getNumHeld() > 0; },
                                                sonaplex::test::waitLimitMs));
        t.view.librarySelected ("Other Sounds");
        EXPECT_FALSE (t.view.isListingBeingRead());
        EXPECT_TRUE (t.view.isChoosingLibrary());
        t.clear();
    }
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_EQ (browser.getSoundList().getNumRows(), 1) << "the answer about the first library was dropped";
    EXPECT_TRUE (t.log.calls.contains ("told Other Sounds")) << t.log.calls.joinIntoString ("|");
    EXPECT_FALSE (t.log.calls.contains ("ready 1")) << t.log.calls.joinIntoString ("|");
    t.clear();

    t.rig.router().sendMessage ({8023, 1});
    t.waitForListing();
    EXPECT_EQ (browser.getSoundList().getNumRows(), 1);
    EXPECT_EQ (t.log.calls, juce::StringArray ("ready 1"));
}

TEST (LibraryViewUIComponentTest, ALibraryPutBackIsListedWhenTheListIsOpenedOrSearchedAndItsLitTileReadsItAgain)
{
    const auto library = makeOddLibrary ("Put Back", soundRows ({"a.wav"}));
    const auto away = library.getParentDirectory().getSiblingFile ("Put Back, away");

    const struct
    {
        const char* how;
        std::function<void (LibraryViewUIComponent&)> look;
    } cases[] = {
        {"the list opened again", [] (LibraryViewUIComponent& view)
         { view.scrollToSelectedLibrary(); }},
        {"SEARCH", [] (LibraryViewUIComponent& view)
         { view.searchToggled (view.getVoiceIndex(), true); }},
        {"back from the sound browser", [] (LibraryViewUIComponent& view)
         {
             view.setLibraryListShown (false);
             view.setLibraryListShown (true); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        // The session names the library while it is away: no tile, nothing lit.
        ASSERT_TRUE (library.moveFileTo (away));
        ViewUnderTest t (2);
        t.messages.watch (kChooseVoiceLibraryAgainKey);
        t.store (0, library.getFullPathName());
        t.store (1, "Put Back");
        t.view.libraryPathsChanged();
        auto& list = t.view.getLibraryList();
        ASSERT_FALSE (tileTexts (list).contains ("Put Back"));

        // Put back where it was, then looked for as a user would: listed and lit.
        ASSERT_TRUE (away.moveFileTo (library));
        c.look (t.view);
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return !list.isLookingForLibraries(); },
                                                sonaplex::test::waitLimitMs));
        const auto index = tileTexts (list).indexOf ("Put Back");
        ASSERT_GE (index, 0) << tileTexts (list).joinIntoString ("|");
        EXPECT_TRUE (list.getTile (index)->getToggleState());
        EXPECT_GE (list.getHeight(), list.getContentHeight());

        // Its tile clicked: the voice is asked to read it again, and its name box told it anew.
        t.clear();
        list.getTile (index)->triggerClick();
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return t.messages.entries.contains (kChooseVoiceLibraryAgainKey + "=2"); },
                                                sonaplex::test::waitLimitMs))
            << t.messages.entries.joinIntoString ("|");
        EXPECT_TRUE (t.log.calls.contains ("told Put Back")) << t.log.calls.joinIntoString ("|");
    }
}

TEST (LibraryViewUIComponentTest, AVoicesFailedLoadEmptiesItsBrowserWhichThenWritesNothing)
{
    const auto& library = getSoundLibrary();
    ViewUnderTest t (1);
    t.sendRate (44100.0);
    t.choose (library.name);
    auto& browser = t.view.getFileBrowser();
    ASSERT_EQ (browser.getNumberOfSounds(), 3);
    browser.getSoundList().select (1, false);
    const auto failed = t.rig.router().getMessageId ("voiceLibraryFailed");

    // Another voice's failure, or a payload that names no voice, changes nothing here.
    t.clear();
    t.rig.router().sendMessage ({failed, juce::Array<juce::var>{0, "no"}});
    t.rig.router().sendMessage ({failed, juce::var ("1")});
    EXPECT_TRUE (t.log.calls.isEmpty());
    EXPECT_EQ (browser.getNumberOfSounds(), 3);

    t.rig.router().sendMessage ({failed, juce::Array<juce::var>{1, "The library could not be loaded."}});
    EXPECT_EQ (t.log.calls, juce::StringArray ("ready 1"));
    EXPECT_EQ (browser.getSoundList().getNumRows(), 0);
    EXPECT_EQ (browser.getWaveformEditor().getFileName(), "");

    // Neither the mute-all button nor a range edit writes into the library's settings now, nor
    // does the rate's report list the library again.
    t.clear();
    browser.buttonClicked (&browser.getMuteAllButton());
    browser.applyRangeFromEditor (0.25f, 0.5f);
    t.sendRate (44100.0);
    EXPECT_TRUE (t.log.calls.isEmpty()) << t.log.calls.joinIntoString ("|");
    EXPECT_EQ (browser.getSoundList().getNumRows(), 0);

    // Its load reported after all (8023): listed again, and the mutes write again.
    t.rig.router().sendMessage ({8023, 1});
    t.waitForListing();
    EXPECT_EQ (browser.getSoundList().getNumRows(), 3);
    t.clear();
    browser.buttonClicked (&browser.getMuteAllButton());
    EXPECT_EQ (t.log.calls, juce::StringArray ("pPLAY_SAMPLE_STATE=0,0,0"));
}

namespace
{
    const juce::Colour litColour (0xff6c859d);
    const juce::Colour notPlayingColour (0xff5c1f24);

    /** The colour the list paints the panel of the library's tile with (transparent: no tile). */
    juce::Colour tilePanel (LibraryList& list, const juce::String& name)
    {
        const auto index = tileTexts (list).indexOf (name);

        if (index < 0)
            return {};

        const auto image = vesk::test::paintToImage (list);
        return image.getPixelAt (60, list.getTile (index)->getY() + 30);
    }

    void tell (ViewUnderTest& t, const juce::String& key, const juce::var& value)
    {
        t.rig.router().sendMessage ({t.rig.router().getMessageId (key), value});
    }
} // namespace

TEST (LibraryViewUIComponentTest, TheLitTileShowsWhetherTheVoicePlaysItsLibraryAndAClickOnItAsksForItAgain)
{
    // What a tile shows is what plays: the voice's library lit plainly only while nothing said it
    // failed or waits, framed as one that does not play otherwise; a click on it asks the voice
    // for it again, whatever it shows.
    const auto& library = getSoundLibrary();
    const auto failed = [] (int voice)
    { return [voice] (ViewUnderTest& t)
      { tell (t, kVoiceLibraryFailedKey, juce::Array<juce::var>{voice, "The library could not be loaded."}); }; };
    const auto waiting = [] (ViewUnderTest& t)
    { tell (t, kVoiceLibraryWaitingKey, juce::Array<juce::var>{1, "The library keeps changing on disk."}); };
    const auto loaded = [] (ViewUnderTest& t)
    { t.rig.router().sendMessage ({AppMessageId::voiceLibraryReady, 1}); };
    const auto readAgain = [] (ViewUnderTest& t)
    { tell (t, kVoiceLibraryReadAgainKey, 1); };

    const struct
    {
        const char* states;
        std::vector<std::function<void (ViewUnderTest&)>> told;
        bool playsNothing;
        bool isGivenByAnotherWindow = false; // Find's answer, say (8015), rather than its tile clicked
    } cases[] = {
        {"none heard", {}, false},
        {"loaded", {loaded}, false},
        {"failed", {failed (1)}, true},
        {"waiting", {waiting}, true},
        {"another voice failed", {failed (0)}, false},
        {"loaded, then failed", {loaded, failed (1)}, true},
        {"failed, then waiting", {failed (1), waiting}, true},
        {"failed, then read again", {failed (1), readAgain}, false},
        {"waiting, then loaded", {waiting, loaded}, false},
        {"given by another window, failed", {failed (1)}, true, true},
        {"given by another window, loaded", {loaded}, false, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.states);
        ViewUnderTest t (1);
        t.messages.watch (kChooseVoiceLibraryAgainKey);
        t.sendRate (44100.0);
        auto& list = t.view.getLibraryList();
        const auto index = tileTexts (list).indexOf (library.name);
        ASSERT_GE (index, 0) << tileTexts (list).joinIntoString ("|");
        auto* tile = list.getTile (index);

        if (c.isGivenByAnotherWindow)
            t.rig.router().sendMessage ({AppMessageId::selectVoiceLibrary, juce::Array<juce::var>{library.name, "", "1"}});
        else
            tile->triggerClick();

        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return t.stored (1) == library.name && !t.view.isChoosingLibrary(); },
                                                sonaplex::test::waitLimitMs));

        for (const auto& step : c.told)
            step (t);

        t.waitForListing();
        ASSERT_TRUE (tile->getToggleState());
        const auto look = c.playsNothing ? notPlayingColour : litColour;
        EXPECT_EQ (tilePanel (list, library.name), look) << tilePanel (list, library.name).toString();

        // Clicked: the voice is asked for it again; the tile stays lit as it was until it answers.
        t.clear();
        tile->triggerClick();
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return t.messages.entries.contains (kChooseVoiceLibraryAgainKey + "=1"); },
                                                sonaplex::test::waitLimitMs))
            << t.messages.entries.joinIntoString ("|");
        EXPECT_TRUE (tile->getToggleState());
        EXPECT_EQ (tilePanel (list, library.name), look) << tilePanel (list, library.name).toString();

        // Its read again loads it: lit plainly.
        readAgain (t);
        loaded (t);
        t.waitForListing();
        EXPECT_EQ (tilePanel (list, library.name), litColour) << tilePanel (list, library.name).toString();
    }
}

TEST (LibraryViewUIComponentTest, ATileWhoseLibraryFailedWhileAwayIsListedAsNotPlayingOncePutBackUntilTheVoiceReadsItWithoutAClick)
{
    const auto library = makeOddLibrary ("Failed Away", soundRows ({"a.wav"}));
    const auto away = library.getParentDirectory().getSiblingFile ("Failed Away, away");
    ASSERT_TRUE (library.moveFileTo (away));

    ViewUnderTest t (2);
    t.messages.watch (kChooseVoiceLibraryAgainKey);
    juce::StringArray seen;
    vesk::AutoMessageHandler<vesk::MessageRouter> seenHandler (t.rig.router());
    seenHandler.addHandler (kLibraryFolderSeenKey, [&seen] (const vesk::Msg& m)
                            {
                                if (const auto* names = m.value.getArray())
                                    for (const auto& name : *names)
                                        seen.add (name.toString()); });

    // The session names the library while it is away: the voice's load fails.
    t.store (0, library.getFullPathName());
    t.store (1, "Failed Away");
    t.view.libraryPathsChanged();
    tell (t, kVoiceLibraryFailedKey, juce::Array<juce::var>{2, "The library is not there."});
    auto& list = t.view.getLibraryList();
    ASSERT_FALSE (tileTexts (list).contains ("Failed Away"));

    // Put back and listed as the list is opened again: lit, and still framed as a library that
    // does not play, since the voice has not read it yet; the look tells every voice it is back.
    ASSERT_TRUE (away.moveFileTo (library));
    t.view.scrollToSelectedLibrary();
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return !list.isLookingForLibraries() && seen.contains ("Failed Away"); },
                                            sonaplex::test::waitLimitMs))
        << seen.joinIntoString ("|");
    const auto index = tileTexts (list).indexOf ("Failed Away");
    ASSERT_GE (index, 0) << tileTexts (list).joinIntoString ("|");
    EXPECT_TRUE (list.getTile (index)->getToggleState());
    EXPECT_EQ (tilePanel (list, "Failed Away"), notPlayingColour) << tilePanel (list, "Failed Away").toString();

    // The voice that found it gone reads it again on that news, and it loads: lit plainly, with
    // no click.
    tell (t, kVoiceLibraryReadAgainKey, 2);
    t.rig.router().sendMessage ({AppMessageId::voiceLibraryReady, 2});
    t.waitForListing();
    EXPECT_EQ (tilePanel (list, "Failed Away"), litColour) << tilePanel (list, "Failed Away").toString();
    EXPECT_FALSE (t.messages.entries.contains (kChooseVoiceLibraryAgainKey + "=2")) << t.messages.entries.joinIntoString ("|");
}

TEST (LibraryViewUIComponentTest, ReloadMessageIsActedOnByTheNamedVoiceOnly)
{
    makeOddLibrary ("Voice Two", soundRows ({"a.wav"}));
    BrowserRig rig;
    std::vector<std::unique_ptr<LibraryViewUIComponent>> views;
    for (int v = 0; v < 4; ++v)
        views.push_back (std::make_unique<LibraryViewUIComponent> (rig.config(), v));
    rig.router().sendMessage ({rig.router().getMessageId ("prepareToPlayData"), 44100.0});

    const auto names = [&views]
    {
        juce::StringArray n;
        for (auto& v : views)
            n.add (v->getLibraryTree()[juce::Identifier (kLibraryPropertyIds[1])].toString());
        return n.joinIntoString ("|");
    };

    const struct
    {
        const char* what;
        juce::var payload;
        const char* names;
    } cases[] = {
        {"too short", juce::Array<juce::var>{"Voice Two", ""}, "|||"},
        {"not an array", "Voice Two", "|||"},
        {"a number for the name", juce::Array<juce::var>{2, "", "2"}, "|||"},
        {"voice 2", juce::Array<juce::var>{"Voice Two", "", "2"}, "||Voice Two|"},
        {"voice 7", juce::Array<juce::var>{"Voice Two", "", "7"}, "||Voice Two|"},
        {"a name leaving the root", juce::Array<juce::var>{"../Voice Two", "", "0"}, "||Voice Two|"},
    };

    for (const auto& c : cases)
    {
        rig.router().sendMessage ({8015, c.payload});
        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
        EXPECT_EQ (names(), c.names) << c.what;
    }
}

TEST (LibraryViewUIComponentTest, RelocationIsWrittenOnceByVoiceThreeAsOneUtf8Line)
{
    const auto library = makeOddLibrary ("Moved Sounds", soundRows ({"a.wav"}));
    const auto samplesFile = library.getChildFile ("NewSamplesPath.txt");
    samplesFile.replaceWithText ("/old/place");
    const auto newFolder = getLibrariesFolder().getSiblingFile ("Klänge");
    newFolder.createDirectory();

    BrowserRig rig;
    std::vector<std::unique_ptr<LibraryViewUIComponent>> views;
    for (int v = 0; v < 4; ++v)
        views.push_back (std::make_unique<LibraryViewUIComponent> (rig.config(), v));
    vesk::SystemErrorBuffer::getInstance()->clearRecords();

    const struct
    {
        const char* what;
        juce::var payload;
        const char* text;
    } badPayloads[] = {
        {"too short", juce::Array<juce::var>{"Moved Sounds"}, "/old/place"},
        {"not an array", "Moved Sounds", "/old/place"},
        {"a number as folder", juce::Array<juce::var>{"Moved Sounds", 5}, "/old/place"},
        {"an empty folder", juce::Array<juce::var>{"Moved Sounds", ""}, "/old/place"},
        {"two lines", juce::Array<juce::var>{"Moved Sounds", "/a\n/b"}, "/old/place"},
        {"a name leaving the root", juce::Array<juce::var>{"../Library", "/x"}, "/old/place"},
    };

    for (const auto& c : badPayloads)
    {
        rig.router().sendMessage ({8012, c.payload});
        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
        EXPECT_EQ (samplesFile.loadFileAsString(), c.text) << c.what;
    }

    // A library that does not exist gets no folder and no file.
    const auto before = filesBelow (getLibrariesFolder());
    rig.router().sendMessage ({8012, juce::Array<juce::var>{"Nowhere", "/x"}});
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_EQ (filesBelow (getLibrariesFolder()), before);
    EXPECT_EQ (vesk::SystemErrorBuffer::getInstance()->getNumRecords(), 0) << "bad input is only logged";

    rig.router().sendMessage ({8012, juce::Array<juce::var>{juce::var ("Moved Sounds"), juce::var (newFolder.getFullPathName())}});
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    const auto expectedBytes = sonaplex::test::runProcess ({"printf", "%s", newFolder.getFullPathName()}).output;
    EXPECT_EQ (octalDump (samplesFile), sonaplex::test::runProcess ({"sh", "-c", "printf '%s' \"$1\" | od -An -c", "sh", newFolder.getFullPathName()}).output);
    EXPECT_EQ (samplesFile.getSize(), (juce::int64) newFolder.getFullPathName().getNumBytesAsUTF8()) << "no byte-order mark, no line end";
    EXPECT_EQ (expectedBytes, newFolder.getFullPathName());
    EXPECT_EQ (views[1]->getSamplesFolder ("Moved Sounds"), newFolder) << "read back through the same root";
    EXPECT_EQ (library.findChildFiles (juce::File::findFiles, false, "*").size(), 1) << "no temporary file left";

    // A write that fails (the name is taken by a folder that cannot be replaced) is shown to the
    // user once and leaves what was there.
    const auto other = makeOddLibrary ("Blocked", soundRows ({"a.wav"}));
    const auto blocker = other.getChildFile ("NewSamplesPath.txt");
    blocker.createDirectory();
    blocker.getChildFile ("kept.txt").replaceWithText ("kept");
    rig.router().sendMessage ({8012, juce::Array<juce::var>{juce::var ("Blocked"), juce::var ("/elsewhere")}});
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_EQ (blocker.getChildFile ("kept.txt").loadFileAsString(), "kept");
    EXPECT_EQ (other.findChildFiles (juce::File::findFiles, false, "*").size(), 0) << "no temporary file left";
    ASSERT_EQ (vesk::SystemErrorBuffer::getInstance()->getNumRecords(), 1);
    EXPECT_EQ (vesk::SystemErrorBuffer::getInstance()->getFirstRecord().severity, 2);
}

TEST (LibraryViewUIComponentTest, ANewLocationOfALibrarysSoundsIsWrittenOffTheMessageThreadAndTheVoicesToldOnceItIs)
{
    // Find's answer: the check of the library folder and the write of its sounds' place are made
    // on the disk looks' thread. While the disk does not answer, the loop runs on, nothing is
    // written and no voice is told; once it answers, the file holds the place and every voice
    // naming the library is told once.
    const auto library = makeOddLibrary ("Moved Later", soundRows ({"a.wav"}));
    const auto samplesFile = library.getChildFile ("NewSamplesPath.txt");
    samplesFile.replaceWithText ("/old/place");
    BrowserRig rig;
    std::vector<std::unique_ptr<LibraryViewUIComponent>> views;
    for (int v = 0; v < 4; ++v)
        views.push_back (std::make_unique<LibraryViewUIComponent> (rig.config(), v));
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    MessageLog messages (rig.router());
    messages.watch (kLibrarySoundsFoundKey);

    {
        sonaplex::test::HeldDiskLooks held;
        rig.router().sendMessage ({8012, juce::Array<juce::var>{"Moved Later", "/new/place"}});
        ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
        EXPECT_EQ (samplesFile.loadFileAsString(), "/old/place");
        EXPECT_TRUE (messages.entries.isEmpty()) << messages.entries.joinIntoString ("|");
    }

    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_EQ (samplesFile.loadFileAsString(), "/new/place");
    EXPECT_EQ (messages.entries, juce::StringArray (kLibrarySoundsFoundKey + "=Moved Later"));
}

TEST (LibraryViewUIComponentTest, AChoiceMadeWhileTheNewLocationsWriteIsStuckIsReadOnlyOnceTheWriteHasEnded)
{
    // Find's write of a library's new place stuck on the disk past the stall limit, then a tile of
    // that library clicked: the choice's look begins only once the write has ended, never beside
    // it, so the voice reads the place the user just chose, not the old one.
    makeOddLibrary ("Stuck Move", soundRows ({"a.wav"}));
    // Voice 3's view is the one that writes a new place.
    ViewUnderTest t (3);

    using Lane = sonaplex::platform::DiskLook::Lane;
    struct Gate
    {
        std::mutex lock;
        std::condition_variable changed;
        bool isOpen = false;
        std::vector<Lane> begun;
    };
    const auto gate = std::make_shared<Gate>();
    sonaplex::platform::DiskLook::setGateForTests ([gate] (Lane lane)
                                                   {
                                                       std::unique_lock<std::mutex> held (gate->lock);
                                                       gate->begun.push_back (lane);
                                                       if (gate->begun.size() == 1)
                                                           gate->changed.wait (held, [&gate]
                                                                               { return gate->isOpen; }); });
    const auto numBegun = [gate]
    {
        const std::lock_guard<std::mutex> held (gate->lock);
        return gate->begun.size();
    };

    t.rig.router().sendMessage ({8012, juce::Array<juce::var>{"Stuck Move", "/new/place"}});
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return numBegun() == 1; },
                                            sonaplex::test::waitLimitMs));
    t.view.librarySelected ("Stuck Move");
    // Three stall limits: long past the point where a look of no lane goes on beside a stuck one.
    EXPECT_FALSE (sonaplex::test::pumpUntil ([&]
                                             { return numBegun() > 1; },
                                             3 * sonaplex::platform::DiskLook::stallMs))
        << "the choice was read beside the stuck write";

    {
        const std::lock_guard<std::mutex> held (gate->lock);
        gate->isOpen = true;
    }
    gate->changed.notify_all();
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    sonaplex::platform::DiskLook::setGateForTests ({});

    // The write's answer tells the voices, whose looks follow, on the lane too.
    std::vector<Lane> begun;
    {
        const std::lock_guard<std::mutex> held (gate->lock);
        begun = gate->begun;
    }
    ASSERT_GE (begun.size(), 2u);
    EXPECT_NE (begun[0], Lane::none);
    EXPECT_GE (std::count (begun.begin(), begun.end(), begun[0]), 2) << "the write and the choice share the library's lane";
}

TEST (LibraryViewUIComponentTest, ALibraryLinkedInFromElsewhereHasNothingWrittenThereAndALinkInsideIsWrittenAsBefore)
{
    const sonaplex::test::ScopedTempFolder elsewhere;
    const auto root = getLibrariesFolder();
    ASSERT_TRUE (root.createDirectory().wasOk());
    ASSERT_TRUE (root.getChildFile ("Inside Kit").createDirectory().wasOk());

    const struct
    {
        const char* what;
        const char* name;
        bool fromElsewhere; // else a link to "Inside Kit", in the libraries folder
        bool hasFile;
    } cases[] = {
        {"from elsewhere, with its samples file", "Linked Choir", true, true},
        {"from elsewhere, without one", "Linked Strings", true, false},
        {"inside the libraries folder", "Kit Link", false, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto target = c.fromElsewhere ? elsewhere.get().getChildFile (c.name) : root.getChildFile ("Inside Kit");
        ASSERT_TRUE (target.createDirectory().wasOk());
        if (c.hasFile)
        {
            ASSERT_TRUE (target.getChildFile ("NewSamplesPath.txt").replaceWithText ("/a much longer old place"));
        }
        const auto before = sonaplex::test::snapshotTree (elsewhere.get());
        ASSERT_TRUE (target.createSymbolicLink (root.getChildFile (c.name), true));

        const auto result = writeNewSamplesPath (root, c.name, "/new place");

        EXPECT_EQ (result.wasOk(), !c.fromElsewhere) << result.getErrorMessage();
        EXPECT_EQ (sonaplex::test::snapshotTree (elsewhere.get()), before);
        if (c.fromElsewhere)
        {
            EXPECT_TRUE (result.getErrorMessage().contains ("outside the libraries folder, and nothing is written there")) << result.getErrorMessage();
        }
        else
        {
            EXPECT_EQ (target.getChildFile ("NewSamplesPath.txt").loadFileAsString(), "/new place");
        }
        EXPECT_TRUE (root.getChildFile (c.name).isSymbolicLink());
        root.getChildFile (c.name).deleteFile();
    }
}

TEST (LibraryViewUIComponentTest, LayoutClosesAnOpenBandWithItsButtonAndFilter)
{
    for (const auto* name : {"Quartz Amber", "Quartz Basalt", "Quartz Cobalt"})
        getLibrariesFolder().getChildFile (name).createDirectory();
    ViewUnderTest t (2);
    auto& bar = t.view.getBottomBar();

    bar.getSearchButton().triggerClick();
    sonaplex::test::pumpUntil ([&]
                               { return t.view.getSearchBar().getBounds() == juce::Rectangle<int> (0, 400 - 52, 360, 52); },
                               sonaplex::test::waitLimitMs);
    EXPECT_EQ (t.view.getSearchBar().getBounds(), juce::Rectangle<int> (0, 400 - 52, 360, 52));
    EXPECT_TRUE (t.view.getSearchBar().getSearchField().getWantsKeyboardFocus());
    EXPECT_EQ (t.view.getOverlay().getBounds(), juce::Rectangle<int> (0, 400 - 72, 360, 20)) << "the strip travels above the band";
    bool clicksSelf = true, clicksChildren = true;
    t.view.getOverlay().getInterceptsMouseClicks (clicksSelf, clicksChildren);
    EXPECT_FALSE (clicksSelf);

    t.view.getSearchBar().getSearchField().setText ("quartz b", false);
    t.view.getSearchBar().textEditorTextChanged (t.view.getSearchBar().getSearchField());
    EXPECT_EQ (visibleTileTexts (t.view.getLibraryList()), juce::StringArray ("Quartz Basalt"));
    EXPECT_EQ (t.view.getViewport().getViewPosition(), juce::Point<int>());

    t.view.setSize (360, 500);
    EXPECT_EQ (t.view.getSearchBar().getBounds(), juce::Rectangle<int> (0, 500, 360, 20)) << "below the view";
    EXPECT_EQ (t.view.getOverlay().getBounds(), juce::Rectangle<int> (0, 500, 360, 20));
    EXPECT_FALSE (t.view.getOverlay().isVisible());
    EXPECT_EQ (bar.getSearchButton().getButtonText(), "SEARCH");
    EXPECT_FALSE (bar.isSearchOpen());
    EXPECT_TRUE (t.view.getSearchBar().getSearchField().getText().isEmpty());
    EXPECT_TRUE (visibleTileTexts (t.view.getLibraryList()).contains ("Quartz Amber"));

    // The next click opens again.
    bar.getSearchButton().triggerClick();
    sonaplex::test::pumpMessages (20);
    EXPECT_TRUE (bar.isSearchOpen());
}

TEST (LibraryViewUIComponentTest, OpeningALibraryShowsTheBrowserAndNamesItInTheTopBar)
{
    const auto& library = getSoundLibrary();
    ViewUnderTest t (0);
    t.sendRate (44100.0);
    t.choose (library.name);
    t.clear();

    t.view.openLibrary (library.name);
    EXPECT_EQ (t.view.getViewMode(), 2);
    EXPECT_TRUE (t.view.getFileBrowser().isVisible());
    EXPECT_FALSE (t.view.getViewport().isVisible());
    EXPECT_EQ (t.view.getFileBrowser().getSoundList().getSelectedIndex(), 0);
    EXPECT_EQ (t.view.getFileBrowser().getWaveformEditor().getFileName(), library.soundNames[0]) << "the first sound is shown";
    EXPECT_EQ (t.log.calls, juce::StringArray ("browser opened"));
    EXPECT_EQ (t.messages.entries, juce::StringArray ("LibraryViewTopBar/setLibraryLabelText=" + library.name));

    // The browser's mutes and ranges go into the node.
    t.clear();
    t.view.getFileBrowser().getSoundList().getRow (1)->getMuteButton().setToggleState (true, juce::sendNotificationSync);
    t.view.getFileBrowser().getSoundList().select (2, false);
    t.view.getFileBrowser().applyRangeFromEditor (0.5f, 0.25f);
    EXPECT_EQ (t.log.calls, juce::StringArray ("pPLAY_SAMPLE_STATE=1,0,1", "pSAMPLE_START_AND_END_POS=0-1,0-1,0.5-0.5"));
    EXPECT_EQ (t.view.getFileBrowser().getWaveformEditor().getFileName(), library.soundNames[2]);

    t.view.setLibraryListShown (true);
    EXPECT_EQ (t.view.getViewMode(), 1);
    EXPECT_FALSE (t.view.getFileBrowser().isVisible());
}

TEST (LibraryViewUIComponentTest, SnapshotAt360By486)
{
    for (const auto* name : {"Amber", "Basalt", "Cobalt"})
        getLibrariesFolder().getChildFile (name).createDirectory();
    ViewUnderTest t;
    t.view.resized();

    const auto image = vesk::test::paintToImage (t.view);
    EXPECT_EQ (image.getPixelAt (5, 10), juce::Colour (0xff0f151a));
    for (const auto x : {0, 180, 359})
    {
        EXPECT_EQ (image.getPixelAt (x, 0), juce::Colour (0xff404a57)) << x;
        EXPECT_EQ (image.getPixelAt (x, 400), juce::Colour (0xff404a57)) << x;
    }

    EXPECT_EQ (t.view.getViewport().getBounds(), juce::Rectangle<int> (10, 21, 350, 369));
    const auto tiles = t.view.getLibraryList().getNumTiles();
    ASSERT_GE (tiles, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (t.view.getLibraryList().getTile (i)->getPosition(), juce::Point<int> (0, 67 * i)) << i;
        EXPECT_NE (image.getPixelAt (10 + 100, 21 + 67 * i + 30), juce::Colour (0xff0f151a)) << "tile " << i << " covers the ground";
    }
}
TEST (LibraryViewUIComponentTest, ALibraryNamedFromAnotherHomeIsNeitherListedNorWrittenOverUntilItsVoiceHasIt)
{
    // A session saved under another home names its library there; this libraries folder has a
    // library of that name, which may be another library: the rate's report lists nothing of it
    // and writes nothing over the session's library and states, whatever they are. The voice's
    // ready report (it found the same library and loaded it) lists it with the session's states.
    const auto& library = getSoundLibrary();
    const auto named = "/home/someone-else/.local/share/Vantric/Sonaplex/Library/Sonaplex Libraries/" + library.name;

    const struct
    {
        const char* states;
        int count;
        bool readied; // the voice reports it ready after the rate
    } cases[] = {
        {"no file loaded", 0, false},
        {"", 0, false},
        {"1,0,1,1,0", 5, false}, // states of more sounds than the namesake has
        {"1,0,1", 3, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.states);
        ViewUnderTest t (2);
        t.store (0, named);
        t.store (1, library.name);
        t.store (2, c.states);
        t.store (3, "0-1,0.25-0.75,0-1");
        t.store (4, c.count);
        t.clear();
        t.sendRate (44100.0);
        t.waitForListing();
        EXPECT_TRUE (t.log.calls.isEmpty()) << t.log.calls.joinIntoString ("|");
        EXPECT_EQ (t.stored (0), named);
        EXPECT_EQ (t.stored (2), c.states);
        EXPECT_EQ (t.view.getFileBrowser().getNumberOfSounds(), 0) << "the namesake is not listed as the session's library";
        EXPECT_FALSE (t.view.getFileBrowser().isLibraryListed());

        if (!c.readied)
            continue;
        t.rig.router().sendMessage ({8023, 2});
        t.waitForListing();
        EXPECT_EQ (t.log.calls, juce::StringArray ("ready 2"));
        EXPECT_EQ (t.view.getFileBrowser().getNumberOfSounds(), 3);
        EXPECT_EQ (t.view.getFileBrowser().getSoundList().getPlayStatesText(), c.states);
        EXPECT_EQ (t.stored (0), named);
    }
}

} // namespace library_browser::test
