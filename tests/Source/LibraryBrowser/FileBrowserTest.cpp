#include "LibraryBrowserTestSupport.h"
#include "SoundLibraryFixtures.h"

#include <AudioTestLibraries.h>
#include <MessagePump.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/LibraryBrowser/FileBrowser.h>
#include <Source/LibraryBrowser/FileBrowserBottomBar.h>
#include <Source/LibraryBrowser/LibrarySamplesFolder.h>
#include <TestEnvironment.h>
#include <vesk_core/utils/ErrorLogWriter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace library_browser::test
{
namespace
{
    struct TextLog : FileBrowser::Listener
    {
        void sampleRangesChanged (FileBrowser*, juce::String text) override { calls.add ("ranges " + text); }
        void samplePlayStatesChanged (FileBrowser*, juce::String text) override { calls.add ("states " + text); }
        juce::StringArray calls;
    };

    /** A file browser on a real processor's router, its preview messages and reports logged. */
    struct BrowserUnderTest
    {
        BrowserUnderTest()
            : messages (rig.router())
            , browser (rig.config())
        {
            for (const auto& [id, label] : {std::pair<int, const char*>{8016, "play"}, {8017, "stop"}, {8018, "start"}, {8019, "end"}, {8020, "volume"}})
                messages.watch (id, label);
            browser.addListener (&reports);
            browser.setSize (360, 486);
            browser.getSoundList().setSampleRate ("44100");
        }

        /** Drains the construction's asynchronous 8020 and forgets everything logged so far. */
        void settle()
        {
            sonaplex::test::pumpMessages (30);
            messages.entries.clear();
            reports.calls.clear();
        }

        void click (juce::Button& button)
        {
            button.triggerClick();
            sonaplex::test::pumpMessages (20);
        }

        /** A stored float as the message carries it (widened to double). */
        static juce::String widened (float value) { return juce::var ((double) value).toString(); }

        juce::String pathOf (int row) { return browser.getSoundList().getRow (row)->getFullPath(); }

        BrowserRig rig;
        MessageLog messages;
        TextLog reports;
        FileBrowser browser;
    };
} // namespace

TEST (FileBrowserTest, ConstructionPostsTheVolumeOnceAndLaysOutTheParts)
{
    BrowserUnderTest t;
    EXPECT_TRUE (t.messages.entries.isEmpty()) << "the volume goes out after construction";
    sonaplex::test::pumpMessages (50);
    EXPECT_EQ (t.messages.entries, juce::StringArray ("volume=1.0"));

    auto& b = t.browser;
    EXPECT_TRUE (b.getPreviewToggle().getToggleState());
    EXPECT_EQ (b.getListViewport().getBounds(), juce::Rectangle<int> (5, 149, 354, 253));
    EXPECT_EQ (b.getBottomBar().getBounds(), juce::Rectangle<int> (0, 402, 360, 84));
    EXPECT_EQ (b.getStopButton().getBounds(), juce::Rectangle<int> (16, 116, 12, 12));
    EXPECT_EQ (b.getPreviewToggle().getBounds(), juce::Rectangle<int> (35, 113, 10, 18));
    EXPECT_EQ (b.getVolumeSlider().getBounds(), juce::Rectangle<int> (49, 121, 234, 4));
    EXPECT_EQ (b.getMuteAllButton().getBounds(), juce::Rectangle<int> (287, 114, 56, 16));
    EXPECT_EQ (b.getBottomBar().getSearchButton().getBounds(), juce::Rectangle<int> (278, 12, 68, 23));
    EXPECT_FALSE (b.getSearchBar().isVisible());
    EXPECT_EQ (b.getListViewport().getScrollBarThickness(), 11);
    EXPECT_EQ (b.getMuteAllButton().getButtonText(), "Un/mute all");
    EXPECT_EQ (b.getStopButton().getButtonText(), "Stop preview");
}

TEST (FileBrowserTest, SelectionKeysButtonsAndVolumePostTheirPreviewMessages)
{
    BrowserUnderTest t;
    const auto& library = getSoundLibrary();
    ASSERT_TRUE (t.browser.loadLibrary (library.mediaFolder.getFullPathName(), library.libraryFolder.getFullPathName()));
    EXPECT_EQ (t.browser.getNumberOfSounds(), 3);
    EXPECT_EQ (t.browser.getBottomBar().getFileCountText(), "3 files");
    // The count's word agrees with it.
    for (const auto& [count, text] : std::vector<std::pair<int, const char*>>{{0, "0 files"}, {1, "1 file"}, {2, "2 files"}})
    {
        FileBrowserBottomBar bar (0);
        bar.setNumberOfFiles (count);
        EXPECT_EQ (bar.getFileCountText(), text);
    }
    t.browser.setSampleRanges ("0.25-0.75,0.5-0.2,-0.2-1");
    t.settle();

    auto& list = t.browser.getSoundList();
    const auto key = [&list] (int code)
    { list.keyPressed (juce::KeyPress (code), &list); };

    const struct
    {
        const char* what;
        std::function<void()> act;
        juce::StringArray posted;
    } steps[] = {
        {"click on row 0 with the toggle on", [&]
         { list.select (0, true); },
         {"start=0.25", "end=0.75", "play=" + t.pathOf (0)}},
        {"a stored 0.5-0.2 reads as (0.5, 0.5)", [&]
         { list.select (1, true); },
         {"start=0.5", "end=0.5", "play=" + t.pathOf (1)}},
        {"a stored -0.2-1 reads as (0, 0.2)", [&]
         { key (juce::KeyPress::downKey); },
         {"start=0.0", "end=" + BrowserUnderTest::widened (0.2f), "play=" + t.pathOf (2)}},
        {"quiet selection (opening the browser)", [&]
         { list.select (0, false); },
         {"start=0.25", "end=0.75"}},
        {"Right plays the selection again", [&]
         { key (juce::KeyPress::rightKey); },
         {"start=0.25", "end=0.75", "play=" + t.pathOf (0)}},
        {"Left stops", [&]
         { key (juce::KeyPress::leftKey); },
         {"stop="}},
        {"the stop button", [&]
         { t.click (t.browser.getStopButton()); },
         {"stop="}},
        {"the toggle switched off stops", [&]
         { t.click (t.browser.getPreviewToggle()); },
         {"stop="}},
        {"with the toggle off a selection only sets the range", [&]
         { list.select (1, true); },
         {"start=0.5", "end=0.5"}},
        {"the toggle switched on posts nothing", [&]
         { t.click (t.browser.getPreviewToggle()); },
         {}},
        {"the volume", [&]
         { t.browser.getVolumeSlider().setValue (0.25, juce::sendNotificationSync); },
         {"volume=0.25"}},
    };

    for (const auto& s : steps)
    {
        t.messages.entries.clear();
        s.act();
        EXPECT_EQ (t.messages.entries, s.posted) << s.what;
    }

    EXPECT_TRUE (t.reports.calls.isEmpty()) << "selections report nothing";
    EXPECT_EQ (t.browser.getWaveformEditor().getFileName(), list.getRow (1)->getDisplayName()) << "shown with the toggle off too";
}

TEST (FileBrowserTest, RangeReleasesAreClampedStoredForTheSelectedSoundAndReported)
{
    BrowserUnderTest t;
    const auto& library = getSoundLibrary();
    ASSERT_TRUE (t.browser.loadLibrary (library.mediaFolder.getFullPathName(), library.libraryFolder.getFullPathName()));
    t.settle();

    const struct
    {
        const char* what;
        int select;
        float start, end;
        juce::StringArray posted;
        const char* ranges;
    } cases[] = {
        {"no sound selected yet", -1, 0.2f, 0.6f, {"start=" + BrowserUnderTest::widened (0.2f), "end=" + BrowserUnderTest::widened (0.6f)}, "0-1,0-1,0-1"},
        {"second sound", 1, 0.25f, 0.75f, {"start=0.25", "end=0.75"}, "0-1,0.25-0.75,0-1"},
        {"a drag past both ends", 2, -0.2f, 1.4f, {"start=0.0", "end=1.0"}, "0-1,0.25-0.75,0-1"},
        {"end before start", 0, 0.6f, 0.3f, {"start=" + BrowserUnderTest::widened (0.6f), "end=" + BrowserUnderTest::widened (0.6f)}, "0.6-0.6,0.25-0.75,0-1"},
        {"not a number", 0, std::nanf (""), 0.5f, {"start=0.0", "end=0.5"}, "0-0.5,0.25-0.75,0-1"},
        {"thirds", 2, 1.0f / 3.0f, 2.0f / 3.0f, {"start=" + BrowserUnderTest::widened (1.0f / 3.0f), "end=" + BrowserUnderTest::widened (2.0f / 3.0f)}, "0-0.5,0.25-0.75,0.333333-0.666667"},
    };

    for (const auto& c : cases)
    {
        if (c.select >= 0)
            t.browser.getSoundList().select (c.select, false);

        t.messages.entries.clear();
        t.reports.calls.clear();
        t.browser.applyRangeFromEditor (c.start, c.end);
        EXPECT_EQ (t.messages.entries, c.posted) << c.what;
        EXPECT_EQ (t.reports.calls, juce::StringArray (juce::String ("ranges ") + c.ranges)) << c.what;
    }

    // A release on the range editor's strip takes the same way.
    t.browser.getSoundList().select (1, false);
    EXPECT_EQ (t.browser.getWaveformEditor().getFileName(), "ambi_piano.wav") << "the selected sound is shown";
    t.messages.entries.clear();
    auto& editor = t.browser.getWaveformEditor();
    editor.selectionChanged (&editor.getAreaSelection(), 0.5f, 1.25f);
    EXPECT_EQ (t.messages.entries, juce::StringArray ("start=0.5", "end=1.0"));
    EXPECT_EQ (t.browser.getSampleRangesText(), "0-0.5,0.5-1,0.333333-0.666667");

    // A new load resets every range and leaves no sound selected: a drag then stores nothing.
    ASSERT_TRUE (t.browser.loadLibrary (library.mediaFolder.getFullPathName(), library.libraryFolder.getFullPathName()));
    EXPECT_EQ (t.browser.getSampleRangesText(), "0-1,0-1,0-1");
    t.reports.calls.clear();
    t.browser.applyRangeFromEditor (0.1f, 0.9f);
    EXPECT_EQ (t.reports.calls, juce::StringArray ("ranges 0-1,0-1,0-1"));
}

TEST (FileBrowserTest, TheRangeEditorShowsEachSoundItCanReadAndKeepsTheLastOneForTheRest)
{
    BrowserUnderTest t;
    const auto& library = getSoundLibrary();

    // Real sounds beside an empty file, text named like a sound, a file that is gone and a name
    // that leaves the sounds' folder.
    sonaplex::test::ScopedTempFolder media;
    for (const auto* name : {"ambi_piano.wav", "bd_haus.wav"})
        ASSERT_TRUE (library.mediaFolder.getChildFile (name).copyFileTo (media.get().getChildFile (name)));
    media.get().getChildFile ("empty.wav").create();
    media.get().getChildFile ("text.wav").replaceWithText ("this is no sound");
    const auto folder = makeOddLibrary ("Shown", soundRows ({"ambi_piano.wav", "bd_haus.wav", "empty.wav", "text.wav", "gone.wav", "../ambi_piano.wav"}));

    const auto logFile = vesk::ErrorLogWriter::getLogFile();
    logFile.getParentDirectory().createDirectory();
    // The log's writer thread has what was reported before, so that none of it lands here.
    ASSERT_TRUE (vesk::ErrorLogWriter::waitUntilWritten (sonaplex::test::waitLimitMs));
    logFile.replaceWithText ("");
    vesk::ErrorLogWriter::resetWindow();
    ASSERT_TRUE (t.browser.loadLibrary (media.get().getFullPathName(), folder.getFullPathName()));
    auto& list = t.browser.getSoundList();
    ASSERT_EQ (list.getNumRows(), 6);
    t.browser.setSampleRanges ("0-1,0.25-0.75,0.1-0.2,0-1,0-1,0.5-0.6");
    t.settle();

    const auto rowNamed = [&list] (const juce::String& name)
    {
        for (int i = 0; i < list.getNumRows(); ++i)
            if (list.getRow (i)->getDisplayName() == name)
                return i;
        return -1;
    };

    const auto lengthOf = [] (const juce::File& file)
    {
        double rate = 0.0;
        return sonaplex::audio::test::readAudio (file, rate).getNumSamples();
    };

    auto& editor = t.browser.getWaveformEditor();
    auto& strip = editor.getAreaSelection();
    const auto piano = media.get().getChildFile ("ambi_piano.wav");
    const auto haus = media.get().getChildFile ("bd_haus.wav");

    const struct
    {
        const char* row;
        bool previewed;
        const char* shownName;
        juce::File shownSound;
    } cases[] = {
        {"ambi_piano.wav", true, "ambi_piano.wav", piano},
        {"bd_haus.wav", true, "bd_haus.wav", haus},
        {"empty.wav", true, "empty.wav", haus},
        {"ambi_piano.wav", true, "ambi_piano.wav", piano},
        {"text.wav", true, "text.wav", piano},
        {"gone.wav", true, "gone.wav", piano},
        {"../ambi_piano.wav", false, "gone.wav", piano},
    };

    for (const auto& c : cases)
    {
        const auto row = rowNamed (c.row);
        ASSERT_GE (row, 0) << c.row;
        const auto range = t.browser.getSampleRanges()[(size_t) row];
        t.messages.entries.clear();
        list.select (row, true);

        juce::StringArray posted ("start=" + BrowserUnderTest::widened (range.start), "end=" + BrowserUnderTest::widened (range.end));
        if (c.previewed)
            posted.add ("play=" + t.pathOf (row));
        EXPECT_EQ (t.messages.entries, posted) << c.row;

        EXPECT_EQ (editor.getFileName(), c.shownName) << c.row;
        EXPECT_EQ (editor.getNumSamples(), lengthOf (c.shownSound)) << c.row << ": the samples shown";
        EXPECT_EQ (editor.getSampleRate(), 44100.0f) << c.row;

        // One second of the sound at least, never wider than the strip (bd_haus lasts under one).
        const auto oneSecond = (float) strip.getWidth() * 44100.0f / (float) editor.getNumSamples();
        EXPECT_FLOAT_EQ (strip.getMinimumWidth(), juce::jmin (oneSecond, (float) (strip.getWidth() - 2))) << c.row;

        if (c.previewed)
        {
            EXPECT_NEAR (strip.getSelectionStart(), range.start, 0.01f) << c.row << ": the stored range is shown";
            EXPECT_NEAR (strip.getSelectionEnd(), range.end, 0.01f) << c.row;
        }
    }
    EXPECT_EQ (lengthOf (haus) < 44100, true) << "the short sound lasts under a second";
    // A sound there that cannot be read is told; one that is gone is its library's missing
    // sound, told once with the others by the voices, not once more per view that shows it.
    ASSERT_TRUE (vesk::ErrorLogWriter::waitUntilWritten (sonaplex::test::waitLimitMs));
    const auto logged = logFile.loadFileAsString();
    EXPECT_TRUE (logged.contains ("The sound file text.wav was not read")) << logged;
    EXPECT_FALSE (logged.contains ("gone.wav")) << logged;

    // A drag on the strip over the piano: released, it is posted, stored and reported.
    const auto pianoRow = rowNamed ("ambi_piano.wav");
    list.select (pianoRow, false);
    t.messages.entries.clear();
    t.reports.calls.clear();
    const auto mouseAt = [&strip] (float x, float downX)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {x, 50.0f}, {}, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &strip, &strip, now, {downX, 50.0f}, now, 1, x != downX);
    };
    const auto drag = [&] (float from, float to)
    {
        strip.mouseDown (mouseAt (from, from));
        for (auto x = from + 10.0f; x < to; x += 10.0f)
            strip.mouseDrag (mouseAt (x, from));
        strip.mouseDrag (mouseAt (to, from));
        strip.mouseUp (mouseAt (to, from));
    };

    drag (80.0f, 250.0f);
    const auto start = strip.getStartFraction();
    const auto end = strip.getEndFraction();
    EXPECT_GT (start, 0.2f);
    EXPECT_LT (end, 0.75f);
    EXPECT_LT (start, end);
    EXPECT_EQ (t.messages.entries, juce::StringArray ("start=" + BrowserUnderTest::widened (start), "end=" + BrowserUnderTest::widened (end)));
    ASSERT_EQ (t.reports.calls.size(), 1);
    const auto stored = t.browser.getSampleRanges()[(size_t) pianoRow];
    EXPECT_EQ (stored.start, start);
    EXPECT_EQ (stored.end, end);
    EXPECT_EQ (t.reports.calls[0], "ranges " + t.browser.getSampleRangesText());
    EXPECT_TRUE (t.reports.calls[0].contains (library_browser::formatRangeNumber (start) + "-" + library_browser::formatRangeNumber (end))) << t.reports.calls[0];

    // A short drag still selects one second of the piano.
    drag (100.0f, 102.0f);
    const auto shortest = t.browser.getSampleRanges()[(size_t) pianoRow];
    EXPECT_GE ((shortest.end - shortest.start) * (float) lengthOf (piano), 44100.0f * 0.98f) << shortest.start << " " << shortest.end;

    // The other sounds' ranges are kept.
    EXPECT_EQ (t.browser.getSampleRanges()[(size_t) rowNamed ("bd_haus.wav")], (library_browser::SampleRange{0.1f, 0.2f}));
    EXPECT_EQ (t.browser.getSampleRanges()[(size_t) rowNamed ("text.wav")], (library_browser::SampleRange{0.5f, 0.6f}));
}

TEST (FileBrowserTest, ASoundIsShownFromWhereItsLibraryWasBuiltAndFromTheSamplesFolderOnlyOnceItIsGone)
{
    // A library built by the engine from sounds that stay where they are.
    sonaplex::test::ScopedTempFolder built, moved;
    const auto& source = getSoundLibrary().mediaFolder;
    for (const auto* name : {"ambi_piano.wav", "Loop_Amen.ogg"})
        ASSERT_TRUE (source.getChildFile (name).copyFileTo (built.get().getChildFile (name)));
    const auto root = getLibrariesFolder();
    const juce::String name ("Shown Where Built");
    ASSERT_TRUE (sonaplex::audio::test::buildLibrary (built.get(), name, root).existsAsFile());
    const auto libraryFolder = root.getChildFile (name);
    const auto samplesFile = libraryFolder.getChildFile ("NewSamplesPath.txt");
    const auto piano = built.get().getChildFile ("ambi_piano.wav");
    double rate = 0.0;
    const auto pianoLength = sonaplex::audio::test::readAudio (piano, rate).getNumSamples();
    ASSERT_GT (pianoLength, 44100);

    const auto logFile = vesk::ErrorLogWriter::getLogFile();
    logFile.getParentDirectory().createDirectory();

    const struct
    {
        const char* what;
        std::function<void()> arrange;
        juce::File shown; // where the piano is read from
    } cases[] = {
        // The library view then looks in the factory folder, where nothing is.
        {"the sounds where the library was built, no samples folder named", [&]
         { ASSERT_TRUE (samplesFile.replaceWithText ("")); },
         piano},
        {"the sounds where the library was built, another samples folder named", [&]
         { ASSERT_TRUE (samplesFile.replaceWithText (moved.get().getFullPathName())); },
         piano},
        {"the piano moved into the samples folder named", [&]
         {
             ASSERT_TRUE (piano.moveFileTo (moved.get().getChildFile ("ambi_piano.wav")));
             ASSERT_TRUE (samplesFile.replaceWithText (moved.get().getFullPathName()));
         },
         moved.get().getChildFile ("ambi_piano.wav")},
        // Put back where built, a damaged copy left in the samples folder: the one put back plays.
        {"the piano put back where built, a damaged copy in the samples folder named", [&]
         {
             const auto copy = moved.get().getChildFile ("ambi_piano.wav");
             ASSERT_TRUE (copy.copyFileTo (piano));
             juce::MemoryBlock bytes;
             ASSERT_TRUE (copy.loadFileAsData (bytes) && copy.replaceWithData (bytes.getData(), bytes.getSize() / 2));
         },
         piano},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.arrange();
        ASSERT_TRUE (vesk::ErrorLogWriter::waitUntilWritten (sonaplex::test::waitLimitMs));
        logFile.replaceWithText ("");
        vesk::ErrorLogWriter::resetWindow();

        // As the library view opens it: with the samples folder it finds for the library.
        BrowserUnderTest t;
        ASSERT_TRUE (t.browser.loadLibrary (getSamplesFolder (root, name).getFullPathName(), libraryFolder.getFullPathName()));
        t.settle();
        auto& list = t.browser.getSoundList();
        ASSERT_EQ (list.getNumRows(), 2);
        ASSERT_EQ (list.getRow (0)->getDisplayName(), "ambi_piano.wav");
        list.select (0, true);

        EXPECT_EQ (t.pathOf (0), c.shown.getFullPathName());
        EXPECT_TRUE (t.messages.entries.contains ("play=" + c.shown.getFullPathName())) << t.messages.entries.joinIntoString (" ");
        auto& editor = t.browser.getWaveformEditor();
        EXPECT_EQ (editor.getFileName(), "ambi_piano.wav");
        EXPECT_EQ (editor.getNumSamples(), pianoLength) << "the samples read";
        auto& viewer = editor.getViewer();
        EXPECT_TRUE (viewer.hasSound());
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return !viewer.isOverviewPending(); },
                                                sonaplex::test::waitLimitMs));
        EXPECT_NEAR (viewer.getThumbnail().getTotalLength(), (double) pianoLength / 44100.0, 0.01) << "the waveform drawn";
        ASSERT_TRUE (vesk::ErrorLogWriter::waitUntilWritten (sonaplex::test::waitLimitMs));
        EXPECT_FALSE (logFile.loadFileAsString().contains ("was not read")) << logFile.loadFileAsString();
    }
}

TEST (FileBrowserTest, MuteAllAlternatesAndUnmutesWhenEverySoundIsMutedByHand)
{
    BrowserUnderTest t;
    const auto& library = getSoundLibrary();
    ASSERT_TRUE (t.browser.loadLibrary (library.mediaFolder.getFullPathName(), library.libraryFolder.getFullPathName()));
    t.settle();
    auto& list = t.browser.getSoundList();

    const struct
    {
        const char* what;
        std::function<void()> before;
        const char* reported;
    } clicks[] = {
        {"first click mutes", [] {}, "states 0,0,0"},
        {"after the button muted all, unmutes", [] {}, "states 1,1,1"},
        {"one muted by hand: mutes the rest", [&]
         { list.getRow (0)->getMuteButton().setToggleState (true, juce::sendNotificationSync); },
         "states 0,0,0"},
        {"unmutes", [] {}, "states 1,1,1"},
        {"all muted by hand: unmutes", [&]
         { list.setPlayStates ("0,0,0"); },
         "states 1,1,1"},
    };

    for (const auto& c : clicks)
    {
        c.before();
        t.reports.calls.clear();
        t.click (t.browser.getMuteAllButton());
        ASSERT_FALSE (t.reports.calls.isEmpty()) << c.what;
        EXPECT_EQ (t.reports.calls.strings.getLast(), c.reported) << c.what;
    }

    // A mute icon's click reaches the listener unchanged.
    t.reports.calls.clear();
    list.getRow (2)->getMuteButton().setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (t.reports.calls, juce::StringArray ("states 1,1,0"));
}

TEST (FileBrowserTest, SearchBandOpensAboveTheBarAndClosingShowsEverySoundAgain)
{
    BrowserUnderTest t;
    const auto& library = getSoundLibrary();
    ASSERT_TRUE (t.browser.loadLibrary (library.mediaFolder.getFullPathName(), library.libraryFolder.getFullPathName()));
    t.settle();
    auto& bar = t.browser.getBottomBar();
    auto& band = t.browser.getSearchBar();

    t.click (bar.getSearchButton());
    EXPECT_EQ (bar.getSearchButton().getButtonText(), "CLOSE");
    EXPECT_TRUE (band.isVisible());
    EXPECT_TRUE (band.getSearchField().getWantsKeyboardFocus());
    EXPECT_EQ (t.browser.getListViewport().getHeight(), 253 - 52);
    sonaplex::test::pumpUntil ([&]
                               { return band.getBounds() == juce::Rectangle<int> (0, 350, 360, 52); },
                               sonaplex::test::waitLimitMs);
    EXPECT_EQ (band.getBounds(), juce::Rectangle<int> (0, 350, 360, 52)) << "slid up into the gap above the bar";
    EXPECT_EQ (bar.getY(), 402);

    band.getSearchField().setText ("piano", false);
    band.textEditorTextChanged (band.getSearchField());
    EXPECT_EQ (t.browser.getSoundList().getNumShownRows(), 1);
    EXPECT_EQ (t.browser.getSoundList().getHeight(), 35);

    t.click (bar.getSearchButton());
    EXPECT_EQ (bar.getSearchButton().getButtonText(), "SEARCH");
    EXPECT_TRUE (band.getSearchField().getText().isEmpty());
    EXPECT_FALSE (band.getSearchField().getWantsKeyboardFocus());
    EXPECT_TRUE (t.browser.getSoundList().getWantsKeyboardFocus());
    EXPECT_EQ (t.browser.getSoundList().getNumShownRows(), 3);
    EXPECT_EQ (t.browser.getListViewport().getHeight(), 253);
    sonaplex::test::pumpUntil ([&]
                               { return !band.isVisible(); },
                               sonaplex::test::waitLimitMs);
    EXPECT_FALSE (band.isVisible()) << "the band ends hidden";
}

namespace
{
    // Relative luminance as the web's contrast guidelines define it.
    double luminance (juce::Colour c)
    {
        const auto channel = [] (juce::uint8 value)
        {
            const auto v = value / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
        };

        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    }
} // namespace

TEST (FileBrowserTest, TheMuteAllLabelReadsAgainstItsButton)
{
    BrowserUnderTest t;
    auto& button = t.browser.getMuteAllButton();

    // The browser painted on the library view's dark ground, as the editor shows it.
    juce::Image image (juce::Image::ARGB, t.browser.getWidth(), t.browser.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff0f151a));
        t.browser.paintEntireComponent (g, false);
    }

    // Inside the button's rim: the ground is the most common shade, the label the one farthest
    // from it. Normal text wants a contrast of at least 4.5 to 1.
    std::vector<double> shades;
    const auto inside = button.getBounds().reduced (3, 2);

    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
            shades.push_back (luminance (image.getPixelAt (x, y)));

    ASSERT_FALSE (shades.empty());
    std::sort (shades.begin(), shades.end());
    const auto ground = shades[shades.size() / 2];
    const auto label = std::abs (shades.front() - ground) > std::abs (shades.back() - ground) ? shades.front() : shades.back();
    const auto contrast = (std::max (ground, label) + 0.05) / (std::min (ground, label) + 0.05);
    EXPECT_GE (contrast, 4.5) << "ground " << ground << ", label " << label;
    EXPECT_GT (label, ground) << "the light label on a dark button";
}

TEST (FileBrowserTest, SnapshotAt360By486WithTheSecondRowSelected)
{
    BrowserUnderTest t;
    const auto& library = getSoundLibrary();
    ASSERT_TRUE (t.browser.loadLibrary (library.mediaFolder.getFullPathName(), library.libraryFolder.getFullPathName()));
    t.browser.getSoundList().select (1, false);
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&t]
                                            { return !t.browser.getWaveformEditor().getViewer().isOverviewPending(); },
                                            60000))
        << "the waveform is drawn once read";

    const auto image = vesk::test::paintToImage (t.browser);
    EXPECT_EQ (image.getPixelAt (100, 144), juce::Colour (0xff808080)) << "the divider";

    for (int i = 0; i < 3; ++i)
    {
        const juce::Rectangle<int> strip (5, 149 + 35 * i, 338, 27);
        const auto inside = image.getPixelAt (strip.getX() + 250, strip.getY() + 2);
        if (i == 1)
            EXPECT_EQ (inside, juce::Colour (0xff6c859d)) << "the selected strip";
        else
            EXPECT_TRUE (isNear (inside, image.getPixelAt (strip.getX() + 100, strip.getY() + 2), 2) && inside != juce::Colour (0xff6c859d)) << i;
        EXPECT_EQ (image.getPixelAt (strip.getX() + 100, strip.getBottom() + 3).getAlpha(), 0) << "the gap below strip " << i;
    }

    for (const auto x : {0, 180, 359})
        EXPECT_EQ (image.getPixelAt (x, 402), juce::Colour (0xff404a57)) << "the bottom bar's top line";

    // The waveform of the selected sound is drawn above the controls.
    int bright = 0;
    for (int y = 0; y < 109; ++y)
        bright += image.getPixelAt (180, y).getBrightness() > 0.6f ? 1 : 0;
    EXPECT_GT (bright, 3) << "the waveform";
    EXPECT_EQ (t.browser.getWaveformEditor().getBounds(), juce::Rectangle<int> (5, 0, 349, 109));

    // The volume track: white up to the value (1.0), and the stop square.
    EXPECT_EQ (image.getPixelAt (49 + 200, 123), juce::Colour (0xffffffff));
    EXPECT_GT (image.getPixelAt (16 + 6, 116 + 6).getAlpha(), 0);
}
} // namespace library_browser::test
