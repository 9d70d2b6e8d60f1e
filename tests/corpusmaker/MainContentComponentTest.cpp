/*
 * Drives the whole window as a user would, from choosing a folder to the library on disk, and
 * compares the result with what the command line builds from the same media. A test makes its
 * media in a temporary folder, then chooses it, ticks rates and starts a name, in that order, for
 * START refuses without a rate or a name. The build runs beside the message thread, so the tests
 * pump messages until progress, a hold file or the end is seen. Afterwards they check the
 * messages, the name entry's state, the library folders and that the staging folder is gone.
 */
#include "AppTestSupport.h"
#include "MessagePump.h"
#include "RefusedLibraryNames.h"
#include "TestAudio.h"
#include "TestEnvironment.h"
#include "Watchdog.h"

#include <corpusmaker/engine/BuildHold.h>
#include <corpusmaker/engine/BuildMessages.h>
#include <corpusmaker/engine/LibraryBuilder.h>
#include <corpusmaker/engine/LibraryFolders.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using corpusmaker::AnalysingPopUp;
using corpusmaker::BuildMessages;
using corpusmaker::LibraryBuilder;
using corpusmaker::test::Fixture;
using corpusmaker::test::makeMedia;
using corpusmaker::test::querySqlite;
using corpusmaker::test::saveScreenshot;
using corpusmaker::test::TestWindow;

namespace
{
// Given to the window and to the command line alike, so that whatever depends on the seed comes
// out the same in both libraries.
constexpr uint64_t seed = 31337;

// Lists a library's entries as sorted paths relative to it, so that two libraries in different
// places can be compared. Hidden entries directly in the folder are added by name, without what is
// below them.
juce::StringArray entriesBelow (const juce::File& folder)
{
    juce::StringArray entries;
    for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, true))
        entries.add (entry.getRelativePathFrom (folder));
    for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        if (entry.isHidden())
            entries.add (entry.getFileName());
    // The file system gives entries in no fixed order; sorting makes equal contents give equal
    // lists.
    entries.sort (false);
    return entries;
}

juce::String databaseDump (const juce::File& database)
{
    // The dump is SQL text, so two databases compare by their tables and rows and not by how
    // SQLite laid out the file's pages.
    return querySqlite (database, ".dump");
}
} // namespace

TEST (MainContentComponentTest, StartsLockedAndRefusesStartsWithTheRightMessage)
{
    Fixture f;
    const auto media = makeMedia (f.temp.get(), "My Drums (2021)", 1, 50000);
    TestWindow window (f.root);
    auto& content = *window.content;
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 360, 625));
    EXPECT_FALSE (content.getAnalysisSettingsArea().isEnabled());
    EXPECT_TRUE (content.getSettingsAreaPopUp().isVisible());
    EXPECT_FALSE (content.getAnalysingPopUp().isVisible());
    saveScreenshot (content, "1-empty-window");

    window.chooseFolder (media);
    EXPECT_TRUE (content.getAnalysisSettingsArea().isEnabled());
    EXPECT_FALSE (content.getSettingsAreaPopUp().isVisible());
    // The name offered comes from the folder's name without its brackets: "My Drums (2021)" gives
    // "My Drums 2021".
    EXPECT_EQ (content.getAnalysingPopUp().getName(), "My Drums 2021");
    saveScreenshot (content, "2-folder-chosen");

    // No rate wins over an empty name; an empty name over a large folder.
    window.start ("");
    // Both the rate and the name are missing, but just one text appears, the one about the rate.
    EXPECT_EQ (window.messages(), juce::StringArray (BuildMessages::noRateChosen));
    EXPECT_FALSE (content.getAnalysingPopUp().isVisible());
    EXPECT_EQ (content.getAnalysingPopUp().getState(), AnalysingPopUp::nameEntry);
    // Closed between the steps, because each comparison expects its own message and no other.
    window.closeMessages();

    window.tickRates ({1});
    // A name of spaces counts as no name. With a rate ticked the first check passes, so this one
    // is reached.
    window.start ("   ");
    EXPECT_EQ (window.messages(), juce::StringArray (BuildMessages::noNameGiven));
    window.closeMessages();
    EXPECT_TRUE (window.messages().isEmpty());

    const auto huge = f.temp.get().getChildFile ("huge");
    huge.createDirectory();
    ASSERT_TRUE (huge.getChildFile ("big.wav").create());
    // The file must exist before it can be resized. Growing it to 1000000000 bytes gives the size
    // to be refused without writing any sound, since the size alone matters here.
    std::filesystem::resize_file (std::filesystem::path (huge.getChildFile ("big.wav").getFullPathName().toStdString()), 1000000000);
    window.chooseFolder (huge);
    window.start ("Huge");
    EXPECT_EQ (window.messages(), juce::StringArray (BuildMessages::folderTooLarge));
    EXPECT_FALSE (f.root.getChildFile ("Huge").exists());
    EXPECT_FALSE (f.staging.exists());
}

TEST (MainContentComponentTest, WindowBuildMatchesTheCommandLineDriver)
{
    Fixture f;
    const auto media = makeMedia (f.temp.get(), "media", 3, 70000);
    TestWindow window (f.root);
    // Set before the build starts, as the command line gets its seed with its arguments.
    window.content->setIdSeed (seed);
    window.chooseFolder (media);
    window.tickRates ({0, 1});
    window.start ("Gui Library");
    // On a fast machine the build may be over already, so either state will do.
    EXPECT_TRUE (window.content->isBuilding() || window.content->getLastOutcome() == LibraryBuilder::Outcome::done);
    ASSERT_TRUE (window.waitForBuild());
    EXPECT_EQ (window.content->getLastOutcome(), LibraryBuilder::Outcome::done) << window.messages().joinIntoString ("|");
    EXPECT_EQ (window.messages(), juce::StringArray (BuildMessages::done));
    EXPECT_FALSE (window.content->getAnalysingPopUp().isVisible());
    EXPECT_EQ (window.content->getAnalysingPopUp().getState(), AnalysingPopUp::done);
    EXPECT_EQ (window.content->getAnalysingPopUp().getProgress(), 100.0f);
    saveScreenshot (*window.content, "4-final-report");

    const auto cliRoot = f.temp.get().getChildFile ("cli");
    // Rates 0 and 1 in the window are 44100 and 48000 here. The library goes under a root and a
    // name of its own, so the two cannot overwrite each other.
    const auto cli = corpusmaker::test::runProcess ({CORPUS_BUILD_PATH, "--folder", media.getFullPathName(), "--name", "Cli Library", "--rates", "44100,48000", "--root", cliRoot.getFullPathName(), "--seed", juce::String (seed)});
    ASSERT_EQ (cli.exitCode, 0) << cli.output;

    for (const juce::String rate : {"44100", "48000"})
    {
        const auto path = "Clustering/" + rate + "/Clustered_" + rate + "_256.db";
        const auto gui = databaseDump (f.root.getChildFile ("Gui Library/" + path));
        // Two empty dumps would be equal as well; this makes sure that there are rows to compare.
        EXPECT_TRUE (gui.contains ("INSERT INTO")) << gui.substring (0, 400);
        // The libraries have different names, so equal dumps also show that the name is not
        // written into the database.
        EXPECT_EQ (gui, databaseDump (cliRoot.getChildFile ("Cli Library/" + path))) << rate;
    }
    EXPECT_EQ (entriesBelow (f.root.getChildFile ("Gui Library")), entriesBelow (cliRoot.getChildFile ("Cli Library")));
    EXPECT_FALSE (f.staging.exists());
}

TEST (MainContentComponentTest, ProgressMovesAndReachesTheEndExactlyWhenTheBuildEnds)
{
    Fixture f;
    const auto media = makeMedia (f.temp.get(), "many", 14, 60000);
    TestWindow window (f.root);
    window.chooseFolder (media);
    window.tickRates ({0, 2});
    // The bar moves before the end: held after its first file, the build shows a value between
    // the start's and the end's, however seldom a busy machine lets the message thread look.
    const auto hold = f.temp.get().getChildFile ("held");
    corpusmaker::BuildHold::arm (corpusmaker::BuildHold::Moment::betweenFiles, hold);
    // Disarms on every way out, a failed ASSERT included, so that no later test's build is held.
    const struct Disarm
    {
        ~Disarm() { corpusmaker::BuildHold::disarm(); }
    } disarm;
    window.start ("Many");
    ASSERT_TRUE (window.content->isBuilding());
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return hold.existsAsFile(); },
                                            corpusmaker::test::buildWaitLimitMs));
    const auto held = window.content->getAnalysingPopUp().getProgress();
    EXPECT_GT (held, 0.0f);
    EXPECT_LT (held, 100.0f);
    // Lets the held build go on; were the file left there, the wait below would end at its limit.
    ASSERT_TRUE (hold.deleteFile());
    bool paintedInProgress = false;

    // The values met while the build ran, in order, without repeats in a row: progress read as 7,
    // 7, 20 is kept as 7, 20.
    std::vector<float> seen;
    const auto ended = sonaplex::test::pumpUntil ([&]
                                                  {
                                                      const auto building = window.content->isBuilding();
                                                      const auto progress = window.content->getAnalysingPopUp().getProgress();
                                                      if (building)
                                                      {
                                                          if (seen.empty() || seen.back() != progress)
                                                              seen.push_back (progress);
                                                          // One picture is enough, taken past 30 so that the
                                                          // bar is clearly seen.
                                                          if (!paintedInProgress && progress > 30.0f)
                                                          {
                                                              saveScreenshot (*window.content, "3-build-in-progress");
                                                              paintedInProgress = true;
                                                          }
                                                      }
                                                      return !building; },
                                                  corpusmaker::test::buildWaitLimitMs);
    // The last report may arrive while the build's thread is still ending: 100 is only ever the
    // last value seen, never one the build went on from.
    ASSERT_TRUE (ended);
    // Leaves out the last value, which may be 100: of 7, 50, 100 just 7 and 50 are checked.
    // Written as i + 1 < size because size - 1 would wrap round on an empty list.
    for (size_t i = 0; i + 1 < seen.size(); ++i)
        EXPECT_LT (seen[i], 100.0f) << i;
    window.waitForBuild();
    EXPECT_EQ (window.content->getAnalysingPopUp().getProgress(), 100.0f);
    EXPECT_EQ (window.content->getLastOutcome(), LibraryBuilder::Outcome::done);

    // The bar must not go back, not even between two rates, of which this build has two.
    EXPECT_TRUE (std::is_sorted (seen.begin(), seen.end()));
    EXPECT_GT (seen.back(), 0.0f);
}

TEST (MainContentComponentTest, CancelAndQuitStopTheBuildAndLeaveNothingBehind)
{
    Fixture f;
    const auto media = makeMedia (f.temp.get(), "long", 24, 200000);

    {
        TestWindow window (f.root);
        window.chooseFolder (media);
        window.tickRates ({0, 3, 5});
        window.start ("Cancelled");
        // Waits until some work is done, so that the cancel meets a build with something to clean
        // up.
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return window.content->getAnalysingPopUp().getProgress() > 0.0f; },
                                                corpusmaker::test::buildWaitLimitMs));
        ASSERT_TRUE (window.content->isBuilding());
        TestWindow::click (window.content->getAnalysingPopUp().getCancelButton());
        // The click waits a moment for the build to end; on a slow machine it ends at its next check.
        EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return !window.content->isBuilding(); },
                                                corpusmaker::test::buildWaitLimitMs));
        window.waitForBuild();
        // A cancel is the user's own wish, so no report follows, and the name can be entered
        // again.
        EXPECT_TRUE (window.messages().isEmpty());
        EXPECT_FALSE (window.content->getAnalysingPopUp().isVisible());
        EXPECT_EQ (window.content->getAnalysingPopUp().getState(), AnalysingPopUp::nameEntry);
        EXPECT_EQ (window.content->getLastOutcome(), LibraryBuilder::Outcome::stopped);
        EXPECT_FALSE (f.root.getChildFile ("Cancelled").exists());
        EXPECT_FALSE (f.staging.exists());
    }

    // Quitting deletes the window content in the middle of a build.
    TestWindow window (f.root);
    window.chooseFolder (media);
    window.tickRates ({0, 3, 5});
    window.start ("Quit");
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return window.content->getAnalysingPopUp().getProgress() > 0.0f; },
                                            corpusmaker::test::buildWaitLimitMs));
    {
        // Deleting the content has to end the running build first. The inner braces keep the
        // watchdog to that one step, so a deletion that hangs is told apart from slow work before
        // or after it.
        const sonaplex::test::Watchdog watchdog ("deleting the window content in the middle of a build");
        window.content.reset();
    }
    sonaplex::test::pumpMessages (50); // the stopped build's posted report finds no window
    EXPECT_FALSE (f.root.getChildFile ("Quit").exists());
    EXPECT_FALSE (f.staging.exists());
    // The root may be missing or there but empty, as either means that nothing was left.
    EXPECT_FALSE (f.root.exists() && f.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0);
}

// Goes through one name three times: declined, accepted but cancelled, accepted and finished. The
// old library may disappear in the last, or in the second if its build wins the race against the
// cancel.
TEST (MainContentComponentTest, AnExistingLibraryIsReplacedOnlyAfterAskingAndOnlyByASuccessfulBuild)
{
    Fixture f;
    const auto media = makeMedia (f.temp.get(), "media", 2, 60000);
    const auto old = f.root.getChildFile ("Kept");
    ASSERT_TRUE (old.getChildFile ("Clustering").createDirectory());
    // Exists in the old library alone, so its presence later tells old from new.
    ASSERT_TRUE (old.getChildFile ("old.txt").replaceWithText ("old"));

    TestWindow window (f.root);
    window.chooseFolder (media);
    window.tickRates ({0});

    // Declined: nothing is touched, the name can be changed.
    window.start ("Kept");
    // An ASSERT, as the next line reads the first message.
    ASSERT_EQ (window.messages().size(), 1);
    EXPECT_TRUE (window.messages()[0].contains ("\"Kept\" already exists")) << window.messages()[0];
    saveScreenshot (*window.content, "6-replace-question");
    EXPECT_FALSE (window.content->isBuilding());
    TestWindow::click (window.content->getErrorWindow()->getNoButton());
    EXPECT_EQ (window.content->getAnalysingPopUp().getState(), AnalysingPopUp::nameEntry);
    EXPECT_TRUE (old.getChildFile ("old.txt").existsAsFile());

    // Accepted and then cancelled: the old library is still whole.
    window.start ("Kept");
    TestWindow::click (window.content->getErrorWindow()->getOkButton());
    // A short build may already have ended with its report still queued.
    if (!window.content->isBuilding())
        window.waitForBuild();
    ASSERT_TRUE (window.content->isBuilding() || window.content->getLastOutcome() == LibraryBuilder::Outcome::done);
    if (window.content->isBuilding())
    {
        TestWindow::click (window.content->getAnalysingPopUp().getCancelButton());
        window.waitForBuild();

        // On a loaded machine the short build may finish before the cancel lands; then the
        // replacement is legitimate and the next step checks it.
        if (window.content->getLastOutcome() != LibraryBuilder::Outcome::done)
        {
            EXPECT_TRUE (old.getChildFile ("old.txt").existsAsFile());
        }
    }

    // Accepted and finished: replaced.
    window.start ("Kept");
    TestWindow::click (window.content->getErrorWindow()->getOkButton());
    ASSERT_TRUE (window.waitForBuild());
    EXPECT_EQ (window.content->getLastOutcome(), LibraryBuilder::Outcome::done);
    // The old folder is replaced as a whole: had the new files been put in among the old ones,
    // old.txt would still be there.
    EXPECT_FALSE (old.getChildFile ("old.txt").exists());
    EXPECT_TRUE (old.getChildFile ("Clustering/44100/Clustered_44100_256.db").existsAsFile());
    EXPECT_FALSE (f.staging.exists());
}

TEST (MainContentComponentTest, CustomThumbnailListGetsOneWholeLineOnlyForAStartedBuild)
{
    Fixture f;
    const auto media = makeMedia (f.temp.get(), "media", 2, 60000);
    const auto png = f.temp.get().getChildFile ("thumb.png");
    const auto wrongSize = f.temp.get().getChildFile ("big.png");
    const auto jpeg = f.temp.get().getChildFile ("thumb.jpg");
    ASSERT_TRUE (corpusmaker::test::writeImage (png, 56, 56));
    // One pixel too wide, to show that the size must match exactly and is not just an upper limit.
    ASSERT_TRUE (corpusmaker::test::writeImage (wrongSize, 57, 56));
    ASSERT_TRUE (corpusmaker::test::writeImage (jpeg, 56, 56));
    // A PNG signature with its data cut short, and a FIFO a chooser could hand over: refused, never fatal or blocking.
    const auto damaged = f.temp.get().getChildFile ("damaged.png");
    juce::MemoryBlock whole;
    ASSERT_TRUE (png.loadFileAsData (whole));
    // A PNG begins with an 8-byte signature and a 25-byte header chunk that holds its size, 33
    // bytes in all. The first 70 bytes therefore still say 56 by 56, and the damage shows when the
    // picture itself is read.
    ASSERT_TRUE (damaged.replaceWithData (whole.getData(), 70));
    const auto fifo = f.temp.get().getChildFile ("fifo.png");
    // Opening a FIFO to read waits for a writer, and here none comes, so code that simply opened
    // the file would stand still.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    const auto list = corpusmaker::getCustomThumbnailListFile();
    // The list lies where the application keeps it, so entries from an earlier run are removed
    // before the whole text is compared below.
    list.deleteFile();

    TestWindow window (f.root);
    auto& settings = window.content->getAnalysisSettingsArea();
    window.chooseFolder (media);
    EXPECT_TRUE (settings.getDefaultToggle().getToggleState());

    // A cancelled chooser at first use, a wrong size, a JPEG, a damaged PNG and a FIFO are all refused the same way.
    for (const auto& answer : {juce::File(), wrongSize, jpeg, damaged, fifo})
    {
        // The answer is queued before the click, because the window's chooser takes it while the
        // click is handled. An empty File stands for a chooser closed without a choice.
        window.chooser->answers.push_back (answer);
        TestWindow::click (settings.getCustomToggle());
        EXPECT_EQ (window.messages(), juce::StringArray (BuildMessages::thumbnailSizeWrong)) << answer.getFullPathName();
        EXPECT_TRUE (settings.getDefaultToggle().getToggleState());
        EXPECT_FALSE (settings.getCustomToggle().getToggleState());
        EXPECT_FALSE (window.content->getAnalysingPopUp().isUsingCustomThumbnail());
        window.closeMessages();
    }
    EXPECT_EQ (window.chooser->wildcards[1], "*.png"); // [0] is the folder chooser

    window.chooser->answers.push_back (png);
    TestWindow::click (settings.getCustomToggle());
    EXPECT_TRUE (window.messages().isEmpty());
    EXPECT_TRUE (settings.getCustomToggle().getToggleState());
    EXPECT_TRUE (window.content->getAnalysingPopUp().isUsingCustomThumbnail());
    // Choosing an image writes nothing yet; the line is due when a build starts.
    EXPECT_FALSE (list.exists());

    // Refused twice (no rate): still no line.
    window.start ("Thumbs");
    window.closeMessages();
    window.start ("Thumbs");
    window.closeMessages();
    EXPECT_FALSE (list.exists());

    window.tickRates ({0});
    window.start ("Thumbs");
    ASSERT_TRUE (window.waitForBuild());
    EXPECT_EQ (window.content->getLastOutcome(), LibraryBuilder::Outcome::done);
    // An entry begins with its line break and has none at its end: "\r\n", the image's path, a
    // space, the library's name. Comparing the whole file shows that the two refused starts added
    // nothing.
    EXPECT_EQ (list.loadFileAsString(), "\r\n" + png.getFullPathName() + " Thumbs");
    // The image belonged to that one library: the settings go back to the default, so the next
    // build does not take it over unasked.
    EXPECT_TRUE (settings.getDefaultToggle().getToggleState());
    EXPECT_FALSE (settings.getCustomToggle().getToggleState());
    EXPECT_FALSE (window.content->getAnalysingPopUp().isUsingCustomThumbnail());
}

TEST (MainContentComponentTest, UnusableFoldersReportAndKeepNoLibrary)
{
    Fixture f;
    const auto empty = f.temp.get().getChildFile ("empty");
    empty.createDirectory();
    const auto bad = f.temp.get().getChildFile ("bad");
    bad.createDirectory();
    // 20000 samples at 44100 are about 0.45 seconds.
    ASSERT_TRUE (corpusmaker::test::writeMonoWav (bad.getChildFile ("short.wav"), corpusmaker::test::noise (20000, 1), 44100));
    ASSERT_TRUE (bad.getChildFile ("broken.ogg").replaceWithText ("not ogg"));
    const auto fifoOnly = f.temp.get().getChildFile ("fifo only");
    fifoOnly.createDirectory();
    ASSERT_EQ (::mkfifo (fifoOnly.getChildFile ("fifo.wav").getFullPathName().toRawUTF8(), 0644), 0);
    const auto oneSecond = f.temp.get().getChildFile ("one second");
    oneSecond.createDirectory();
    // Exactly one second at the file's own rate, 48000. At 44100 the same number of samples would
    // be longer than a second, so the length must be judged by the rate the file names.
    ASSERT_TRUE (corpusmaker::test::writeMonoWav (oneSecond.getChildFile ("one second.wav"), corpusmaker::test::noise (48000, 1), 48000));

    // Each folder ends with one message window. Where files were left out, their lines come first
    // and the verdict on the library last, all in the same text.
    const struct
    {
        juce::File folder;
        juce::String message;
    } cases[] = {
        {empty, BuildMessages::noSamples},
        // The unreadable file is named, as the command line names it.
        {bad, "1 of your samples is less than a second and was left out: short.wav.\n"
              "1 of your samples is unreadable and was left out:\nbroken.ogg: it is not a WAV, AIFF or Ogg Vorbis file.\n"
              "\nNone of your samples are usable, this Library is not going to work"},
        // A FIFO is no sound file: skipped like every entry a library does not take.
        {fifoOnly, juce::String ("1") + BuildMessages::skipped.one + BuildMessages::noSamples},
        {oneSecond, BuildMessages::noFrames},
    };
    for (const auto& c : cases)
    {
        TestWindow window (f.root);
        window.chooseFolder (c.folder);
        window.tickRates ({0, 1});
        window.start ("Unusable");
        ASSERT_TRUE (window.waitForBuild());
        EXPECT_EQ (window.messages(), juce::StringArray (c.message));
        EXPECT_TRUE (window.content->getAnalysingPopUp().isVisible()); // the name stays to be changed
        EXPECT_EQ (window.content->getAnalysingPopUp().getState(), AnalysingPopUp::nameEntry);
        // As no case leaves a library, the next can use the same name without being asked about
        // replacing.
        EXPECT_FALSE (f.root.getChildFile ("Unusable").exists());
        EXPECT_FALSE (f.staging.exists());
    }
}

TEST (MainContentComponentTest, AFolderWithAFifoBuildsAndCancelAlwaysEndsTheBuild)
{
    Fixture f;
    const auto media = makeMedia (f.temp.get(), "media with a fifo", 16, 200000);
    // The name ends in .wav, so the extension alone would let it in; what it is must be found out
    // without opening it, which would wait for a writer.
    ASSERT_EQ (::mkfifo (media.getChildFile ("a fifo.wav").getFullPathName().toRawUTF8(), 0644), 0);

    TestWindow window (f.root);
    window.chooseFolder (media);
    window.tickRates ({0, 3, 5});
    window.start ("Fifo");
    // Past the FIFO (first in the listing) and into the sounds.
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return window.content->getAnalysingPopUp().getProgress() > 10.0f; },
                                            corpusmaker::test::buildWaitLimitMs));
    // Returns true if the build ended within the limit. A build stuck on the FIFO could not notice
    // the stop and would make this false.
    EXPECT_TRUE (window.content->stopBuild (corpusmaker::test::buildWaitLimitMs));
    // The build has ended, but its report may still be queued; it has to be taken in before the
    // outcome is read.
    window.waitForBuild();
    EXPECT_EQ (window.content->getLastOutcome(), LibraryBuilder::Outcome::stopped);
    EXPECT_FALSE (f.root.getChildFile ("Fifo").exists());
    EXPECT_FALSE (f.staging.exists());

    // The next START runs, and the FIFO is skipped among the sounds.
    window.tickRates ({3, 5}); // off again: 44.1 kHz alone
    // The stopped build published nothing, so the same name starts without a question.
    window.start ("Fifo");
    ASSERT_TRUE (window.waitForBuild());
    EXPECT_EQ (window.content->getLastOutcome(), LibraryBuilder::Outcome::done);
    juce::StringArray expected (BuildMessages::done);
    expected.add (juce::String ("1") + BuildMessages::skipped.one);
    EXPECT_EQ (window.messages(), expected);
    // The table holds one row more than there are sounds: 16 sounds give 17, as one sound gives 2
    // in the next test. Had the FIFO been taken for a sound, there would be 18.
    EXPECT_EQ (querySqlite (f.root.getChildFile ("Fifo/Clustering/44100/Clustered_44100_256.db"), "select count(*) from hashcodeTOfilename;"), "17");
}

TEST (MainContentComponentTest, OpeningTheWindowPutsBackALibraryThatACrashSetAside)
{
    Fixture f;
    const auto media = makeMedia (f.temp.get(), "media", 1, 60000);
    const auto built = f.temp.get().getChildFile ("built");
    // A real library from the command line, made outside the window's root, so that its database
    // can be read after it is put back.
    ASSERT_EQ (corpusmaker::test::runCorpusBuild ({"--folder", media.getFullPathName(), "--name", "Lib", "--rates", "44100", "--root", built.getFullPathName()}).exitCode, 0);

    // A build that died between setting the old library aside and moving the new one in.
    const auto aside = f.staging.getChildFile ("build-999999-1/.replaced/Lib");
    // Just the parent is made; the copy creates "Lib" itself. The root is then made without a
    // "Lib", the state between the two moves.
    ASSERT_TRUE (aside.getParentDirectory().createDirectory());
    ASSERT_TRUE (built.getChildFile ("Lib").copyDirectoryTo (aside));
    ASSERT_TRUE (f.root.createDirectory());

    // Opening the window is all that is done: no folder is chosen and no build started before the
    // checks.
    TestWindow window (f.root);
    // Reading the rows shows that the library came back with its contents, not just as a folder.
    // One sound gives 2 rows, as explained by the count in the test before.
    EXPECT_EQ (querySqlite (f.root.getChildFile ("Lib/Clustering/44100/Clustered_44100_256.db"), "select count(*) from hashcodeTOfilename;"), "2");
    EXPECT_FALSE (f.staging.exists());
}

// Takes each refused name through START with a folder and a rate already given, so that the name
// is the one thing left to refuse.
TEST (MainContentComponentTest, ANameThePluginWouldNotListIsRefusedBeforeAnythingIsBuilt)
{
    Fixture f;
    const auto media = makeMedia (f.temp.get(), "media", 1, 60000);
    TestWindow window (f.root);
    window.chooseFolder (media);
    window.tickRates ({0});
    for (const auto& c : corpusmaker::test::refusedLibraryNames())
    {
        window.start (c.name);
        // If the name entry changed or shortened a name on the way, the message below would be
        // about another name than the one meant.
        EXPECT_EQ (window.content->getAnalysingPopUp().getName(), c.name) << c.what << ": the name must reach the check as given";
        EXPECT_EQ (window.messages(), juce::StringArray (c.message)) << c.what;
        EXPECT_FALSE (window.content->isBuilding()) << c.what;
        EXPECT_EQ (window.content->getAnalysingPopUp().getState(), AnalysingPopUp::nameEntry) << c.what;
        // Not even the root is created, so the refusal comes before the first write to disk.
        EXPECT_FALSE (f.root.exists()) << c.what;
        EXPECT_FALSE (f.staging.exists()) << c.what;
        window.closeMessages();
    }
}

TEST (MainContentComponentTest, TheEndTextsNameTheFilesLeftOutAndWarnOnlyOfThoseKept)
{
    // Real files of every kind a folder can hold: three that give frames, seven under a second,
    // two that are not sound, one whose name is not UTF-8 and, in one folder, one of exactly a second.
    Fixture f;
    using corpusmaker::test::noise;
    using corpusmaker::test::writeMonoWav;
    // Makes the same folder twice, with and without the one-second file. At 44100, 66150 samples
    // are 1.5 seconds, 22050 half a second and 44100 exactly one.
    const auto fill = [&] (const juce::String& name, bool withOneSecond)
    {
        const auto media = f.temp.get().getChildFile (name);
        media.createDirectory();
        for (int i = 1; i <= 3; ++i)
            writeMonoWav (media.getChildFile ("long " + juce::String (i) + ".wav"), noise (66150, static_cast<uint64_t> (i)), 44100);
        for (int i = 1; i <= 7; ++i)
            writeMonoWav (media.getChildFile ("short " + juce::String (i) + ".wav"), noise (22050, static_cast<uint64_t> (10 + i)), 44100);
        media.getChildFile ("broken.wav").replaceWithText ("not a sound");
        media.getChildFile ("not ogg.ogg").replaceWithText ("not a sound either");
        // The name holds the single byte 0xE9, which is not UTF-8. It goes through std::filesystem
        // as raw bytes, and the dot after it ends the escape, as it is no hex digit.
        std::filesystem::copy_file (media.getChildFile ("long 1.wav").getFullPathName().toStdString(), media.getFullPathName().toStdString() + "/caf\xe9.wav");
        if (withOneSecond)
            writeMonoWav (media.getChildFile ("one second.wav"), noise (44100, 30), 44100);
        return media;
    };

    // Up to five short names are listed and the rest counted: of seven, five are named and "2
    // more" follow. Files refused for the same reason share one line. The odd byte is shown as the
    // four characters \xE9, so the text itself stays valid.
    const juce::String leftOut = "7 of your samples are less than a second and were left out: short 1.wav, short 2.wav, short 3.wav, short 4.wav, short 5.wav and 2 more.\n"
                                 "2 of your samples are unreadable and were left out:\n"
                                 "broken.wav, not ogg.ogg: it is not a WAV, AIFF or Ogg Vorbis file.\n"
                                 "1 of your samples has a name that is not UTF-8 text and was left out.\n"
                                 "Rename it to use it: caf\\xE9.wav.\n";
    // The counts sort files more coarsely than the texts: "unreadable: 3" is the two that are not
    // sound plus the one whose name is not UTF-8. The one-second file has its own count and does
    // not add to the usable ones, though it is stored.
    const struct
    {
        const char* what;
        juce::File media;
        juce::String message; // after "Done!"
        juce::StringArray stored;
        juce::String counts;
    } cases[] = {
        {"only files left out", fill ("left out", false), leftOut, {"long 1.wav", "long 2.wav", "long 3.wav"}, "usable: 3, too short: 7, unreadable: 3, out of memory: 0, one second long: 0, skipped: 0"},
        {"and one kept without a frame", fill ("one kept", true), leftOut + "1 of your samples is exactly one second long: a sample needs more than one second to give a frame to play: one second.wav.\n"
                                                                            "It is in the library, but will never sound.\n"
                                                                            "You might experience unexpected behaviour from this library.\n",
         {"long 1.wav", "long 2.wav", "long 3.wav", "one second.wav"},
         "usable: 3, too short: 7, unreadable: 3, out of memory: 0, one second long: 1, skipped: 0"},
    };

    for (const auto& c : cases)
    {
        // The names stored in a library's 44100 database, sorted by the query so that they compare
        // with a fixed list. The condition leaves out the row that stands for none of the sounds.
        const auto stored = [&] (const juce::String& library)
        {
            return juce::StringArray::fromLines (querySqlite (f.root.getChildFile (library + "/Clustering/44100/Clustered_44100_256.db"),
                                                              "select filename from hashcodeTOfilename where hashcodeInt != 1111111 order by filename;"));
        };

        TestWindow window (f.root);
        window.chooseFolder (c.media);
        window.tickRates ({0});
        window.start ("Window");
        ASSERT_TRUE (window.waitForBuild()) << c.what;
        // The report and the text on the files are two windows, in this order, so each is compared
        // whole.
        EXPECT_EQ (window.messages(), juce::StringArray (juce::String (BuildMessages::done), c.message)) << c.what;
        EXPECT_EQ (stored ("Window"), c.stored) << c.what << ": what the texts call left out is not in the library";

        // The command line says the same, with the counts of one rate.
        const auto result = corpusmaker::test::runCorpusBuild ({"--folder", c.media.getFullPathName(), "--name", "Command Line", "--rates", "44100", "--root", f.root.getFullPathName()});
        EXPECT_EQ (result.exitCode, 0) << c.what << result.output;
        EXPECT_TRUE (result.output.contains (juce::String (BuildMessages::done) + "\n" + c.message)) << c.what << result.output;
        EXPECT_TRUE (result.output.contains (c.counts)) << c.what << result.output;
        EXPECT_EQ (stored ("Command Line"), c.stored) << c.what;
        // Both names are used again in the second case, where an old library would lead to a
        // question or a refusal.
        f.root.getChildFile ("Window").deleteRecursively();
        f.root.getChildFile ("Command Line").deleteRecursively();
    }
}

TEST (MainContentComponentTest, EndTextsWithManyLongNamesKeepEveryOkButtonOnTheWindow)
{
    // Every kind of file left out or kept without a frame, seven of each with long names.
    Fixture f;
    using corpusmaker::test::noise;
    using corpusmaker::test::writeMonoWav;
    const auto media = f.temp.get().getChildFile ("troubled");
    media.createDirectory();
    // Long, but below the limit for a file name, so every file can be made in the usual way; the
    // texts get long by the number of names.
    const juce::String longName ("a sound with a rather long and descriptive file name number ");
    writeMonoWav (media.getChildFile ("good.wav"), noise (66150, 1), 44100);
    for (int i = 1; i <= 7; ++i)
    {
        const auto n = juce::String (i);
        writeMonoWav (media.getChildFile ("short " + longName + n + ".wav"), noise (22050, static_cast<uint64_t> (10 + i)), 44100);
        writeMonoWav (media.getChildFile ("second " + longName + n + ".wav"), noise (44100, static_cast<uint64_t> (20 + i)), 44100);
        media.getChildFile ("broken " + longName + n + ".wav").replaceWithText ("not a sound");
        std::filesystem::copy_file (media.getChildFile ("good.wav").getFullPathName().toStdString(), media.getFullPathName().toStdString() + "/caf\xe9 " + longName.toStdString() + n.toStdString() + ".wav");
    }

    TestWindow window (f.root);
    window.chooseFolder (media);
    window.tickRates ({0});
    window.start ("Troubled");
    ASSERT_TRUE (window.waitForBuild());
    ASSERT_EQ (window.content->getLastOutcome(), LibraryBuilder::Outcome::done);
    // The report and the text on the files; the last check reads the second, so a missing one has
    // to end the test here.
    ASSERT_EQ (window.messages().size(), 2);
    for (auto* child : window.content->getChildren())
        if (auto* message = dynamic_cast<corpusmaker::ErrorWindow*> (child))
        {
            // The button's bounds are relative to its message window, and adding that window's
            // position brings them into the content's coordinates. This looks at the place alone,
            // not at whether another window covers the button.
            const auto ok = message->getOkButton().getBounds() + message->getPosition();
            EXPECT_TRUE (window.content->getLocalBounds().contains (ok)) << ok.toString() << "\n"
                                                                         << message->getMessage();
        }
    // With names this long just one is listed, and the other six of the seven are counted, where
    // short names are listed up to five.
    EXPECT_TRUE (window.messages()[1].contains ("number 1.wav and 6 more.")) << window.messages()[1];
}

TEST (MainContentComponentTest, AFileWhereTheLibrariesMustGoIsNamedAsSuch)
{
    Fixture f;
    const auto media = makeMedia (f.temp.get(), "media", 1, 60000);
    const auto dataHome = f.temp.get().getChildFile ("data home");
    ASSERT_TRUE (dataHome.replaceWithText ("a file, where XDG_DATA_HOME should name a folder"));

    // The root lies four levels below a path that is a file, so no folder on the way to it can be
    // created.
    TestWindow window (dataHome.getChildFile ("Vantric/Sonaplex/Library/Sonaplex Libraries"));
    window.chooseFolder (media);
    window.tickRates ({0});
    window.start ("Lib");
    // The text names the file that is in the way, not the library root further down, as that is
    // what the user has to move.
    EXPECT_EQ (window.messages(), juce::StringArray (juce::String (BuildMessages::cannotCreateDatabases) + ":\n" + dataHome.getFullPathName() + " is a file, not a folder"));
    EXPECT_TRUE (dataHome.existsAsFile());

    // The command line, given the data home by the environment as a user would.
    const auto result = corpusmaker::test::runCorpusBuild ({"--folder", media.getFullPathName(), "--name", "Lib", "--rates", "44100"}, {"env", "XDG_DATA_HOME=" + dataHome.getFullPathName()});
    EXPECT_EQ (result.exitCode, 1) << result.output;
    EXPECT_TRUE (result.output.contains (BuildMessages::cannotCreateDatabases)) << result.output;
    EXPECT_TRUE (result.output.contains (dataHome.getFullPathName() + " is a file, not a folder\n")) << result.output;
    // "File exists" is the system's own wording for a folder that cannot be made there; it would
    // not tell the user what is wrong.
    EXPECT_FALSE (result.output.contains ("File exists")) << result.output;
}

TEST (MainContentComponentTest, AFolderHandedOverIsShownWhenIdleAndOnlyAfterAskingDuringABuild)
{
    Fixture f;
    const auto first = makeMedia (f.temp.get(), "First Sounds", 1, 60000);
    const auto second = makeMedia (f.temp.get(), "Second Sounds", 1, 60000);
    // Eight sounds of thirty seconds at three rates make the build last through two questions and
    // their answers.
    const auto longOnes = makeMedia (f.temp.get(), "Long Ones", 8, 1323000); // thirty seconds each
    TestWindow window (f.root);
    auto& content = *window.content;
    using Handed = corpusmaker::MainContentComponent::HandedFolder;
    const auto shownFolder = [&]
    { return content.getFolderChooserArea().getLabel().getText(); };

    // Idle: shown at once, as a chosen folder is.
    EXPECT_EQ (content.handOverFolder (first), Handed::shown);
    EXPECT_EQ (shownFolder(), first.getFullPathName());
    EXPECT_EQ (content.getAnalysingPopUp().getName(), "First Sounds");
    EXPECT_TRUE (content.getAnalysisSettingsArea().isEnabled());
    EXPECT_TRUE (window.messages().isEmpty());

    // What is no folder is refused, saying why, and the folder shown stays.
    const auto missing = f.temp.get().getChildFile ("missing");
    EXPECT_EQ (content.handOverFolder (missing), Handed::refused);
    EXPECT_EQ (window.messages(), juce::StringArray ("The folder " + missing.getFullPathName() + " does not exist"));
    EXPECT_EQ (shownFolder(), first.getFullPathName());
    window.closeMessages();

    // During a build: asked first, and the build goes on with the folder it started with.
    window.chooseFolder (longOnes);
    window.tickRates ({0, 3, 5});
    window.start ("Long Ones");
    ASSERT_TRUE (content.isBuilding());
    const auto question = juce::String (BuildMessages::showFolderWhileBuilding) + second.getFullPathName() + BuildMessages::showFolderForNextLibrary;
    // NO comes first, because it leaves the shown folder as it was and both rounds expect to begin
    // with the build's own folder. After YES the second folder would be shown already.
    for (const auto show : {false, true})
    {
        EXPECT_EQ (content.handOverFolder (second), Handed::asked) << show;
        EXPECT_EQ (window.messages(), juce::StringArray (question)) << show;
        EXPECT_EQ (shownFolder(), longOnes.getFullPathName()) << show;
        auto* asking = content.getErrorWindow();
        ASSERT_NE (asking, nullptr);
        TestWindow::click (show ? asking->getOkButton() : asking->getNoButton());
        EXPECT_TRUE (window.messages().isEmpty()) << show;
        EXPECT_EQ (shownFolder(), (show ? second : longOnes).getFullPathName()) << show;
    }
    // The name follows the folder accepted, although the build still running was started as "Long
    // Ones".
    EXPECT_EQ (content.getAnalysingPopUp().getName(), "Second Sounds");
    // Taken after the answers, so a higher value later proves that the build moved on after them.
    // The wait also ends with the build, for then there is no progress left to wait for.
    const auto progress = content.getAnalysingPopUp().getProgress();
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return content.getAnalysingPopUp().getProgress() > progress || !content.isBuilding(); },
                                            corpusmaker::test::buildWaitLimitMs))
        << "the build went on";
    EXPECT_TRUE (content.stopBuild (corpusmaker::test::buildWaitLimitMs));
    window.waitForBuild();

    // The next START builds the folder handed over, under the name it gave.
    window.tickRates ({3, 5});
    window.start (content.getAnalysingPopUp().getName());
    ASSERT_TRUE (window.waitForBuild());
    EXPECT_EQ (content.getLastOutcome(), LibraryBuilder::Outcome::done);
    // The library records the folder it was built from, which proves that the sounds came from the
    // folder handed over and not from the one chosen before.
    EXPECT_EQ (f.root.getChildFile ("Second Sounds/NewSamplesPath.txt").loadFileAsString(), second.getFullPathName());
    // The first build was stopped, so its name must not appear in the root.
    EXPECT_FALSE (f.root.getChildFile ("Long Ones").exists());
}
