#include "PresetTestSupport.h"

#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_core/utils/SystemErrorBuffer.h>
#include <vesk_plugin/presets/ConfigurationViewDropdown.h>
#include <vesk_plugin/presets/PresetMetadataWatcher.h>
#include <vesk_plugin/store/StateChangeNews.h>

#include <HeldDiskLooks.h>
#include <MessagePump.h>
#include <WaitLimit.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>

namespace
{
using vesk::LibraryFile;
using vesk::test::PresetFolders;
using vesk::test::PresetInstance;

struct NavigationTest : ::testing::Test
{
    NavigationTest()
    {
        // Stepping order a1, b1, f1; the menu lists b1 (in Bass) before a1.
        write (folders.user, "a1");
        write (folders.user, "Bass/b1");
        write (folders.factory, "f1");
    }

    static void write (const juce::File& root, const juce::String& name)
    {
        PresetFolders::writeFile (root.getChildFile (name + ".preset"), "<current marker=\"" + name.fromLastOccurrenceOf ("/", false, false) + "\"/>");
    }

    juce::String marker() { return instance.store.getCurrent().getProperty ("marker").toString(); }

    // A user's load is read off the message thread: what it shows once the disk has answered.
    static void waitForTheDisk()
    {
        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    }

    juce::String markerOnceAnswered()
    {
        waitForTheDisk();
        return marker();
    }

    juce::String stepForward()
    {
        instance.target->loadNextPreset();
        return markerOnceAnswered();
    }

    juce::String stepBack()
    {
        instance.target->loadPreviousPreset();
        return markerOnceAnswered();
    }

    void load (const juce::String& relative, const juce::File& root)
    {
        const auto file = root.getChildFile (relative);
        LibraryFile::List roots;
        instance.target->getSuperRoot()->getChildFolders (roots);
        auto entry = root == folders.user ? roots[0] : roots[1];

        for (const auto& part : juce::StringArray::fromTokens (relative, "/", ""))
            entry = entry->getChild (part);

        ASSERT_TRUE (instance.target->loadPreset (entry).wasOk()) << file.getFullPathName();
    }

    PresetFolders folders;
    PresetInstance instance{folders.temp.get().getChildFile ("settings.dat")};
};

TEST_F (NavigationTest, StepsForwardAcrossFoldersAndWraps)
{
    EXPECT_EQ (stepForward(), "a1");
    EXPECT_EQ (stepForward(), "b1");
    EXPECT_EQ (stepForward(), "f1");
    EXPECT_EQ (stepForward(), "a1");
}

TEST_F (NavigationTest, StepsBackAndStopsAtTheFirst)
{
    EXPECT_EQ (stepBack(), "f1");
    EXPECT_EQ (stepBack(), "b1");
    EXPECT_EQ (stepBack(), "a1");
    EXPECT_EQ (stepBack(), "a1");
    EXPECT_EQ (instance.target->getCurrentPreset()->getName(), "a1.preset");
}

TEST_F (NavigationTest, EmptyFoldersAreSkippedBothWays)
{
    folders.user.getChildFile ("Aempty").createDirectory();
    folders.user.getChildFile ("Bass/Deeper/Empty").createDirectory();
    load ("a1.preset", folders.user);
    EXPECT_EQ (stepForward(), "b1");
    EXPECT_EQ (stepForward(), "f1");
    EXPECT_EQ (stepBack(), "b1");
    EXPECT_EQ (stepBack(), "a1");
}

// Each step looks at the folders as they are: a preset added is stepped onto at once, and one
// removed (the current one too) is stepped past from where it stood.
TEST_F (NavigationTest, StepsFollowPresetsAddedAndRemovedSinceTheLastStep)
{
    EXPECT_EQ (stepForward(), "a1");
    EXPECT_EQ (stepForward(), "b1");
    EXPECT_EQ (stepBack(), "a1");
    write (folders.user, "a1b");
    EXPECT_EQ (stepForward(), "a1b");
    EXPECT_EQ (stepForward(), "b1");

    ASSERT_TRUE (folders.user.getChildFile ("Bass/b1.preset").deleteFile());
    write (folders.user, "Bass/b2");
    EXPECT_EQ (stepForward(), "b2");
    ASSERT_TRUE (folders.user.getChildFile ("Bass/b2.preset").deleteFile());
    EXPECT_EQ (stepForward(), "f1");
    EXPECT_EQ (stepBack(), "a1b");
}

TEST_F (NavigationTest, SymbolicLinkLoopsAndDeepTreesEndTheWalk)
{
    ASSERT_TRUE (folders.user.createSymbolicLink (folders.user.getChildFile ("Bass/Loop"), true));
    auto deep = folders.user.getChildFile ("Deep");

    for (int i = 0; i < 60; ++i)
        deep = deep.getChildFile ("d");

    write (deep, "bottom");

    // Every step terminates and lands on a real preset.
    juce::StringArray visited;

    for (int i = 0; i < 8; ++i)
        visited.add (stepForward());

    EXPECT_EQ (visited.joinIntoString (","), "a1,b1,f1,a1,b1,f1,a1,b1");
    EXPECT_FALSE (visited.contains ("bottom"));

    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE (juce::StringArray ({"a1", "b1", "f1"}).contains (stepBack()));

    vesk::MessageRouterProxy proxy (instance.router);
    vesk::ConfigurationViewDropdown dropdown (instance.target.get(), 7, &proxy);
    waitForTheDisk();
    EXPECT_GE (dropdown.getMenuFiles().size(), 3);
    EXPECT_LE (dropdown.getMenuFiles().size(), 3 + vesk::kMaxLibraryDepth);
}

// A file in the presets folder that is not a preset stops no arrow: it is stepped over both
// ways, a notice names it and says why and what mends it, once; once it is gone, or replaced by
// a preset, the arrows step as the folder now is.
TEST_F (NavigationTest, TheArrowsStepOverAFileThatIsNoPresetSaySoOnceAndFollowTheFolder)
{
    const struct
    {
        const char* what;
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"not XML", "a2", "<current", "The preset file is not well-formed XML"},
        {"another root element", "a3", "<other/>", "its root element is \"other\""},
        {"binary", "a4", std::string ("<\0>", 3), "The file holds binary data, not text."},
        {"empty", "a5", "", "The preset file is empty."},
    };

    vesk::AutoMessageHandler<vesk::MessageRouter> handler (instance.router);
    juce::StringArray notices;
    handler.addHandler ("notify/notice", [&] (const vesk::Msg& m)
                        { notices.add (m.value.toString()); });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        notices.clear();
        const auto odd = folders.user.getChildFile (juce::String (c.name) + ".preset");
        // JUCE deletes a file replaced with no data.
        ASSERT_TRUE (c.bytes.empty() ? odd.create().wasOk() : odd.replaceWithData (c.bytes.data(), c.bytes.size()));
        load ("a1.preset", folders.user);

        EXPECT_EQ (stepForward(), "b1");
        ASSERT_EQ (notices.size(), 1);
        EXPECT_TRUE (notices[0].startsWith ("The preset arrows skip " + odd.getFullPathName().quoted() + ": it is in the presets folder but is not a preset.")) << notices[0];
        EXPECT_TRUE (notices[0].contains (c.why)) << notices[0];
        EXPECT_TRUE (notices[0].endsWith ("Remove it from the presets folder, or save a preset over it, to stop this.")) << notices[0];

        // Back over it, and on round the library past it: no second word.
        EXPECT_EQ (stepBack(), "a1");
        EXPECT_EQ (stepForward(), "b1");
        EXPECT_EQ (stepForward(), "f1");
        EXPECT_EQ (stepForward(), "a1");
        EXPECT_EQ (stepForward(), "b1");
        EXPECT_EQ (notices.size(), 1);

        // Gone, the arrows step as before; a preset in its place is stepped onto.
        ASSERT_TRUE (odd.deleteFile());
        EXPECT_EQ (stepBack(), "a1");
        EXPECT_EQ (stepForward(), "b1");
        write (folders.user, c.name);
        EXPECT_EQ (stepBack(), c.name);
        EXPECT_EQ (stepBack(), "a1");
        ASSERT_TRUE (odd.deleteFile());
        EXPECT_EQ (notices.size(), 1);
    }
}

// Nothing but files that are no presets: a step lands nowhere, says so once per file, and ends.
TEST_F (NavigationTest, AStepOverALibraryOfNoPresetsEndsAndLoadsNothing)
{
    folders.clear();
    PresetFolders::writeFile (folders.user.getChildFile ("x.preset"), "<other/>");
    PresetFolders::writeFile (folders.user.getChildFile ("y.preset"), "junk");
    vesk::AutoMessageHandler<vesk::MessageRouter> handler (instance.router);
    juce::StringArray notices;
    handler.addHandler ("notify/notice", [&] (const vesk::Msg& m)
                        { notices.add (m.value.toString()); });
    const auto before = instance.store.getCurrent().toXmlString();
    std::optional<juce::Result> outcome;

    instance.target->loadNextPreset ([&outcome] (juce::Result r)
                                     { outcome = r; });
    waitForTheDisk();
    ASSERT_TRUE (outcome.has_value());
    EXPECT_TRUE (outcome->failed());
    EXPECT_EQ (notices.size(), 2);
    EXPECT_EQ (instance.store.getCurrent().toXmlString(), before);

    instance.target->loadPreviousPreset();
    waitForTheDisk();
    EXPECT_EQ (notices.size(), 2);
}

struct MenuLine
{
    juce::String text;
    int id;
    int depth;
    bool enabled;
};

void flatten (const juce::PopupMenu& menu, int depth, std::vector<MenuLine>& lines)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back ({item.isSeparator ? juce::String ("---") : item.text, item.itemID, depth, item.isEnabled});

        if (item.subMenu != nullptr)
            flatten (*item.subMenu, depth + 1, lines);
    }
}

TEST_F (NavigationTest, DropdownMenuListsUserPresetsThenFactoryThenCommands)
{
    folders.user.getChildFile ("Empty").createDirectory();
    vesk::MessageRouterProxy proxy (instance.router);
    vesk::ConfigurationViewDropdown dropdown (instance.target.get(), 7, &proxy);
    waitForTheDisk();

    std::vector<MenuLine> lines;
    flatten (dropdown.getMenu(), 0, lines);
    juce::StringArray shown;

    for (const auto& l : lines)
        shown.add (juce::String::repeatedString ("  ", l.depth) + l.text + (l.id > 0 ? "#" + juce::String (l.id) : juce::String()) + (l.enabled ? "" : " (off)"));

    EXPECT_EQ (shown.joinIntoString ("|"), "User Presets|  Bass|    b1#10|  Empty (off)|  a1#11|---|f1#12|---|Save...#1|Manage...#4");

    vesk::ConfigurationViewDropdown manageOnly (instance.target.get(), 6, &proxy);
    waitForTheDisk();
    lines.clear();
    flatten (manageOnly.getMenu(), 0, lines);
    EXPECT_EQ (lines.back().text, "Manage...");
    EXPECT_NE (lines[lines.size() - 2].text, "Save...");

    dropdown.handleMenuResult (12, "121");
    EXPECT_EQ (markerOnceAnswered(), "f1");
}

TEST_F (NavigationTest, DropdownChoicesSendTheirMessagesAndReportFailedLoads)
{
    vesk::MessageRouterProxy proxy (instance.router);
    vesk::ConfigurationViewDropdown dropdown (instance.target.get(), 7, &proxy);
    waitForTheDisk();
    vesk::AutoMessageHandler<vesk::MessageRouter> handler (instance.router);
    juce::StringArray received;
    handler.addHandler (8000, [&] (const vesk::Msg& m)
                        { received.add ("save:" + m.value.toString()); });
    handler.addHandler ("notify/open_preset_manager_with_instance_tag", [&] (const vesk::Msg& m)
                        { received.add ("manage:" + m.value.toString()); });
    handler.addHandler ("notify/notice", [&] (const vesk::Msg& m)
                        { received.add ("notice:" + m.value.toString()); });

    dropdown.handleMenuResult (0, "121");
    dropdown.handleMenuResult (1, "121");
    dropdown.handleMenuResult (4, "159");
    EXPECT_EQ (received.joinIntoString (","), "save:plugin_presets,manage:plugin_presets");

    dropdown.handleMenuResult (11, "121");
    ASSERT_EQ (markerOnceAnswered(), "a1");
    folders.factory.getChildFile ("f1.preset").deleteFile();
    vesk::SystemErrorBuffer::getInstance()->clearRecords();
    // A preset gone from the folder since the menu was listed: told as what happened and what
    // mends it, no error of the program's, and the menu is listed anew without it.
    received.clear();
    dropdown.handleMenuResult (12, "159");
    waitForTheDisk();
    waitForTheDisk();
    EXPECT_TRUE (vesk::SystemErrorBuffer::getInstance()->getFirstRecord().message.isEmpty());
    EXPECT_EQ (received, juce::StringArray ("notice:The preset " + folders.factory.getChildFile ("f1.preset").getFullPathName().quoted() + " is no longer in the presets folder: it was renamed, moved or put in the trash after the menu was listed. The menu now lists the presets as they are; choose it there again."));
    EXPECT_EQ (dropdown.getMenuFiles().size(), 2);
    EXPECT_EQ (marker(), "a1");
    EXPECT_EQ (instance.target->getCurrentPreset()->getName(), "a1.preset");
    vesk::SystemErrorBuffer::getInstance()->clearRecords();
}

// The menu shown is the one built before: when the listing is rebuilt while it is open (a save,
// a refresh), each id must still load the file that id showed. The handler is what showMenu
// gives the pop-up; "a0" arrives while it is open and moves every later id up by one: id 12
// showed f1, and would now be a1.
TEST_F (NavigationTest, AChoiceLoadsThePresetTheOpenMenuShowedEvenAfterARebuild)
{
    vesk::MessageRouterProxy proxy (instance.router);
    auto dropdown = std::make_unique<vesk::ConfigurationViewDropdown> (instance.target.get(), 7, &proxy);
    waitForTheDisk();
    auto choose = dropdown->makeChoiceHandler ("121");

    write (folders.user, "a0");
    instance.router.sendMessage ({instance.router.getMessageId ("notify/refresh_presets"), {}});
    waitForTheDisk();
    ASSERT_EQ (dropdown->getMenuFiles()[2]->getName(), "a1.preset");

    choose (12);
    EXPECT_EQ (markerOnceAnswered(), "f1");
    choose (11);
    EXPECT_EQ (markerOnceAnswered(), "a1");

    // The menu as it stands now still maps its own ids.
    dropdown->handleMenuResult (11, "121");
    EXPECT_EQ (markerOnceAnswered(), "a0");

    // A choice arriving after the drop-down went does nothing.
    dropdown.reset();
    choose (12);
    EXPECT_EQ (markerOnceAnswered(), "a0");
}

TEST_F (NavigationTest, MenuRebuildsAfterASaveAndOnRefreshPresets)
{
    vesk::MessageRouterProxy proxy (instance.router);
    vesk::ConfigurationViewDropdown dropdown (instance.target.get(), 7, &proxy);
    waitForTheDisk();
    EXPECT_EQ (dropdown.getMenuFiles().size(), 3);

    ASSERT_TRUE (instance.target->savePreset (instance.target->getSuperRoot()->getFirstRoot()->getChild ("New")).wasOk());
    waitForTheDisk();
    EXPECT_EQ (dropdown.getMenuFiles().size(), 4);

    write (folders.user, "external");
    instance.router.sendMessage ({instance.router.getMessageId ("notify/refresh_presets"), {}});
    waitForTheDisk();
    EXPECT_EQ (dropdown.getMenuFiles().size(), 5);
}

TEST_F (NavigationTest, AListenerRemovingItselfSkipsNoOther)
{
    juce::StringArray calls;
    std::unique_ptr<vesk::ConfigurationTarget::RefreshTrigger> first, second, third;
    first = std::make_unique<vesk::ConfigurationTarget::RefreshTrigger> (*instance.target, [&]
                                                                         { calls.add ("first"); });
    second = std::make_unique<vesk::ConfigurationTarget::RefreshTrigger> (*instance.target, [&]
                                                                          {
                                                                              calls.add ("second");
                                                                              second.reset(); });
    third = std::make_unique<vesk::ConfigurationTarget::RefreshTrigger> (*instance.target, [&]
                                                                         { calls.add ("third"); });

    instance.target->refresh();
    EXPECT_EQ (calls.joinIntoString (","), "third,second,first");
}

TEST_F (NavigationTest, AlternatesSwapStatesAndRememberTheCurrentSide)
{
    auto& target = *instance.target;
    EXPECT_EQ (target.getCurrentAlternateName(), "");
    EXPECT_TRUE (instance.store.getRoot().getChildWithName ("alternate").getChildWithName ("plugin_presets").isValid());
    EXPECT_FALSE (target.hasAlternate ("A"));
    EXPECT_TRUE (instance.store.getAlternate().getChildWithName ("plugin_presets").getChildWithName ("A").isValid());

    instance.setParameter (7, 1.25);
    target.storeAlternate ("A");
    instance.setParameter (7, 6.5);
    target.storeAlternate ("B");
    EXPECT_TRUE (target.hasAlternate ("A") && target.hasAlternate ("B"));
    EXPECT_EQ (target.getCurrentAlternateName(), "");

    target.recallAlternate ("A");
    EXPECT_DOUBLE_EQ ((double) instance.getParameter (7), 1.25);
    EXPECT_EQ (target.getCurrentAlternateName(), "A");
    target.recallAlternate ("B");
    EXPECT_DOUBLE_EQ ((double) instance.getParameter (7), 6.5);
    EXPECT_EQ (target.getCurrentAlternateName(), "B");

    // An empty or broken snapshot applies nothing.
    const auto before = instance.store.getCurrent().toXmlString();
    target.recallAlternate ("C");
    target.getAlternatePath ("D").findOrCreate (false).setProperty ("data", "<current", nullptr);
    target.recallAlternate ("D");
    EXPECT_EQ (instance.store.getCurrent().toXmlString(), before);
    EXPECT_EQ (target.getCurrentAlternateName(), "D");
    EXPECT_EQ (target.getCurrentPreset(), nullptr);
}

// A host restores the state it saved into a new instance (a session opened after a restart): the
// arrows step from the preset that state names, however it names it, and from where it stood
// when it is gone. A place that would lead out of the library names nothing.
TEST_F (NavigationTest, AfterARestoreTheArrowsStepFromThePresetTheStateNames)
{
    // A namesake of f1 in a folder before the factory's: library order a1, b1, Bass/f1, f1.
    PresetFolders::writeFile (folders.user.getChildFile ("Bass/f1.preset"), "<current marker=\"Bass f1\"/>");

    const auto metadataOf = [] (juce::ValueTree& state)
    { return state.getChildWithName ("__metadata"); };

    struct Case
    {
        const char* what;
        const char* loaded; // the preset current when the state was saved
        bool isFactory;
        std::function<void (juce::ValueTree&)> keep; // how the state the host keeps differs
        std::function<void()> meanwhile;             // what happens to the library before the restore
        const char* next;
        const char* previous;
    };
    const Case cases[] = {
        {"its place kept", "Bass/b1.preset", false, {}, {}, "Bass f1", "a1"},
        {"its name only, as states were kept before", "Bass/b1.preset", false, [metadataOf] (juce::ValueTree& state)
         { metadataOf (state).removeProperty ("place", nullptr); },
         {},
         "Bass f1",
         "a1"},
        {"the place of a preset whose name comes earlier too", "f1.preset", true, {}, {}, "a1", "Bass f1"},
        {"a preset gone since", "Bass/b1.preset", false, {}, [this]
         { folders.user.getChildFile ("Bass/b1.preset").deleteFile(); },
         "Bass f1",
         "a1"},
        {"a place leading out of the library, then its name", "Bass/b1.preset", false, [metadataOf] (juce::ValueTree& state)
         { metadataOf (state).setProperty ("place", "User Presets/../../b1.preset", nullptr); },
         {},
         "Bass f1",
         "a1"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        load (c.loaded, c.isFactory ? folders.factory : folders.user);
        auto saved = instance.store.getCurrentCopy();

        if (c.keep)
            c.keep (saved);

        if (c.meanwhile)
            c.meanwhile();

        for (const auto forward : {true, false})
        {
            PresetInstance restored (folders.temp.get().getChildFile ("settings.dat"));
            vesk::applyDataToTarget (*restored.target, saved);

            if (forward)
                restored.target->loadNextPreset();
            else
                restored.target->loadPreviousPreset();

            waitForTheDisk();
            EXPECT_EQ (restored.store.getCurrent().getProperty ("marker").toString(), forward ? c.next : c.previous) << (forward ? "next" : "previous");
        }

        write (folders.user, "Bass/b1");
    }
}

TEST_F (NavigationTest, MetadataWatcherFollowsTheLiveName)
{
    vesk::PresetMetadataWatcher watcher (instance.target->getStatePath());
    int calls = 0;
    juce::String shown;
    watcher.setCallback ([&]
                         {
                             ++calls;
                             shown = watcher.getMetadata().getName(); });
    EXPECT_GE (calls, 1);
    EXPECT_EQ (shown, "Untitled");

    load ("a1.preset", folders.user);
    EXPECT_EQ (shown, "a1");

    const auto before = calls;
    instance.setParameter (3, 2.0);
    EXPECT_GT (calls, before);
}
// A load the user asks for (a menu choice, a step either way) reads the disk on the disk looks'
// thread: while that look is held, as a stalled disk holds it, the message loop runs on and the
// live state, the current preset and the host's news stay as they were; once it answers, the
// preset applies as a load always did, and it is news for the host once.
TEST_F (NavigationTest, AUserLoadChangesNothingUntilTheDiskAnswersThenAppliesAndIsNewsOnce)
{
    load ("Bass/b1.preset", folders.user);
    vesk::MessageRouterProxy proxy (instance.router);
    vesk::ConfigurationViewDropdown dropdown (instance.target.get(), 7, &proxy);
    waitForTheDisk();
    // Menu ids: b1 10, a1 11, f1 12.
    const struct
    {
        const char* what;
        std::function<void()> ask;
        const char* landsOn;
    } cases[] = {
        {"menu choice", [&]
         { dropdown.handleMenuResult (12, "121"); },
         "f1"},
        {"next", [&]
         { instance.target->loadNextPreset(); },
         "f1"},
        {"previous", [&]
         { instance.target->loadPreviousPreset(); },
         "a1"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        load ("Bass/b1.preset", folders.user);
        waitForTheDisk();
        int told = 0;
        vesk::StateChangeNews news (instance.store, [&told]
                                    { ++told; });
        const auto before = instance.store.getCurrent().toXmlString();

        {
            sonaplex::test::HeldDiskLooks held;
            c.ask();
            ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
            EXPECT_EQ (instance.store.getCurrent().toXmlString(), before);
            EXPECT_EQ (instance.target->getCurrentPreset()->getName(), "b1.preset");
            EXPECT_EQ (told, 0);
        }

        EXPECT_EQ (markerOnceAnswered(), c.landsOn);
        EXPECT_EQ (instance.target->getCurrentPreset()->getName(), juce::String (c.landsOn) + ".preset");
        EXPECT_EQ (instance.target->getMetadata().getName(), c.landsOn);
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&told]
                                                { return told > 0; },
                                                sonaplex::test::waitLimitMs));
        waitForTheDisk();
        EXPECT_EQ (told, 1);
    }
}

// Loads asked for while the disk has not answered, however long past the stall limit (looks
// asked after them go on beside on a fresh thread): only the latest applies, the ones it overtook
// never reach the state; steps go on from where the loads before them land, as they would have
// one after another, never beside them.
TEST_F (NavigationTest, LoadsAskedBeforeTheDiskAnswersApplyOnlyTheLatestAndStepOnFromEachOther)
{
    vesk::MessageRouterProxy proxy (instance.router);
    vesk::ConfigurationViewDropdown dropdown (instance.target.get(), 7, &proxy);
    waitForTheDisk();
    vesk::PresetMetadataWatcher watcher (instance.target->getStatePath());
    juce::StringArray named;
    watcher.setCallback ([&]
                         { named.addIfNotAlreadyThere (watcher.getMetadata().getName()); });
    named.clear();

    {
        sonaplex::test::HeldDiskLooks held (instance.target->getDiskLane());
        // b1, then three steps on from it: f1, a1 (wrapped), b1; then one back: a1.
        dropdown.handleMenuResult (10, "121");
        instance.target->loadNextPreset();
        instance.target->loadNextPreset();
        instance.target->loadNextPreset();
        instance.target->loadPreviousPreset();
        ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));

        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::aLookOfNoLaneIsMade (sonaplex::test::waitLimitMs));
        EXPECT_EQ (held.getNumHeld(), 1);
        EXPECT_TRUE (named.isEmpty()) << named.joinIntoString (",");
    }

    EXPECT_EQ (markerOnceAnswered(), "a1");
    EXPECT_EQ (named, juce::StringArray ("a1"));

    // A step asked after the last answer starts from what it applied.
    EXPECT_EQ (stepForward(), "b1");
}

// A save takes the live state as it is when asked and writes it on the disk looks' thread: while
// held, no file and no new current preset; once written, the preset is current, named, and the
// menu lists it. A save asked after a load still in flight writes what the user saw, and leaves
// the loaded preset current, as the state now is that preset's.
TEST_F (NavigationTest, ASaveWritesTheStateAsAskedOnceTheDiskAnswers)
{
    vesk::MessageRouterProxy proxy (instance.router);
    vesk::ConfigurationViewDropdown dropdown (instance.target.get(), 7, &proxy);
    waitForTheDisk();
    const auto saved = folders.user.getChildFile ("Mine.preset");
    const auto root = instance.target->getSuperRoot()->getFirstRoot();
    std::optional<juce::Result> outcome;

    {
        sonaplex::test::HeldDiskLooks held;
        instance.setParameter (7, 1.25);
        instance.target->savePresetForUser (root->getChild ("Mine"), false, [&outcome] (juce::Result r)
                                            { outcome = r; });
        instance.setParameter (7, 6.5);
        ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
        EXPECT_FALSE (saved.exists());
        EXPECT_FALSE (outcome.has_value());
        EXPECT_EQ (instance.target->getCurrentPreset(), nullptr);
        EXPECT_EQ (dropdown.getMenuFiles().size(), 3);
    }

    waitForTheDisk();
    ASSERT_TRUE (outcome.has_value() && outcome->wasOk());
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_TRUE (saved.loadFileAsString().contains ("1.25")) << saved.loadFileAsString();
    EXPECT_EQ (instance.target->getCurrentPreset()->getName(), "Mine.preset");
    EXPECT_EQ (instance.target->getMetadata().getName(), "Mine");
    // The save's answer asked for the menu's listing anew.
    waitForTheDisk();
    EXPECT_EQ (dropdown.getMenuFiles().size(), 4);
    EXPECT_DOUBLE_EQ ((double) instance.getParameter (7), 6.5);

    outcome.reset();

    {
        sonaplex::test::HeldDiskLooks held;
        instance.target->loadPresetForUser (root->getChild ("a1.preset"));
        instance.target->savePresetForUser (root->getChild ("Later"), false, [&outcome] (juce::Result r)
                                            { outcome = r; });
        ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
    }

    EXPECT_EQ (markerOnceAnswered(), "a1");
    ASSERT_TRUE (outcome.has_value() && outcome->wasOk());
    EXPECT_FALSE (folders.user.getChildFile ("Later.preset").loadFileAsString().contains ("a1"));
    EXPECT_EQ (instance.target->getCurrentPreset()->getName(), "a1.preset");
    EXPECT_EQ (instance.target->getMetadata().getName(), "a1");
}
// A save the user asked for shows in the name's place while it goes: marked as saving at once;
// once the disk has not answered for diskWaitNoticeMs, that it waits, on which folder, that nothing
// is lost and what waits behind it; the preset's name again once it lands.
TEST_F (NavigationTest, ASaveWaitingForTheDiskSaysSoAndWhyUntilItLands)
{
    waitForTheDisk();
    const auto root = instance.target->getSuperRoot()->getFirstRoot();
    std::optional<juce::Result> outcome;
    {
        sonaplex::test::HeldDiskLooks held;
        instance.target->savePresetForUser (root->getChild ("Waits"), false, [&outcome] (juce::Result r)
                                            { outcome = r; });
        EXPECT_EQ (instance.target->getDiskStatus().brief, "Waits (saving...)");
        EXPECT_FALSE (instance.target->getDiskStatus().isWaiting);
        ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
        instance.target->loadPresetForUser (root->getChild ("a1.preset"));

        ASSERT_TRUE (sonaplex::test::pumpUntil ([this]
                                                { return instance.target->getDiskStatus().isWaiting; },
                                                sonaplex::test::waitLimitMs));
        const auto status = instance.target->getDiskStatus();
        EXPECT_EQ (status.brief, "Waits (saving waits: presets folder not answering)");
        EXPECT_TRUE (status.full.startsWith ("Saving \"Waits\" waits: the presets folder " + folders.user.getFullPathName().quoted() + " has not answered for ")) << status.full;
        EXPECT_TRUE (status.full.contains ("Nothing is lost: it is saved as soon as the disk answers. 1 other preset action waits behind, in order.")) << status.full;
        EXPECT_FALSE (outcome.has_value());
    }

    waitForTheDisk();
    ASSERT_TRUE (outcome.has_value() && outcome->wasOk()) << (outcome.has_value() ? outcome->getErrorMessage() : "no answer");
    EXPECT_EQ (instance.target->getDiskStatus().brief, "");
    EXPECT_EQ (marker(), "a1");
}

// Whatever holds the library's lane on a disk that does not answer (a load, a step, the preset
// manager's change), what waits behind it is told, counted, with nothing lost; and a save that
// fails stays shown as not saved, with why, until a later save lands.
TEST_F (NavigationTest, WorkHeldByAStuckDiskIsToldAndAFailedSaveStaysShown)
{
    waitForTheDisk();
    const auto root = instance.target->getSuperRoot()->getFirstRoot();
    {
        sonaplex::test::HeldDiskLooks held;
        instance.target->loadPresetForUser (root->getChild ("a1.preset"));
        instance.target->loadNextPreset();
        EXPECT_EQ (instance.target->getDiskStatus().brief, "");
        ASSERT_TRUE (sonaplex::test::pumpUntil ([this]
                                                { return instance.target->getDiskStatus().isWaiting; },
                                                sonaplex::test::waitLimitMs));
        const auto status = instance.target->getDiskStatus();
        EXPECT_EQ (status.brief, "Presets folder not answering: 2 preset actions wait");
        EXPECT_TRUE (status.full.contains (folders.user.getFullPathName().quoted() + " has not answered for ")) << status.full;
        EXPECT_TRUE (status.full.endsWith ("Nothing is lost: 2 actions are done, in order, as soon as the disk answers.")) << status.full;
    }
    waitForTheDisk();
    EXPECT_EQ (instance.target->getDiskStatus().brief, "");

    // A folder the user may not write into (the mode bits count for root too).
    const auto locked = folders.user.getChildFile ("Locked");
    ASSERT_TRUE (locked.createDirectory());
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0555), 0);
    std::optional<juce::Result> outcome;
    instance.target->savePresetForUser (root->getChild ("Locked")->getChild ("Refused"), false, [&outcome] (juce::Result r)
                                        { outcome = r; });
    waitForTheDisk();
    ASSERT_TRUE (outcome.has_value() && outcome->failed());
    EXPECT_EQ (instance.target->getDiskStatus().brief, "Refused (not saved)");
    EXPECT_EQ (instance.target->getDiskStatus().full, outcome->getErrorMessage());

    instance.target->savePresetForUser (root->getChild ("Lands"), false);
    waitForTheDisk();
    EXPECT_EQ (instance.target->getDiskStatus().brief, "");
    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
}

// An arrow clicked while the save before it waits for the disk steps from the preset saved, as it
// would once the save was shown: the save is made first in the lane, and the step was asked after it.
TEST_F (NavigationTest, AStepAskedWhileASaveWaitsForTheDiskStepsFromThePresetSaved)
{
    const auto root = instance.target->getSuperRoot()->getFirstRoot();
    const auto saved = folders.user.getChildFile ("Ab.preset");
    // Stepping order: a1, Ab, b1 (in Bass), f1.
    const struct
    {
        const char* what;
        std::function<void()> save;
        std::function<void()> step;
        const char* landsOn;
    } cases[] = {
        {"a save, then back", [&]
         { instance.target->savePresetForUser (root->getChild ("Ab"), false); },
         [&]
         { instance.target->loadPreviousPreset(); },
         "a1.preset"},
        {"a save, then on", [&]
         { instance.target->savePresetForUser (root->getChild ("Ab"), false); },
         [&]
         { instance.target->loadNextPreset(); },
         "b1.preset"},
        {"a save under a new name, then back", [&]
         { instance.target->saveNewPresetForUser ("Ab"); },
         [&]
         { instance.target->loadPreviousPreset(); },
         "a1.preset"},
        {"a save under a new name, then on", [&]
         { instance.target->saveNewPresetForUser ("Ab"); },
         [&]
         { instance.target->loadNextPreset(); },
         "b1.preset"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        saved.deleteFile();
        load ("a1.preset", folders.user);
        waitForTheDisk();

        {
            sonaplex::test::HeldDiskLooks held (instance.target->getDiskLane());
            c.save();
            c.step();
            ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
        }

        waitForTheDisk();
        ASSERT_TRUE (saved.existsAsFile());
        ASSERT_NE (instance.target->getCurrentPreset(), nullptr);
        EXPECT_EQ (instance.target->getCurrentPreset()->getName(), c.landsOn);
    }

    saved.deleteFile();
}

// A save under a name the disk showed free writes only where nothing stands when it is written:
// a preset another instance or program made there while the save waited for the disk is kept, and
// the save is refused, saying so; one the user chose to replace is replaced.
TEST_F (NavigationTest, ASaveUnderAFreeNameKeepsAPresetMadeThereMeanwhile)
{
    const auto root = instance.target->getSuperRoot()->getFirstRoot();
    const auto place = folders.user.getChildFile ("Theirs.preset");

    for (const auto mayReplace : {false, true})
    {
        SCOPED_TRACE (mayReplace ? "replacing asked" : "a new preset");
        place.deleteFile();
        instance.target->setCurrentPreset (nullptr);
        std::optional<juce::Result> outcome;
        {
            sonaplex::test::HeldDiskLooks held;
            instance.target->savePresetForUser (root->getChild ("Theirs"), mayReplace, [&outcome] (juce::Result r)
                                                { outcome = r; });
            ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
            ASSERT_TRUE (place.replaceWithText ("theirs"));
        }

        waitForTheDisk();
        ASSERT_TRUE (outcome.has_value());
        if (mayReplace)
        {
            EXPECT_TRUE (outcome->wasOk()) << outcome->getErrorMessage();
            EXPECT_NE (place.loadFileAsString(), "theirs");
            ASSERT_NE (instance.target->getCurrentPreset(), nullptr);
        }
        else
        {
            EXPECT_EQ (outcome->getErrorMessage(), "A preset named \"Theirs\" was made while this one was saved, and is kept. Save again to replace it, or choose another name.");
            EXPECT_EQ (place.loadFileAsString(), "theirs");
            EXPECT_EQ (instance.target->getCurrentPreset(), nullptr);
        }
        EXPECT_EQ (folders.user.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "a file of the making left behind";
    }
}

// The menu's listing of the library is made on the disk looks' thread: while it is held, as a
// stalled disk holds it, the message loop runs on and a new drop-down offers only its commands,
// a rebuilt one what it offered before; once the disk answers, the menu is the library's.
TEST_F (NavigationTest, TheMenuListsTheLibraryOnceTheDiskAnswersAndShowsWhatItShowedUntilThen)
{
    vesk::MessageRouterProxy proxy (instance.router);
    std::unique_ptr<vesk::ConfigurationViewDropdown> dropdown;
    std::vector<MenuLine> lines;
    const auto shown = [&]
    {
        lines.clear();
        flatten (dropdown->getMenu(), 0, lines);
        juce::StringArray texts;

        for (const auto& l : lines)
            texts.add (l.text);

        return texts.joinIntoString ("|");
    };

    {
        sonaplex::test::HeldDiskLooks held;
        dropdown = std::make_unique<vesk::ConfigurationViewDropdown> (instance.target.get(), 7, &proxy);
        ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
        EXPECT_EQ (shown(), "Save...|Manage...");
        EXPECT_EQ (dropdown->getMenuFiles().size(), 0);
    }

    waitForTheDisk();
    const auto full = shown();
    EXPECT_EQ (full, "User Presets|Bass|b1|a1|---|f1|---|Save...|Manage...");

    write (folders.user, "a0");

    {
        sonaplex::test::HeldDiskLooks held;
        instance.router.sendMessage ({instance.router.getMessageId ("notify/refresh_presets"), {}});
        ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
        EXPECT_EQ (shown(), full);
        EXPECT_EQ (dropdown->getMenuFiles().size(), 3);
    }

    waitForTheDisk();
    EXPECT_EQ (shown(), "User Presets|Bass|b1|a0|a1|---|f1|---|Save...|Manage...");
    ASSERT_EQ (dropdown->getMenuFiles().size(), 4);
    dropdown->handleMenuResult (11, "121");
    EXPECT_EQ (markerOnceAnswered(), "a0");
}
} // namespace
