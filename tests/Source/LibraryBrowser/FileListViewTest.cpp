/*
 * Loads a FileListView from sound libraries on disk and checks what it lists, shows, reports and
 * paints. Most tests go through LoadedList, which registers a ListLog, sets the rate, loads and
 * lays out, so the log already holds the load's calls when the test body starts. ListLog turns
 * listener calls into short strings, which lets a test compare calls and their order as a plain
 * string array. Many tests walk a table of cases or steps. In the key and mute tests the steps
 * share one list and build on each other, so their order matters.
 */
#include "LibraryBrowserTestSupport.h"
#include "SoundLibraryFixtures.h"

#include <MessagePump.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/LibraryBrowser/FileListView.h>
#include <vesk_core/utils/ErrorLogWriter.h>

#include <gtest/gtest.h>

namespace library_browser::test
{
namespace
{
    /** Every listener call, in order. */
    struct ListLog : FileListView::Listener
    {
        // Only the folder's last name is kept, so expected strings such as "loaded Browser Mix"
        // don't depend on where the libraries lie on disk.
        void libraryLoaded (juce::String folder) override { calls.add ("loaded " + juce::File (folder).getFileName()); }
        void listChanged() override { calls.add ("changed"); }
        // The flag is spelt out, giving for example "selected 2 quiet " followed by the path, so a
        // selection with the wrong preview setting fails the comparison.
        void fileSelected (juce::String path, int index, bool preview) override { calls.add ("selected " + juce::String (index) + (preview ? " preview " : " quiet ") + path); }
        void selectedRowBounds (int top, int bottom) override { calls.add ("bounds " + juce::String (top) + "-" + juce::String (bottom)); }
        void playStatesChanged (FileListView*, juce::String text) override { calls.add ("states " + text); }
        void stopPreviewRequested() override { calls.add ("stop"); }

        // Grows until a test clears it. Tests clear it just before the action under test, so that
        // the expected array needs to name only that action's calls.
        juce::StringArray calls;
    };

    // Names come back in list order. With shownOnly, rows are filtered by their own visible flag,
    // which doesn't depend on a parent or window, so it works for a list that is not on screen.
    juce::StringArray rowNames (const FileListView& list, bool shownOnly = false)
    {
        juce::StringArray names;
        for (int i = 0; i < list.getNumRows(); ++i)
            if (!shownOnly || list.getRow (i)->isVisible())
                names.add (list.getRow (i)->getDisplayName());
        return names;
    }

    // Builds a single, undragged click at (5, 5) with the given component as both event component
    // and originator. Tests pass it straight to the list's mouseDown, so the list sees a press
    // that came from one of its children.
    juce::MouseEvent pressOn (juce::Component& component)
    {
        const auto now = juce::Time::getCurrentTime();
        return {juce::Desktop::getInstance().getMainMouseSource(), {5.0f, 5.0f}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, {5.0f, 5.0f}, now, 1, false};
    }

    /** A list with the rate set and the library loaded, listened to by log. */
    struct LoadedList
    {
        // The order matters: the listener must be there before the load to hear it, and the rate
        // must be set first because it decides which database is read. The final resized() gives
        // the rows their bounds. The result is stored because a fatal gtest assertion can't be
        // used in a constructor; tests assert on it instead.
        explicit LoadedList (const juce::File& libraryFolder, const juce::File& media = getSoundLibrary().mediaFolder)
        {
            list.addListener (&log);
            list.setSampleRate ("44100");
            loaded = list.loadLibrary (media.getFullPathName(), libraryFolder.getFullPathName());
            list.resized();
        }

        FileListView list;
        ListLog log;
        bool loaded = false;
    };
} // namespace

TEST (FileListViewTest, ListsTheLibrarysSoundsForTheRateInLowerCaseNameOrder)
{
    const auto& library = getSoundLibrary();
    ASSERT_TRUE (library.database.existsAsFile());
    // Taken before the load, so that the comparison at the end covers both reading and layout.
    const auto before = checksum (library.database);

    LoadedList loaded (library.libraryFolder);
    auto& list = loaded.list;
    ASSERT_TRUE (loaded.loaded);
    EXPECT_EQ (rowNames (list), library.soundNames);
    // The exact array also shows that the layout after the load adds no listener call.
    EXPECT_EQ (loaded.log.calls, juce::StringArray ({"loaded Browser Mix", "changed"}));

    for (int i = 0; i < list.getNumRows(); ++i)
    {
        const auto* row = list.getRow (i);
        EXPECT_EQ (row->getFullPath(), library.mediaFolder.getChildFile (library.soundNames[i]).getFullPathName());
        EXPECT_EQ (row->getName(), row->getFullPath());
        // Rows are stacked without gaps: row 2 starts at y 70 and ends at 105, which is the list
        // height expected below. The mute button's bounds are relative to its row, so they are the
        // same for each index.
        EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (0, 35 * i, 338, 35));
        EXPECT_EQ (list.getRow (i)->getMuteButton().getBounds(), juce::Rectangle<int> (320, 5, 15, 15));
    }

    EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (0, 0, 338, 3 * 35));
    EXPECT_EQ (list.getPlayStatesText(), "1,1,1");
    EXPECT_EQ (checksum (library.database), before) << "listing never writes the database";
}

TEST (FileListViewTest, WithoutRateFolderOrMatchingDatabaseTheListStaysAsItWas)
{
    const auto& library = getSoundLibrary();
    LoadedList loaded (library.libraryFolder);
    auto& list = loaded.list;
    ASSERT_EQ (list.getNumRows(), 3);
    const auto wrongCase = makeOddLibrary ("Wrong Case", soundRows ({"a.wav"}));
    const auto database = sonaplex::audio::test::databaseOf (wrongCase);
    // Only the name changes; the content stays a readable database. A refusal in the last case
    // therefore comes from the spelling of the name.
    ASSERT_TRUE (database.moveFileTo (database.getSiblingFile ("clustered_44100_256.db")));

    // The first case uses the renamed database because an empty rate alone is no reason to fail:
    // with a properly named database the list loads without a rate, as the next test shows.
    const struct
    {
        const char* what;
        juce::String rate;
        juce::String folder;
    } cases[] = {
        {"no rate, and no database named for one", "", wrongCase.getFullPathName()},
        {"no database for 48000", "48000", library.libraryFolder.getFullPathName()},
        {"missing folder", "44100", getLibrariesFolder().getChildFile ("Nowhere").getFullPathName()},
        {"empty folder text", "44100", ""},
        {"relative folder", "44100", "Browser Mix"},
        {"rate that is a path", "../44100", library.libraryFolder.getFullPathName()},
        {"Clustered_ spelt in lower case", "44100", wrongCase.getFullPathName()},
    };

    // SQLite can create a missing file when opening it, so a load that tried a wrong name could
    // leave an empty database behind. Counting files and folders recursively before and after
    // catches that.
    const auto filesBefore = getLibrariesFolder().findChildFiles (juce::File::findFilesAndDirectories, true).size();

    // The cases share one list, so the three original rows must survive all the failures in turn.
    // Each case sets its own rate because the previous one remains in force.
    for (const auto& c : cases)
    {
        loaded.log.calls.clear();
        list.setSampleRate (c.rate);
        EXPECT_FALSE (list.loadLibrary (library.mediaFolder.getFullPathName(), c.folder)) << c.what;
        EXPECT_EQ (rowNames (list), library.soundNames) << c.what;
        EXPECT_TRUE (loaded.log.calls.isEmpty()) << c.what;
    }

    EXPECT_EQ (getLibrariesFolder().findChildFiles (juce::File::findFilesAndDirectories, true).size(), filesBefore) << "no file was created";
}

TEST (FileListViewTest, BeforeTheHostGivesARateTheListIsReadAtARateTheLibraryHas)
{
    const auto& library = getSoundLibrary();
    // LoadedList would set 44100, so this test builds a bare list.
    FileListView list;

    // No device, no host: no rate is known, and the library's sounds are listed all the same.
    list.setSampleRate ({});
    EXPECT_TRUE (list.loadLibrary (library.mediaFolder.getFullPathName(), library.libraryFolder.getFullPathName()));
    EXPECT_EQ (rowNames (list), library.soundNames);
}

TEST (FileListViewTest, OddDatabasesListEveryNamedSoundAndHideOrUnresolveTheRest)
{
    // Only a path is formed; the test itself puts no sounds there. Names are expected to be listed
    // and resolved from the database alone.
    const auto media = getLibrariesFolder().getSiblingFile ("odd media");

    // A row can be listed, shown and resolved independently. "c.mp3" is listed and has a path but
    // is hidden. "../up.wav" is shown but has an empty path, and so is "sub/in.wav", although it
    // would lie below the media folder. ".." is both hidden and unresolved. The silence entry
    // produces no row at all.
    const struct
    {
        const char* what;
        juce::String rows;
        juce::StringArray listed;
        juce::StringArray shown;
        juce::StringArray unresolved;
    } cases[] = {
        {"formats and cases", soundRows ({"b.aiff", "a.flac", "c.mp3", "Loud.WAV", "d.ogg"}), {"a.flac", "b.aiff", "c.mp3", "d.ogg", "Loud.WAV"}, {"a.flac", "b.aiff", "d.ogg", "Loud.WAV"}, {}},
        {"names leaving the folder", soundRows ({"../up.wav", "sub/in.wav", "ok.wav", "..", "back\\slash.wav"}), {"..", "../up.wav", "back\\slash.wav", "ok.wav", "sub/in.wav"}, {"../up.wav", "back\\slash.wav", "ok.wav", "sub/in.wav"}, {"..", "../up.wav", "back\\slash.wav", "sub/in.wav"}},
        {"duplicates", soundRows ({"same.wav", "same.wav"}), {"same.wav", "same.wav"}, {"same.wav", "same.wav"}, {}},
        {"only the silence entry", "INSERT INTO hashcodeTOfilename VALUES (1111111, 1, 'silence.wav', ''); INSERT INTO AllTablesSC (ID, name) VALUES (1, 1111111);", {}, {}, {}},
        {"no sounds", "", {}, {}, {}},
    };

    for (const auto& c : cases)
    {
        const auto folder = makeOddLibrary ("Odd", c.rows);
        LoadedList loaded (folder, media);
        ASSERT_TRUE (loaded.loaded) << c.what;
        EXPECT_EQ (rowNames (loaded.list), c.listed) << c.what;
        EXPECT_EQ (rowNames (loaded.list, true), c.shown) << c.what;
        EXPECT_EQ (loaded.list.getNumShownRows(), c.shown.size()) << c.what;

        juce::StringArray unresolved;
        for (int i = 0; i < loaded.list.getNumRows(); ++i)
        {
            if (loaded.list.getRow (i)->getFullPath().isEmpty())
                unresolved.add (loaded.list.getRow (i)->getDisplayName());
            else
            {
                // A path that is not empty must lie inside the media folder, so a name can't lead
                // to a file elsewhere.
                EXPECT_TRUE (juce::File (loaded.list.getRow (i)->getFullPath()).isAChildOf (media)) << c.what;
            }
        }
        EXPECT_EQ (unresolved, c.unresolved) << c.what;
        // The play states cover hidden and unresolved rows too: the first case lists five sounds
        // but shows four, and still expects "1,1,1,1,1". Without rows the text is empty.
        juce::StringArray playing;
        for (int i = 0; i < c.listed.size(); ++i)
            playing.add ("1");
        EXPECT_EQ (loaded.list.getPlayStatesText(), playing.joinIntoString (",")) << c.what;
    }
}

// The voice that reads the library tells what is wrong with its database: the list only empties.
TEST (FileListViewTest, AnUnreadableDatabaseEmptiesTheListAndLogsNothingOfItsOwn)
{
    const auto logFile = vesk::ErrorLogWriter::getLogFile();
    // The log can be emptied below only if its folder exists.
    logFile.getParentDirectory().createDirectory();
    // The log's writer thread has what was reported before, so that none of it lands here.
    ASSERT_TRUE (vesk::ErrorLogWriter::waitUntilWritten (sonaplex::test::waitLimitMs));
    logFile.replaceWithText ("");
    vesk::ErrorLogWriter::resetWindow();

    // The first spoiler leaves a valid SQLite file that lacks the expected tables; the second
    // leaves a file that SQLite can't read as a database. Both must end the same way for the list.
    const struct
    {
        const char* what;
        std::function<void (const juce::File&)> spoil;
    } cases[] = {
        {"no tables", [] (const juce::File& db)
         { sonaplex::audio::test::runSqlite (db, "DROP TABLE hashcodeTOfilename; DROP TABLE AllTablesSC; CREATE TABLE other (x INT);"); }},
        {"not SQLite", [] (const juce::File& db)
         { db.replaceWithText ("this is no database"); }},
    };

    for (const auto& c : cases)
    {
        // Starting with three rows makes the later count of zero mean that the list was emptied,
        // not that it had been empty from the start.
        LoadedList loaded (getSoundLibrary().libraryFolder);
        ASSERT_EQ (loaded.list.getNumRows(), 3);

        const auto folder = makeOddLibrary (juce::String ("Spoilt ") + c.what, soundRows ({"a.wav"}));
        const auto database = sonaplex::audio::test::databaseOf (folder);
        c.spoil (database);
        // Taken after the spoiling, so it shows that the loads leave even a broken file as they
        // found it.
        const auto spoilt = checksum (database);

        // The second attempt starts from an already empty list and must still succeed and send
        // both calls.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            loaded.log.calls.clear();
            // A database that exists but can't be read counts as loaded, unlike a missing one,
            // which returns false and keeps the old rows. The media folder has no influence here,
            // as no row is made.
            EXPECT_TRUE (loaded.list.loadLibrary ("/tmp", folder.getFullPathName())) << c.what;
            EXPECT_EQ (loaded.list.getNumRows(), 0) << c.what;
            EXPECT_EQ (loaded.log.calls, juce::StringArray ("loaded " + folder.getFileName(), "changed")) << c.what;
        }

        EXPECT_EQ (checksum (database), spoilt) << c.what;
        // Entries are written by another thread. Reading the file without this wait could miss a
        // line that was still on its way and let the test pass wrongly.
        ASSERT_TRUE (vesk::ErrorLogWriter::waitUntilWritten (sonaplex::test::waitLimitMs));
        const auto log = logFile.loadFileAsString();
        int mentions = 0;
        // Only lines naming this database count, so unrelated entries don't fail the test. Each
        // case has its own folder, so lines about the first can't count for the second.
        for (const auto& line : juce::StringArray::fromLines (log))
            mentions += line.contains (database.getFullPathName()) ? 1 : 0;
        EXPECT_EQ (mentions, 0) << c.what << "\n"
                                << log;
    }
}

TEST (FileListViewTest, SelectionStepsWithArrowsOverHiddenRowsAndEveryKeyIsConsumed)
{
    // The .mp3 row is hidden and sits between two shown ones, so the arrows have to pass over it.
    const auto folder = makeOddLibrary ("Keys", soundRows ({"a.wav", "b.mp3", "c.wav"}));
    const auto media = getLibrariesFolder().getSiblingFile ("keys media");
    LoadedList loaded (folder, media);
    auto& list = loaded.list;
    auto& calls = loaded.log.calls;
    const auto pathOf = [&media] (const char* name)
    { return media.getChildFile (name).getFullPathName(); };
    // Calls the handler directly, so neither a window nor keyboard focus is needed.
    const auto key = [&list] (int code, juce::ModifierKeys mods = {})
    { return list.keyPressed (juce::KeyPress (code, mods, 0), &list); };

    // Each step starts from the selection the previous one left. The hidden row can be selected
    // and reports bounds 0-0; since it takes no height, c.wav is at 35-70 and not 70-105. Bounds
    // are reported before the selection. Right repeats the selection call without bounds, and Left
    // asks to stop but keeps the selection.
    const struct
    {
        const char* what;
        std::function<bool()> act;
        juce::StringArray expected;
        int selected;
    } steps[] = {
        {"Right with nothing selected", [&]
         { return key (juce::KeyPress::rightKey); },
         {},
         -1},
        {"Up with nothing selected", [&]
         { return key (juce::KeyPress::upKey); },
         {},
         -1},
        {"Down selects the first row", [&]
         { return key (juce::KeyPress::downKey); },
         {"bounds 0-35", "selected 0 preview " + pathOf ("a.wav")},
         0},
        {"Down steps onto the hidden .mp3 row", [&]
         { return key (juce::KeyPress::downKey); },
         {"bounds 0-0", "selected 1 preview " + pathOf ("b.mp3")},
         1},
        {"Down to the last row", [&]
         { return key (juce::KeyPress::downKey); },
         {"bounds 35-70", "selected 2 preview " + pathOf ("c.wav")},
         2},
        {"Down on the last row", [&]
         { return key (juce::KeyPress::downKey); },
         {},
         2},
        {"Right tells the selection again", [&]
         { return key (juce::KeyPress::rightKey); },
         {"selected 2 preview " + pathOf ("c.wav")},
         2},
        {"Left asks to stop", [&]
         { return key (juce::KeyPress::leftKey); },
         {"stop"},
         2},
        {"Shift+Up does nothing", [&]
         { return key (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier); },
         {},
         2},
        {"a letter is swallowed", [&]
         { return key ('x'); },
         {},
         2},
        {"Up", [&]
         { return key (juce::KeyPress::upKey); },
         {"bounds 0-0", "selected 1 preview " + pathOf ("b.mp3")},
         1},
    };

    for (const auto& s : steps)
    {
        calls.clear();
        // True means the key is consumed and JUCE doesn't offer it to parent components. This
        // holds for keys that change nothing as well, such as the letter.
        EXPECT_TRUE (s.act()) << s.what;
        EXPECT_EQ (calls, s.expected) << s.what;
        EXPECT_EQ (list.getSelectedIndex(), s.selected) << s.what;
    }

    calls.clear();
    // With three rows the valid indices are 0 to 2, so these two calls probe just past either end.
    list.select (3, true);
    list.select (-1, true);
    EXPECT_TRUE (calls.isEmpty()) << "indices outside the list select nothing";
}

TEST (FileListViewTest, SearchLooksAtFileNamesIgnoringCaseAndTheHeightFollowsAtTheNextLayout)
{
    // The folder name contains "slam" on purpose: a search that looked at full paths would match
    // all three sounds for "slam" and for "folder", instead of one and none.
    const auto media = getLibrariesFolder().getSiblingFile ("slam folder");
    const auto folder = makeOddLibrary ("Doors", soundRows ({"Door_SLAM.wav", "creak.wav", "knock.wav"}));
    LoadedList loaded (folder, media);
    auto& list = loaded.list;
    // Declared after the list, so it is destroyed first and doesn't outlive the listener it points
    // to.
    SearchBar band;
    band.addListener (&list);

    const struct
    {
        const char* text;
        juce::StringArray shown;
    } cases[] = {{"slam", {"Door_SLAM.wav"}}, {"O", {"Door_SLAM.wav", "knock.wav"}}, {"folder", {}}, {"", {"creak.wav", "Door_SLAM.wav", "knock.wav"}}};

    for (const auto& c : cases)
    {
        const auto heightBefore = list.getHeight();
        loaded.log.calls.clear();
        // Passing false sends no change notification, so the handler is called by hand on the next
        // line. The search then runs at once and exactly one "changed" is expected.
        band.getSearchField().setText (c.text, false);
        band.textEditorTextChanged (band.getSearchField());
        EXPECT_EQ (rowNames (list, true), c.shown) << c.text;
        EXPECT_EQ (loaded.log.calls, juce::StringArray ("changed")) << c.text;
        // Searching changes visibility, but the size waits for resized(). In the first case the
        // height stays 105 after the search and becomes 35 after the layout, for one shown row.
        EXPECT_EQ (list.getHeight(), heightBefore) << "the height of the previous layout";
        list.resized();
        EXPECT_EQ (list.getHeight(), c.shown.size() * 35) << c.text;
        EXPECT_EQ (list.getPosition(), juce::Point<int>()) << c.text;

        for (int i = 0; i < list.getNumRows(); ++i)
        {
            if (!list.getRow (i)->isVisible())
            {
                // The layout gives hidden rows an empty rectangle, so no bounds remain from when
                // they were shown.
                EXPECT_EQ (list.getRow (i)->getBounds(), juce::Rectangle<int>()) << c.text;
            }
        }
    }

    // The search text outlives a load.
    band.getSearchField().setText ("knock", false);
    band.textEditorTextChanged (band.getSearchField());
    // The load makes new rows, and the filter must be applied to them during the load itself:
    // neither the search handler nor resized() runs again before the check.
    ASSERT_TRUE (list.loadLibrary (media.getFullPathName(), folder.getFullPathName()));
    EXPECT_EQ (rowNames (list, true), juce::StringArray ("knock.wav"));
    EXPECT_EQ (list.getSelectedIndex(), -1) << "new rows start unselected";
}

TEST (FileListViewTest, PlayStatesFollowMutesAndStoredTexts)
{
    const auto folder = makeOddLibrary ("Mutes", soundRows ({"a.wav", "b.wav", "c.wav"}));
    LoadedList loaded (folder, getLibrariesFolder().getSiblingFile ("mute media"));
    auto& list = loaded.list;
    auto& calls = loaded.log.calls;
    // The toggle is on when a sound is muted, while the play state text uses 1 for audible and 0
    // for muted. "-M-" therefore normally goes with "1,0,1".
    const auto toggles = [&list]
    {
        juce::String t;
        for (int i = 0; i < list.getNumRows(); ++i)
            t << (list.getRow (i)->getMuteButton().getToggleState() ? "M" : "-");
        return t;
    };

    // A click on a mute icon toggles the sound and reports, but selects nothing.
    calls.clear();
    // triggerClick() only posts a message, so the toggle and its report happen while messages are
    // pumped. The press handed to the list afterwards must add nothing and select no row.
    list.getRow (1)->getMuteButton().triggerClick();
    sonaplex::test::pumpMessages (30);
    list.mouseDown (pressOn (list.getRow (1)->getMuteButton()));
    EXPECT_EQ (calls, juce::StringArray ("states 1,0,1"));
    EXPECT_EQ (list.getSelectedIndex(), -1);

    // A press on the row itself selects it with preview.
    calls.clear();
    // A real press would put the row's button into the down state before the list hears of it.
    // Calling mouseDown by hand skips that, so the state is set here and put back afterwards.
    list.getRow (2)->setState (juce::Button::buttonDown);
    list.mouseDown (pressOn (*list.getRow (2)));
    list.getRow (2)->setState (juce::Button::buttonNormal);
    EXPECT_EQ (list.getSelectedIndex(), 2);
    // Looks for one entry instead of comparing the whole log, because selecting a row also reports
    // its bounds.
    EXPECT_TRUE (calls.contains ("selected 2 preview " + list.getRow (2)->getFullPath())) << calls.joinIntoString ("|");

    // Steps build on each other, and toggles and states are checked apart because they can differ:
    // placeholder or empty text clears the icons but keeps "1,0,0". A row without a token is
    // muted, so "1,0" gives "1,0,0" on three rows. Surplus tokens are ignored, so five tokens with
    // a garbled second one give "1,0,1". Stored texts are applied without a report; muting or
    // unmuting all sends one.
    const struct
    {
        const char* what;
        std::function<void()> act;
        const char* toggles;
        const char* states;
        juce::StringArray reported;
        bool allMuted;
    } steps[] = {
        {"stored 1,0 on three rows", [&]
         { list.setPlayStates ("1,0"); },
         "-MM",
         "1,0,0",
         {},
         false},
        {"placeholder shows all unmuted, keeps the states", [&]
         { list.setPlayStates ("no file loaded"); },
         "---",
         "1,0,0",
         {},
         false},
        {"empty text likewise", [&]
         { list.setPlayStates (""); },
         "---",
         "1,0,0",
         {},
         false},
        {"garbage tokens mute, multi-byte ones too", [&]
         { list.setPlayStates (juce::String::fromUTF8 ("1,y\xc3\xa9s,1,1,1")); },
         "-M-",
         "1,0,1",
         {},
         false},
        {"mute all", [&]
         { list.muteAll(); },
         "MMM",
         "0,0,0",
         {"states 0,0,0"},
         true},
        {"unmute all", [&]
         { list.unmuteAll(); },
         "---",
         "1,1,1",
         {"states 1,1,1"},
         false},
    };

    for (const auto& s : steps)
    {
        calls.clear();
        s.act();
        EXPECT_EQ (toggles(), s.toggles) << s.what;
        EXPECT_EQ (list.getPlayStatesText(), s.states) << s.what;
        EXPECT_EQ (calls, s.reported) << s.what;
        EXPECT_EQ (list.areAllMuted(), s.allMuted) << s.what;
    }

    // The first audible sound is selected quietly; with all muted, the first.
    calls.clear();
    list.setPlayStates ("0,0,1");
    list.selectFirstAudible();
    EXPECT_EQ (list.getSelectedIndex(), 2);
    EXPECT_TRUE (calls.contains ("selected 2 quiet " + list.getRow (2)->getFullPath()));
    list.setPlayStates ("0,0,0");
    list.selectFirstAudible();
    EXPECT_EQ (list.getSelectedIndex(), 0);
    EXPECT_TRUE (list.getWantsKeyboardFocus());

    // With no rows, "all muted" is true because no row contradicts it, and there is nothing to
    // select, so the index stays -1.
    FileListView empty;
    EXPECT_TRUE (empty.areAllMuted());
    EXPECT_EQ (empty.getPlayStatesText(), "");
    empty.selectFirstAudible();
    EXPECT_EQ (empty.getSelectedIndex(), -1);
}

TEST (FileListViewTest, RowsPaintTheirStripSelectionAndMuteIcon)
{
    const auto folder = makeOddLibrary ("Paint", soundRows ({"a.wav", "b.wav"}));
    LoadedList loaded (folder, getLibrariesFolder().getSiblingFile ("paint media"));
    auto& list = loaded.list;
    // Row 1 is selected but audible and row 0 is muted but unselected, so each state can be
    // checked on one row with the other as contrast.
    list.select (1, false);
    list.getRow (0)->getMuteButton().setToggleState (true, juce::dontSendNotification);

    const auto image = vesk::test::paintToImage (list);
    // x 250 is left of the mute icon, which starts at 320, and y 37 is two pixels into the second
    // row.
    EXPECT_EQ (image.getPixelAt (250, 35 + 2), juce::Colour (0xff6c859d)) << "the selected strip";
    EXPECT_NE (image.getPixelAt (250, 2), juce::Colour (0xff6c859d)) << "the other strip";
    EXPECT_EQ (image.getPixelAt (250, 2).getAlpha(), 255) << "the row picture fills the strip";
    // y 30 is inside the 35-pixel row but past the strip, in the 8 pixels that stay transparent as
    // a gap between rows.
    EXPECT_EQ (image.getPixelAt (250, 30).getAlpha(), 0) << "below the 27-pixel strip the row is transparent";

    // The icons differ: the muted one carries its red slash.
    const auto muted = image.getClippedImage ({320, 5, 15, 15});
    // The second row's icon is at 35 + 5 = 40, the same place within its row as the first one's at
    // 5.
    const auto playing = image.getClippedImage ({320, 40, 15, 15});
    int reddish = 0;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x)
        {
            const auto c = muted.getPixelAt (x, y);
            // A pixel counts as red when its red value exceeds green by more than 60. Grey and
            // fully transparent pixels have equal values and don't count. The muted icon needs at
            // least six such pixels of its 225, and the playing one may have none.
            reddish += (c.getRed() > c.getGreen() + 60) ? 1 : 0;
            EXPECT_FALSE (playing.getPixelAt (x, y).getRed() > playing.getPixelAt (x, y).getGreen() + 60);
        }
    EXPECT_GT (reddish, 5);
}
} // namespace library_browser::test
