/*
 * Drives the two version windows inside an editor by sending the messages that show them, then
 * reads their state, the painted pixels and the effects outside the process. A show message starts
 * a read of the release notes from a local HTTP server, and the frame appears when that read ends.
 * A button click then hides the frame, sends a message and deals with a marker file on disk, while
 * the installer's address goes to a recording opener instead of a browser. Reads, disk work and
 * launches finish later than the calls that start them, so tests pump the message loop until a
 * condition holds before they look. The marker is a real file at one fixed place, so it is deleted
 * before and after each test.
 */
#include "DialogsTestSupport.h"
#include "LaidOutNameCheck.h"

#include <Source/Constants/ServerSettings.h>
#include <Source/Default Windows/XciVersionUpdaterNotAvailable.h>
#include <Source/Default Windows/XciVersionUpdaterWindow.h>

#include <HeldDiskLooks.h>
#include <LocalHttpServer.h>
#include <RecordingOpener.h>
#include <TestEnvironment.h>
#include <TreeSnapshot.h>
#include <platform/Opener.h>

namespace
{
using namespace sonaplex::test::dialogs;
using sonaplex::test::LocalHttpServer;
using sonaplex::test::pumpMessages;
using sonaplex::test::pumpUntil;

// These are the paths as the server receives them. The part up to /storage comes from the
// configured address and the rest is added by the window. Replies are registered and requests
// looked up by the same text, so it must match exactly.
const juce::String notesPath ("/storage/Sonaplex+Pro/Version+Files/SNX_Version_Description.txt");
const juce::String numberPath ("/storage/Sonaplex+Pro/Version+Files/SNX_Version_Number.txt");
const juce::String hidePopup ("toggleOsc: HideVersionUpdaterPopup");

class VersionWindowsTest : public DialogsFixture
{
protected:
    // Runs once, before the first fixture exists, so that requests to the local server do not go
    // by way of a proxy set on the machine.
    static void SetUpTestSuite() { LocalHttpServer::bypassProxies(); }

    VersionWindowsTest()
    {
        // The members, the window included, already exist when this body runs. The server's
        // address is known only now, so the setting is written here and the window has to take it
        // up when it is asked to show.
        setUpdateServer (server.getBaseAddress() + "/storage");
        marker.getParentDirectory().deleteRecursively();
        // Far beyond any wait here: a held read is still waiting whenever a test looks.
        window.setTimeoutMs (10 * sonaplex::test::waitLimitMs);
    }

    void TearDown() override
    {
        // A page handed to the opener late would be recorded by the next test's opener, which
        // takes the same folder: the requests made, and the openers they started, end here.
        EXPECT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
        EXPECT_TRUE (pumpUntil ([]
                                { return sonaplex::platform::getNumUnfinishedLaunches() == 0; },
                                sonaplex::test::waitLimitMs));
    }

    ~VersionWindowsTest() override
    {
        // A test that stops at a failed assertion may leave replies held. They are let go before
        // the server is destroyed. TearDown has already waited for the disk work, so no late write
        // brings the marker back after the deletion below.
        server.holdReplies (false);
        marker.getParentDirectory().deleteRecursively();
    }

    // A void address removes the setting altogether, which is how a test gets a configuration
    // without an update server. Any other value is stored as it is.
    void setUpdateServer (const juce::var& address)
    {
        auto& config = processor.getStore().getGlobalConfig();

        if (address.isVoid())
            config.getNode().removeProperty (juce::Identifier (kUpdateServerSetting), nullptr);
        else
            config.setValue (juce::Identifier (kUpdateServerSetting), address);
    }

    /** Sends the show message and waits until the frame shows. */
    bool showAndWait (const juce::var& isNewer)
    {
        send ("notify/show_version_updater", isNewer);
        // This succeeds at once if the frame is still visible from an earlier show, without
        // waiting for the new read. Callers therefore hide the frame before they show it again.
        return pumpUntil ([this]
                          { return window.getFrame().isVisible(); },
                          sonaplex::test::waitLimitMs);
    }

    /** Waits until the frame's fade-in has ended. */
    static bool waitForFadeIn (juce::Component& frame)
    {
        // The frame counts as visible from the start of its fade, so visibility is not enough
        // before painting: the pixels would still be a blend with what lies behind.
        return pumpUntil ([&frame]
                          { return frame.getAlpha() >= 1.0f; },
                          sonaplex::test::waitLimitMs);
    }

    /** Clicks and waits until the frame hides and the marker has been dealt with. */
    void clickAndWait (juce::Button& button)
    {
        // triggerClick only posts the click, so nothing has happened until the loop is pumped. A
        // failed ASSERT below leaves this helper but not the test that called it.
        button.triggerClick();
        ASSERT_TRUE (pumpUntil ([this]
                                { return !window.getFrame().isVisible(); },
                                sonaplex::test::waitLimitMs));
        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    }

    /** Waits until the version number's read has ended and the marker has been written. */
    bool waitForTheNumber()
    {
        // The order of the two waits matters. The marker is written after the number's read has
        // ended, so waiting for the disk first could return before that write was even asked for.
        return pumpUntil ([this]
                          { return !window.isReading(); },
                          sonaplex::test::waitLimitMs)
               && sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs);
    }

    juce::StringArray requestedPaths() const
    {
        juce::StringArray paths;

        for (const auto& r : server.getRequests())
            paths.add (r.path);

        return paths;
    }

    LocalHttpServer server;
    sonaplex::test::RecordingOpener opener;
    // The path is the window's own, not one made for the test, so every test in this fixture works
    // on the same file and none may leave it behind.
    const juce::File marker = XciVersionUpdaterWindow::getMarkerFile();
    // The window belongs to the fixture's list of controls. Once a test clears that list this
    // reference is dead, and so are the helpers above that use it.
    XciVersionUpdaterWindow& window = makeControl<XciVersionUpdaterWindow> ("Version Window");
};

TEST_F (VersionWindowsTest, ShowsWhenTheNotesHaveBeenReadWhateverTheServerAnswers)
{
    juce::MemoryBlock tenMegabytes (10 * 1024 * 1024);
    tenMegabytes.fillWith ('n');
    const char binary[] = {'n', 'o', 0, 't', 'e'};

    // Anything but a good, short, plain text gives empty notes: a status other than 200, a body
    // that is too large, a zero byte in it or no connection at all. The window must show in each
    // case, since a failed read may not hide the news of a version.
    const struct
    {
        const char* what;
        int status;
        juce::MemoryBlock body;
        bool refused;
        const char* notes;
    } cases[] = {
        {"notes", 200, juce::MemoryBlock ("Faster loading.\nNew libraries.", 30), false, "Faster loading.\nNew libraries."},
        {"not found", 404, juce::MemoryBlock ("gone", 4), false, ""},
        {"an empty body", 200, {}, false, ""},
        {"ten megabytes", 200, tenMegabytes, false, ""},
        {"binary", 200, juce::MemoryBlock (binary, sizeof (binary)), false, ""},
        {"a server error", 500, juce::MemoryBlock ("oops", 4), false, ""},
        {"a refused connection", 200, {}, true, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        server.setReply (notesPath, c.status, c.body);

        // The port has no listener, so the connection itself fails and the reply registered above
        // is not used. The working address is put back at the end of each pass.
        if (c.refused)
            setUpdateServer ("http://127.0.0.1:" + juce::String (LocalHttpServer::findClosedPort()) + "/storage");

        // Cleared so that the check for no messages below speaks for this showing alone.
        messages.clear();
        ASSERT_TRUE (showAndWait (true));
        EXPECT_TRUE (window.isNewVersion());
        EXPECT_EQ (window.getReleaseNotes(), c.notes);
        EXPECT_EQ (window.getBodyText().getText(), c.notes);
        EXPECT_EQ (window.getFrame().getWindowTitle(), "New Version Available!");
        EXPECT_TRUE (window.getDownloadButton().isVisible() && window.getNotNowButton().isVisible());
        EXPECT_FALSE (window.getAcknowledgeButton().isVisible());
        EXPECT_FALSE (window.getFrame().getCloseButton().isVisible());
        EXPECT_TRUE (messages.isEmpty());

        // Without this the next pass would find the frame still visible, and its wait would end
        // before the new notes had been read.
        window.getFrame().setVisible (false);
        setUpdateServer (server.getBaseAddress() + "/storage");
    }

    EXPECT_TRUE (requestedPaths().contains (notesPath));
}

// Notes naming a library in a script the embedded faces lack, the first text to show it: laid
// out with boxes while the machine's fonts are held (a stalled home), whole once they come.
TEST_F (VersionWindowsTest, TheNotesLayOutAgainWhenTheirGlyphsCome)
{
    const default_windows::test::PluginLook look;
    const auto name = default_windows::test::hanName (20);
    server.setReply (notesPath, 200, "New: the " + name + " library.");
    // Earlier disk work has to be finished first, so that what is held below is the look for fonts
    // and not something left over.
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));

    sonaplex::test::HeldDiskLooks held (default_windows::test::systemFontsLane());
    ASSERT_TRUE (showAndWait (true));
    ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
    // This check comes before the release because the last one would prove nothing if the glyphs
    // had been there from the start.
    ASSERT_FALSE (default_windows::test::holdsTheNameWhole (window.getBodyLayout(), name)) << "laid out whole while its glyphs were held";

    held.release();
    ASSERT_TRUE (pumpUntil ([]
                            { return sonaplex::platform::SystemFontGlyphs::isSettled(); },
                            sonaplex::test::waitLimitMs));
    // No second show message is sent, so the window must have laid out its text again by itself
    // when the fonts arrived.
    EXPECT_TRUE (default_windows::test::holdsTheNameWhole (window.getBodyLayout(), name));
}

TEST_F (VersionWindowsTest, TheTwoCasesTakeTheirSizesTitlesAndButtonsAndNothingCarriesOver)
{
    server.setReply (notesPath, 200, juce::String ("Notes"));
    // The image is painted from the editor, so the translucent backdrop is expected as it looks
    // over black.
    const auto backdrop = over (juce::Colours::black, juce::Colour (0xe6181d24));

    ASSERT_TRUE (showAndWait (false));
    // The small box spans y 226 to 399 and the large one below 101 to 524, both centred on the
    // same height. Points between the two tops tell the sizes apart: y 210 is backdrop beside the
    // small box but would lie inside the large one.
    EXPECT_EQ (window.getFrame().getWindowBounds(), juce::Rectangle<int> (164, 226, 392, 173));
    EXPECT_EQ (window.getFrame().getWindowTitle(), " Checking for Updates...");
    EXPECT_EQ (window.getBodyText().getText(), "Sonaplex Pro is up to date!");
    EXPECT_TRUE (window.getAcknowledgeButton().isVisible() && window.getAcknowledgeLabel().isVisible());
    EXPECT_FALSE (window.getDownloadButton().isVisible() || window.getNotNowButton().isVisible());
    // Button bounds are relative to the content, which is 392 wide. The single button is centred:
    // 155 + 41 = 196. The pair further down leaves 76 pixels on either side, since 226 + 90 = 316
    // and 392 - 316 = 76.
    EXPECT_EQ (window.getAcknowledgeButton().getBounds(), juce::Rectangle<int> (155, 102, 82, 22));

    ASSERT_TRUE (waitForFadeIn (window.getFrame()));
    auto image = paintToImage (*editor);
    EXPECT_TRUE (isNear (image.getPixelAt (100, 300), backdrop)) << image.getPixelAt (100, 300).toString();
    EXPECT_FALSE (isNear (image.getPixelAt (200, 240), backdrop, 6));
    EXPECT_TRUE (isNear (image.getPixelAt (200, 210), backdrop)) << "above the small box";

    clickAndWait (window.getAcknowledgeButton());
    EXPECT_EQ (messages, juce::StringArray (hidePopup));
    // Acknowledging that the program is up to date leaves no marker, unlike the two buttons of the
    // other case.
    EXPECT_FALSE (marker.exists());

    // The flag may arrive as a number: 1 has to count as true. Showing the same window again also
    // proves that the small size, the title and the button of the first case are gone.
    ASSERT_TRUE (showAndWait (1));
    EXPECT_EQ (window.getFrame().getWindowBounds(), juce::Rectangle<int> (164, 101, 392, 423));
    EXPECT_EQ (window.getFrame().getWindowTitle(), "New Version Available!");
    EXPECT_EQ (window.getBodyText().getText(), "Notes");
    EXPECT_FALSE (window.getAcknowledgeButton().isVisible());
    EXPECT_TRUE (window.getDownloadButton().isVisible());
    EXPECT_EQ (window.getDownloadButton().getBounds(), juce::Rectangle<int> (76, 333, 90, 30));
    EXPECT_EQ (window.getNotNowButton().getBounds(), juce::Rectangle<int> (226, 333, 90, 30));

    ASSERT_TRUE (waitForFadeIn (window.getFrame()));
    image = paintToImage (*editor);
    EXPECT_FALSE (isNear (image.getPixelAt (200, 110), backdrop, 6));
    EXPECT_TRUE (isNear (image.getPixelAt (200, 95), backdrop));
    EXPECT_TRUE (isNear (image.getPixelAt (160, 300), backdrop));

    // An integer 0 is false.
    window.getFrame().setVisible (false);
    ASSERT_TRUE (showAndWait (0));
    EXPECT_FALSE (window.isNewVersion());
}

TEST_F (VersionWindowsTest, DownloadHandsTheInstallerToTheBrowserAndKeepsAMarker)
{
    server.setReply (notesPath, 200, juce::String ("Notes"));

    // The cast is needed because the elements of a braced list must have one type, and a bare
    // nullptr has another type than the text. The first pass starts without a marker and must end
    // with an empty one, the second must keep the text it found.
    for (const auto* before : {(const char*) nullptr, "v1.0.9"})
    {
        SCOPED_TRACE (before != nullptr ? before : "no marker");
        marker.getParentDirectory().deleteRecursively();

        if (before != nullptr)
        {
            marker.getParentDirectory().createDirectory();
            marker.replaceWithText (before);
        }

        messages.clear();
        ASSERT_TRUE (showAndWait (true));
        clickAndWait (window.getDownloadButton());
        EXPECT_EQ (messages, juce::StringArray (hidePopup));
        ASSERT_TRUE (marker.existsAsFile());
        EXPECT_EQ (marker.loadFileAsString(), before != nullptr ? before : "");
    }

    // The opener is called later than the click, once per pass, so both calls are awaited here
    // together.
    const auto calls = opener.waitForCalls (2);
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[0], juce::StringArray (server.getBaseAddress() + "/storage/Sonaplex+Pro/LatestBuilds/Sonaplex_Pro_WIN_LatestVersion_64.zip"));

    // Shown, never fetched.
    for (const auto& path : requestedPaths())
        EXPECT_FALSE (path.contains ("LatestBuilds")) << path;
}

// The shared data folder lies on a disk that stalls: the window hides at the click while the
// marker, and the installer's page, wait for the disk, the editor running on; once it answers
// they are as before, the window gone or not.
TEST_F (VersionWindowsTest, AStalledDiskHoldsNeitherTheClickNorTheEditorAndTheMarkerFollowsOnceItAnswers)
{
    server.setReply (notesPath, 200, juce::String ("Notes"));
    server.setReply (numberPath, 200, juce::String ("v1.2.0"));
    const auto installer = server.getBaseAddress() + "/storage/Sonaplex+Pro/LatestBuilds/Sonaplex_Pro_WIN_LatestVersion_64.zip";

    // Download makes an empty marker and opens one page, and both must happen even if the window
    // is destroyed in between. Not Now writes the published number and opens nothing.
    const struct
    {
        const char* what;
        bool isDownload;
        bool closesTheWindow; // while the disk is held
        const char* markerAfter;
        int pagesOpened;
    } cases[] = {
        {"Download", true, false, "", 1},
        {"Download, the window closed", true, true, "", 1},
        {"Not Now, the number read", false, false, "v1.2.0", 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        marker.getParentDirectory().deleteRecursively();
        controls.clear(); // one window at a time, made anew
        // Clearing the controls has destroyed the fixture's own window, so this test uses the new
        // one throughout and repeats the steps of the helpers that are bound to the old one.
        auto& shown = makeControl<XciVersionUpdaterWindow> ("Version Window");
        shown.setTimeoutMs (10 * sonaplex::test::waitLimitMs);
        messages.clear();
        // The opener keeps its calls from earlier passes, so pages are counted from this number
        // on.
        const auto pagesBefore = opener.getCalls().size();
        send ("notify/show_version_updater", true);
        ASSERT_TRUE (pumpUntil ([&shown]
                                { return shown.getFrame().isVisible(); },
                                sonaplex::test::waitLimitMs));

        {
            // The hold begins only after the frame shows and ends with this block. The click is
            // made directly because clickAndWait also waits for the disk, which cannot answer
            // while it is held.
            sonaplex::test::HeldDiskLooks held;
            (c.isDownload ? shown.getDownloadButton() : shown.getNotNowButton()).triggerClick();
            ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
            // For Not Now this includes the number's read: it must end while the disk is still
            // held, so the network read may not wait for the disk.
            ASSERT_TRUE (pumpUntil ([&shown]
                                    { return !shown.getFrame().isVisible() && !shown.isReading(); },
                                    sonaplex::test::waitLimitMs));
            EXPECT_EQ (messages, juce::StringArray (hidePopup));
            EXPECT_FALSE (marker.exists());
            EXPECT_EQ (opener.getCalls().size(), pagesBefore);

            if (c.closesTheWindow)
                controls.clear();
        }

        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
        ASSERT_TRUE (marker.existsAsFile());
        EXPECT_EQ (marker.loadFileAsString(), c.markerAfter);
        // With no page expected the count asked for has already been reached, and the comparison
        // below then shows that none was added.
        const auto calls = opener.waitForCalls ((int) pagesBefore + c.pagesOpened);
        ASSERT_EQ (calls.size(), pagesBefore + (size_t) c.pagesOpened);
        if (c.pagesOpened > 0)
        {
            EXPECT_EQ (calls.back(), juce::StringArray (installer));
        }
    }
}

TEST_F (VersionWindowsTest, AMarkerThatIsABrokenLinkMakesNothingWhereItLeads)
{
    server.setReply (notesPath, 200, juce::String ("Notes"));
    const sonaplex::test::ScopedTempFolder elsewhere;
    const auto target = elsewhere.get().getChildFile ("DontCheckForUpdates.txt");
    marker.getParentDirectory().deleteRecursively();
    ASSERT_TRUE (marker.getParentDirectory().createDirectory().wasOk());
    // The link is made at the marker's place and points to a file that does not exist. Writing
    // through such a link would create that file, which is what the checks below rule out.
    ASSERT_TRUE (target.createSymbolicLink (marker, true));

    ASSERT_TRUE (showAndWait (true));
    clickAndWait (window.getDownloadButton());

    // Download only needs something to be there, and the link itself is left in place.
    EXPECT_TRUE (marker.isSymbolicLink());
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (elsewhere.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (VersionWindowsTest, AMarkerThatIsALinkToAFileElsewhereIsReplacedInItsFolderAndThatFileIsLeftAsItWas)
{
    server.setReply (notesPath, 200, juce::String ("Notes"));
    server.setReply (numberPath, 200, juce::String ("v1.2.0"));
    const sonaplex::test::ScopedTempFolder elsewhere;
    sonaplex::test::fillWithKeepsakes (elsewhere.get());
    const auto target = elsewhere.get().getChildFile ("letter.txt");
    marker.getParentDirectory().deleteRecursively();
    ASSERT_TRUE (marker.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (target.createSymbolicLink (marker, true));
    const auto before = sonaplex::test::snapshotTree (elsewhere.get());

    ASSERT_TRUE (showAndWait (true));
    // Not Now has text to write, so here the link cannot simply stay. A plain file has to take its
    // place, because writing through the link would overwrite the file it leads to.
    clickAndWait (window.getNotNowButton());
    ASSERT_TRUE (waitForTheNumber());

    EXPECT_EQ (sonaplex::test::snapshotTree (elsewhere.get()), before);
    EXPECT_FALSE (marker.isSymbolicLink());
    EXPECT_EQ (marker.loadFileAsString(), "v1.2.0");
    // The count of one also shows that no temporary file stays behind next to the marker.
    EXPECT_EQ (marker.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (VersionWindowsTest, AMarkersFolderThatIsALinkLeadingOutHasNothingMadeOrWrittenWhereItLeads)
{
    server.setReply (notesPath, 200, juce::String ("Notes"));
    server.setReply (numberPath, 200, juce::String ("v1.2.0"));
    const sonaplex::test::ScopedTempFolder elsewhere;
    sonaplex::test::fillWithKeepsakes (elsewhere.get());
    marker.getParentDirectory().deleteRecursively();
    // The folder above must exist to hold the link, while the marker's own folder must not, since
    // the link takes its name.
    ASSERT_TRUE (marker.getParentDirectory().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (elsewhere.get().createSymbolicLink (marker.getParentDirectory(), true));

    // Without a marker there, and then with one: neither OK nor "not now" touches it.
    for (const auto withMarker : {false, true})
    {
        if (withMarker)
        {
            // Written by its real path, the file is visible through the link under the marker's
            // name, so the window meets an existing marker in the second pass.
            ASSERT_TRUE (elsewhere.get().getChildFile (marker.getFileName()).replaceWithText ("older"));
        }
        const auto before = sonaplex::test::snapshotTree (elsewhere.get());
        for (auto* button : {&window.getDownloadButton(), &window.getNotNowButton()})
        {
            ASSERT_TRUE (showAndWait (true));
            clickAndWait (*button);
            // After Download no number is being read and this returns as soon as the disk is idle.
            // After Not Now it waits for the read, so a late write cannot slip in behind the
            // snapshot.
            ASSERT_TRUE (waitForTheNumber());
        }
        EXPECT_EQ (sonaplex::test::snapshotTree (elsewhere.get()), before) << (withMarker ? "with a marker" : "without one");
    }
    EXPECT_TRUE (marker.getParentDirectory().isSymbolicLink());
}

TEST_F (VersionWindowsTest, NotNowWritesThePublishedNumberWhenItsReadEnds)
{
    server.setReply (notesPath, 200, juce::String ("Notes"));
    server.setReply (numberPath, 200, juce::String ("v1.2.0"));
    marker.getParentDirectory().createDirectory();
    marker.replaceWithText ("older");

    ASSERT_TRUE (showAndWait (true));
    // Held only now, because the frame would not have appeared with the notes' reply held. What
    // waits from here on is the number's read.
    server.holdReplies (true);
    clickAndWait (window.getNotNowButton());
    // The message goes out at the click and does not wait for the number.
    EXPECT_EQ (messages, juce::StringArray (hidePopup));

    // The read is held: the editor keeps running and the marker waits.
    auto ticks = 0;
    juce::Timer::callAfterDelay (20, [&ticks]
                                 { ++ticks; });
    EXPECT_TRUE (pumpUntil ([&ticks]
                            { return ticks == 1; },
                            sonaplex::test::waitLimitMs));
    EXPECT_TRUE (window.isReading());
    EXPECT_EQ (marker.loadFileAsString(), "older");

    server.holdReplies (false);
    ASSERT_TRUE (waitForTheNumber());
    EXPECT_EQ (marker.loadFileAsString(), "v1.2.0");
    EXPECT_TRUE (requestedPaths().contains (numberPath));

    // A failed read empties it.
    server.setReply (numberPath, 404, juce::String ("gone"));
    ASSERT_TRUE (showAndWait (true));
    clickAndWait (window.getNotNowButton());
    ASSERT_TRUE (waitForTheNumber());
    EXPECT_TRUE (marker.existsAsFile());
    EXPECT_EQ (marker.loadFileAsString(), "");
}

TEST_F (VersionWindowsTest, ASlowServerKeepsTheEditorRunningAndAReadOutlivingTheWindowTouchesNothing)
{
    server.setReply (notesPath, 200, juce::String ("Notes"));
    // Replies are held before the show message, so the notes' read cannot end and the frame must
    // stay hidden. For the same reason the message is sent directly, without waiting for the
    // frame.
    server.holdReplies (true);
    send ("notify/show_version_updater", true);

    auto ticks = 0;
    juce::Timer::callAfterDelay (20, [&ticks]
                                 { ++ticks; });
    EXPECT_TRUE (pumpUntil ([&ticks]
                            { return ticks == 1; },
                            sonaplex::test::waitLimitMs));
    EXPECT_TRUE (window.isReading());
    EXPECT_FALSE (window.getFrame().isVisible());
    // The request must have reached the server before the window is destroyed, or the read might
    // not have begun and the test would show nothing.
    ASSERT_TRUE (server.waitForRequests (1, sonaplex::test::waitLimitMs));

    // The window goes while its read is held; the answer finds nothing to touch.
    controls.clear();
    server.holdReplies (false);
    // Nothing is expected to happen, so there is no condition to wait for. The loop runs for a
    // fixed time to let a late answer arrive.
    pumpMessages (200);
    EXPECT_TRUE (messages.isEmpty());
    EXPECT_FALSE (marker.exists());
}

TEST_F (VersionWindowsTest, WithoutAnUpdateServerNothingIsFetchedOrOpened)
{
    // Without an address the window still shows, with empty notes, and Download still hides it and
    // makes the marker. Only the fetching and the opening fall away.
    setUpdateServer ({});
    ASSERT_TRUE (showAndWait (true));
    EXPECT_EQ (window.getReleaseNotes(), "");
    clickAndWait (window.getDownloadButton());
    pumpMessages (50);
    EXPECT_TRUE (opener.getCalls().empty());
    EXPECT_TRUE (server.getRequests().isEmpty());
    EXPECT_TRUE (marker.existsAsFile());
}

TEST_F (VersionWindowsTest, TheUnavailableWindowShowsItsMessageAndClosesThroughItsFrame)
{
    auto& unavailable = makeControl<XciVersionUpdaterNotAvailable> ("Version Unavailable Window");
    EXPECT_FALSE (unavailable.getFrame().isVisible());

    send ("notify/show_version_unavailable_updater", "ignored");
    // Checked without pumping: this window has nothing to read first, so it must be visible as
    // soon as the message has been sent.
    EXPECT_TRUE (unavailable.getFrame().isVisible());
    EXPECT_EQ (unavailable.getFrame().getWindowTitle(), "Can't Connect!");
    EXPECT_TRUE (unavailable.getMessage().startsWith ("Sorry, we can't seem to connect to the server just now. Please check your internet connection or email "));
    EXPECT_TRUE (unavailable.getMessage().endsWith ("@vantric.com."));
    // 800 x 500 wanted; the 720-pixel editor keeps the full width.
    EXPECT_EQ (unavailable.getFrame().getWindowBounds(), juce::Rectangle<int> (15, 51, 690, 523));
    EXPECT_TRUE (unavailable.getFrame().getCloseButton().isVisible());

    // The message is drawn in yellow, centred in the part of the box below its top 165 pixels,
    // and nowhere above it.
    ASSERT_TRUE (waitForFadeIn (unavailable.getFrame()));
    const auto image = paintToImage (*editor);
    // The window's bounds are relative to its frame, so the frame's position is added to get the
    // editor coordinates used in the image.
    const auto contentInEditor = unavailable.getBounds() + unavailable.getFrame().getPosition();
    const auto textTop = contentInEditor.getY() + 165;
    // Counts the pixels near yellow in the rows from top up to but not including bottom. The wide
    // tolerance takes in the softened edges of the letters.
    const auto yellowPixels = [&image] (int top, int bottom)
    {
        auto count = 0;

        for (int y = top; y < bottom; ++y)
            for (int x = 40; x < 680; ++x)
                count += isNear (image.getPixelAt (x, y), juce::Colour (0xffffff00), 60) ? 1 : 0;

        return count;
    };

    EXPECT_EQ (yellowPixels (51, textTop), 0);
    // With the box at y 51 and 30 pixels of title above the content, the text area runs from 81 +
    // 165 = 246 to 574, so the middle is 410. Yellow must lie within 20 pixels of it and may not
    // appear more than 40 away; the rows in between are left open.
    const auto middle = (textTop + contentInEditor.getBottom()) / 2;
    EXPECT_GT (yellowPixels (middle - 20, middle + 20), 50);
    EXPECT_EQ (yellowPixels (textTop, middle - 40) + yellowPixels (middle + 40, contentInEditor.getBottom()), 0);

    unavailable.getFrame().getCloseButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&unavailable]
                            { return !unavailable.getFrame().isVisible(); },
                            sonaplex::test::waitLimitMs));
    // Closing by the frame's own button asks for the oscilloscope, not for the popup to hide as
    // the buttons of the updater window do.
    EXPECT_EQ (messages, juce::StringArray ("toggleOsc: showOscilloscope"));
}
} // namespace
