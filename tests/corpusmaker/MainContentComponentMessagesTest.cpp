/*
 * Runs real builds in a test window and checks the message windows and questions that come of
 * them: that their buttons can be seen and pressed, and that what they say fits the state of the
 * build. Media is made in a temporary folder, chosen, given rates and a name, and started; the
 * messages, the outcome and the folders on disk are then compared. The tests about stopping keep a
 * marker file in an older library to see that it survives. Several cases share one library root,
 * so a case must leave the root as the next one needs it, or START would ask about replacing.
 */
#include "AppTestSupport.h"
#include "MessagePump.h"
#include "TestAudio.h"

#include <corpusmaker/engine/BuildHold.h>
#include <corpusmaker/engine/BuildMessages.h>
#include <corpusmaker/engine/LibraryBuilder.h>
#include <gtest/gtest.h>

#include <filesystem>

// The window's message windows and questions, painted and answered as a user sees and answers them.

using corpusmaker::BuildMessages;
using corpusmaker::ErrorWindow;
using corpusmaker::LibraryBuilder;
using corpusmaker::test::Fixture;
using corpusmaker::test::TestWindow;

namespace
{
// Whether the window shows the whole button: every row of its rectangle on the window changes
// when the button is left out of the painting.
testing::AssertionResult drawnWhole (juce::Component& content, juce::Button& button)
{
    // The button lies inside a message window, so its rectangle is first brought into the
    // content's coordinates, the ones both paintings use. A button partly outside is reported
    // here, before any pixel outside the image is read.
    const auto area = content.getLocalArea (&button, button.getLocalBounds());
    if (!content.getLocalBounds().contains (area))
        return testing::AssertionFailure() << button.getButtonText() << " at " << area.toString() << " lies outside the window";
    // Two paintings differ just where the button itself is seen. If another window lies over a row
    // of it, that row looks the same with and without the button, and the row counts as not drawn.
    // The button is made visible again before the comparison, so the caller can still click it.
    const auto with = corpusmaker::test::paintToImage (content);
    button.setVisible (false);
    const auto without = corpusmaker::test::paintToImage (content);
    button.setVisible (true);
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        // One differing pixel is enough for a row, so the inner loop stops at the first.
        bool differs = false;
        for (int x = area.getX(); x < area.getRight() && !differs; ++x)
            differs = with.getPixelAt (x, y) != without.getPixelAt (x, y);
        if (!differs)
            return testing::AssertionFailure() << "row " << y - area.getY() << " of " << button.getButtonText() << " at " << area.toString() << " is not drawn";
    }
    return testing::AssertionSuccess();
}

// The visible message windows, the top one first.
std::vector<ErrorWindow*> openWindowsTopFirst (juce::Component& content)
{
    std::vector<ErrorWindow*> windows;
    // JUCE keeps children from back to front, so counting down from the last gives the top window
    // first.
    for (int i = content.getNumChildComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<ErrorWindow*> (content.getChildComponent (i)); window != nullptr && window->isVisible())
            windows.push_back (window);
    return windows;
}

// A file name of the most bytes a name can have (255), from start and a number; filler repeats
// to fill it (a byte that is not UTF-8 is shown as four characters, "\xE9").
std::string longestName (const std::string& start, int number, char filler = 'x')
{
    // For "short" and 1 the name begins "short 1 ", 8 bytes; 255 - 4 - 8 = 243 fillers and the 4
    // bytes of ".wav" make 255. The subtraction is unsigned, so start and number together must
    // stay below 251 bytes.
    auto name = start + " " + std::to_string (number) + " ";
    name.append (255 - 4 - name.size(), filler);
    return name + ".wav";
}
} // namespace

TEST (MainContentComponentTest, TheLongestEndTextsLeaveEveryButtonWholeOnThePaintedWindow)
{
    // Each kind of end text at its longest, from real builds: seven files of each kind that is
    // named, every one with the longest name a file can have.
    Fixture f;
    using corpusmaker::test::noise;
    using corpusmaker::test::writeMonoWav;
    // Each kind is a bit of its own, so a case can ask for any mix with | and fill can test each
    // with &.
    enum Kind
    {
        good = 1,
        tooShort = 2,
        unreadable = 4,
        notUtf8 = 8,
        oneSecond = 16,
        skipped = 32
    };
    // Makes a folder holding the kinds asked for. Lengths are in samples at 44100: 66150 is 1.5
    // seconds and usable, 22050 is half a second and too short, 44100 is exactly one second, which
    // is kept but gives no frame to play.
    const auto fill = [&] (const juce::String& name, int kinds)
    {
        const auto media = f.temp.get().getChildFile (name);
        media.createDirectory();
        const auto path = [&] (const std::string& file)
        { return juce::File (media.getFullPathName() + "/" + juce::String::fromUTF8 (file.c_str())); };
        if ((kinds & good) != 0)
            writeMonoWav (media.getChildFile ("good.wav"), noise (66150, 1), 44100);
        for (int i = 1; i <= 7; ++i)
        {
            if ((kinds & tooShort) != 0)
                writeMonoWav (path (longestName ("short", i)), noise (22050, static_cast<uint64_t> (10 + i)), 44100);
            // Written in place: a replacement goes through a sibling with a longer name, which cannot be.
            if ((kinds & unreadable) != 0)
            {
                EXPECT_TRUE (path (longestName ("broken", i)).appendText ("not a sound"));
            }
            if ((kinds & oneSecond) != 0)
                writeMonoWav (path (longestName ("second", i)), noise (44100, static_cast<uint64_t> (20 + i)), 44100);
            if ((kinds & notUtf8) != 0)
            {
                // The sound is written under a plain name and then moved with std::filesystem,
                // which takes the name's bytes as they stand; a lone 0xE9 is not valid UTF-8. The
                // move also frees source.wav for the next round.
                const auto source = f.temp.get().getChildFile ("source.wav");
                writeMonoWav (source, noise (66150, static_cast<uint64_t> (30 + i)), 44100);
                std::filesystem::rename (source.getFullPathName().toStdString(), media.getFullPathName().toStdString() + "/" + longestName ("name", i, '\xe9'));
            }
        }
        if ((kinds & skipped) != 0)
        {
            media.getChildFile ("notes.txt").replaceWithText ("not read");
            media.getChildFile ("more sounds").createDirectory();
        }
        return media;
    };

    // Two windows are expected where a library is kept: the report that it is done and, apart from
    // it, the text about the files. Where nothing is kept, one window holds everything. The second
    // and third cases differ just in the one-second files, which are read but give no frame.
    const struct
    {
        const char* what;
        int kinds;
        LibraryBuilder::Outcome outcome;
        int windows;
    } cases[] = {
        {"kept, with every kind of file left out", good | tooShort | unreadable | notUtf8 | oneSecond | skipped, LibraryBuilder::Outcome::done, 2},
        {"none usable", tooShort | unreadable | notUtf8 | skipped, LibraryBuilder::Outcome::notUsable, 1},
        {"no frame to play", tooShort | unreadable | notUtf8 | oneSecond | skipped, LibraryBuilder::Outcome::notUsable, 1},
        {"no samples", skipped, LibraryBuilder::Outcome::notUsable, 1},
    };

    for (const auto& c : cases)
    {
        TestWindow window (f.root);
        window.chooseFolder (fill (c.what, c.kinds));
        window.tickRates ({0});
        window.start ("Longest");
        ASSERT_TRUE (window.waitForBuild()) << c.what;
        EXPECT_EQ (window.content->getLastOutcome(), c.outcome) << c.what;
        auto open = openWindowsTopFirst (*window.content);
        ASSERT_EQ (static_cast<int> (open.size()), c.windows) << c.what << ": " << window.messages().joinIntoString ("|");
        // The first case alone has every bit set. The check of the length shows that its text
        // really is a long one; with a short text the button test below would prove little.
        if (c.kinds == (good | tooShort | unreadable | notUtf8 | oneSecond | skipped))
        {
            EXPECT_GT (open.front()->getMessage().length(), 2000) << c.what << ": not the longest text";
            corpusmaker::test::saveScreenshot (*window.content, "7-longest-end-text");
        }

        // Each window, from the top one down as they are answered, shows its whole OK.
        while (!open.empty())
        {
            auto& ok = open.front()->getOkButton();
            EXPECT_TRUE (drawnWhole (*window.content, ok)) << c.what << ":\n"
                                                           << open.front()->getMessage();
            // Answering takes the top window away and uncovers the next, so the list is taken
            // afresh after each click, and the loop ends when none is left.
            TestWindow::click (ok);
            open = openWindowsTopFirst (*window.content);
        }
        // The first case leaves a library named "Longest"; were it still there, another START
        // under that name would ask about replacing it instead of building.
        f.root.deleteRecursively();
    }
}

TEST (MainContentComponentTest, QuestionsAboutABuildGoWhenTheBuildEnds)
{
    // A folder handed over and a close asked for during a build, each with a build that is
    // cancelled and one that finishes.
    Fixture f;
    // Twenty-four sounds of 200000 samples, about 4.5 seconds each at 44100, keep the build
    // running long enough for the question to be put during it.
    const auto building = corpusmaker::test::makeMedia (f.temp.get(), "Building", 24, 200000);
    const auto handed = corpusmaker::test::makeMedia (f.temp.get(), "Handed Over", 1, 60000);
    // The same question has two wordings, with the folder's path between the same kind of start
    // and end. The first speaks of a running build and must give way to the second once the build
    // is over.
    const auto whileBuilding = juce::String (BuildMessages::showFolderWhileBuilding) + handed.getFullPathName() + BuildMessages::showFolderForNextLibrary;
    const auto afterBuild = juce::String (BuildMessages::showFolderAfterBuild) + handed.getFullPathName() + BuildMessages::showFolderForNextLibrary;

    const struct
    {
        const char* what;
        bool closeAsked; // else a folder handed over
        bool cancelled;  // else finished
    } cases[] = {
        {"folder handed over, build cancelled", false, true},
        {"folder handed over, build finished", false, false},
        {"close asked for, build cancelled", true, true},
        {"close asked for, build finished", true, false},
    };

    for (const auto& c : cases)
    {
        TestWindow window (f.root);
        auto& content = *window.content;
        window.chooseFolder (building);
        window.tickRates ({0});
        window.start ("Building");
        // The test needs a running build here: without one a folder would be shown at once and a
        // close carried out at once, with no question asked.
        ASSERT_TRUE (content.isBuilding()) << c.what;

        int closes = 0;
        if (c.closeAsked)
        {
            content.closeRequested ([&]
                                    { ++closes; });
            EXPECT_EQ (window.messages(), juce::StringArray (BuildMessages::closeWhileBuilding)) << c.what;
        }
        else
        {
            EXPECT_EQ (content.handOverFolder (handed), corpusmaker::MainContentComponent::HandedFolder::asked) << c.what;
            EXPECT_EQ (window.messages(), juce::StringArray (whileBuilding)) << c.what;
        }

        if (c.cancelled)
            TestWindow::click (content.getAnalysingPopUp().getCancelButton());
        ASSERT_TRUE (window.waitForBuild()) << c.what;
        EXPECT_EQ (content.getLastOutcome(), c.cancelled ? LibraryBuilder::Outcome::stopped : LibraryBuilder::Outcome::done) << c.what;

        // What is open now says only what is true: no question about closing (nor a close), and
        // the folder asked about again without the build, under the report.
        juce::StringArray expected;
        // The expected texts are built in the order in which the windows lie, bottom first. A
        // cancelled build has no report, so with a close asked for nothing at all is left open.
        if (!c.closeAsked)
            expected.add (afterBuild);
        if (!c.cancelled)
            expected.add (BuildMessages::done);
        EXPECT_EQ (window.messages(), expected) << c.what;
        EXPECT_EQ (content.getCloseQuestion(), nullptr) << c.what;
        // A close asked for but not confirmed lapses with its question: the end of the build,
        // however it came, must not close the window by itself.
        EXPECT_EQ (closes, 0) << c.what;

        if (!c.closeAsked)
        {
            // The question is found by its text because, after a finished build, the report lies
            // over it and the top window would be the wrong one.
            for (auto* child : content.getChildren())
                if (auto* question = dynamic_cast<ErrorWindow*> (child); question != nullptr && question->getMessage() == afterBuild)
                    TestWindow::click (question->getOkButton());
            EXPECT_EQ (content.getFolderChooserArea().getLabel().getText(), handed.getFullPathName()) << c.what << ": SHOW shows it";
        }
        // A finished case leaves the library "Building" in the root, and the next case starts one
        // of the same name, so the root is cleared.
        f.root.deleteRecursively();
    }
}

TEST (MainContentComponentTest, ClosingDuringABuildAsksAndOnlyStopEndsItKeepingTheOldLibrary)
{
    Fixture f;
    const auto media = corpusmaker::test::makeMedia (f.temp.get(), "long", 40, 200000);
    const auto old = f.root.getChildFile ("Kept");
    ASSERT_TRUE (old.getChildFile ("Clustering").createDirectory());
    // The marker shows which library stands at the end: a new build would not contain old.txt.
    ASSERT_TRUE (old.getChildFile ("old.txt").replaceWithText ("old"));

    TestWindow window (f.root);
    auto& content = *window.content;
    int closes = 0;
    const auto close = [&]
    { ++closes; };

    // Idle: closed at once.
    content.closeRequested (close);
    EXPECT_EQ (closes, 1);
    EXPECT_TRUE (window.messages().isEmpty());
    // Back to zero, so that the later counts speak of the close during the build alone.
    closes = 0;

    // A build that replaces the old library.
    window.chooseFolder (media);
    window.tickRates ({0, 3, 5});
    window.start ("Kept");
    // The name is taken, so START asks first, and the build begins with this answer.
    TestWindow::click (content.getErrorWindow()->getOkButton()); // REPLACE
    ASSERT_TRUE (content.isBuilding());
    // Tells whether the build still moves: it waits for progress beyond the value at the call. The
    // wait also ends if the build does, so a build that died fails at once instead of using up the
    // whole limit, and the last isBuilding turns that case into false.
    const auto goesOn = [&]
    {
        const auto progress = content.getAnalysingPopUp().getProgress();
        return sonaplex::test::pumpUntil ([&]
                                          { return content.getAnalysingPopUp().getProgress() > progress || !content.isBuilding(); },
                                          corpusmaker::test::buildWaitLimitMs)
               && content.isBuilding();
    };

    // Asked, once however often the close button is pressed; CONTINUE lets the build go on.
    content.closeRequested (close);
    content.closeRequested (close);
    // Comparing with an array of one text shows that the second request added no second question.
    EXPECT_EQ (window.messages(), juce::StringArray (BuildMessages::closeWhileBuilding));
    ASSERT_NE (content.getCloseQuestion(), nullptr);
    EXPECT_EQ (content.getCloseQuestion()->getOkButton().getButtonText(), BuildMessages::stopAndClose);
    EXPECT_EQ (content.getCloseQuestion()->getNoButton().getButtonText(), BuildMessages::keepBuilding);
    corpusmaker::test::saveScreenshot (content, "8-close-question");
    EXPECT_TRUE (goesOn()) << "the build went on under the question";
    TestWindow::click (content.getCloseQuestion()->getNoButton());
    EXPECT_TRUE (window.messages().isEmpty());
    EXPECT_TRUE (goesOn()) << "the build went on after CONTINUE";
    EXPECT_EQ (closes, 0);

    // STOP: the build ends as a cancelled one does, the old library stays whole, and the window closes.
    content.closeRequested (close);
    ASSERT_NE (content.getCloseQuestion(), nullptr);
    TestWindow::click (content.getCloseQuestion()->getOkButton());
    // One close, although the button was pressed three times during the build: the two requests
    // answered by CONTINUE must not be carried out later.
    EXPECT_EQ (closes, 1);
    ASSERT_TRUE (window.waitForBuild());
    EXPECT_EQ (content.getLastOutcome(), LibraryBuilder::Outcome::stopped);
    EXPECT_EQ (old.getChildFile ("old.txt").loadFileAsString(), "old");
    // The old "Kept" is the root's one entry, so no part of the new library was moved in beside
    // it; the staging folder, where builds are put together, is gone too.
    EXPECT_EQ (f.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_FALSE (f.staging.exists());
}

// Holds a build at four moments and stops it there. What was asked to follow must come once, after
// the build has ended, and the old library must be untouched even when the new one was complete
// but for its publishing.
TEST (MainContentComponentTest, WhatFollowsAStopComesOnceTheBuildHasEndedAtEveryMomentAndTheOldLibraryStays)
{
    using corpusmaker::BuildHold;
    Fixture f;
    const auto media = corpusmaker::test::makeMedia (f.temp.get(), "media", 3, 100000);
    const auto old = f.root.getChildFile ("Kept");
    ASSERT_TRUE (old.getChildFile ("Clustering").createDirectory());
    ASSERT_TRUE (old.getChildFile ("old.txt").replaceWithText ("old"));
    const auto hold = f.temp.get().getChildFile ("held");
    // An ASSERT that fails returns from the test at once; the destructor still disarms the hold,
    // so it cannot catch a build of a later test.
    const struct Disarm
    {
        ~Disarm() { BuildHold::disarm(); }
    } disarm;

    {
        // Without a build it follows at once.
        TestWindow window (f.root);
        int calls = 0;
        window.content->stopBuildThen ([&]
                                       { ++calls; });
        EXPECT_EQ (calls, 1);
    }

    // Each moment is met by holding the build there until it is asked to stop.
    const struct
    {
        const char* what;
        BuildHold::Moment moment;
    } cases[] = {
        {"before the first file", BuildHold::Moment::beforeFirstFile},
        {"between files", BuildHold::Moment::betweenFiles},
        {"while a library database is written", BuildHold::Moment::writingDatabase},
        {"just before the library is published", BuildHold::Moment::beforePublish},
    };
    for (const auto& c : cases)
    {
        // Armed before START, since the first moment may pass soon after the build begins.
        BuildHold::arm (c.moment, hold);
        TestWindow window (f.root);
        auto& content = *window.content;
        window.chooseFolder (media);
        window.tickRates ({0, 3});
        window.start ("Kept");
        TestWindow::click (content.getErrorWindow()->getOkButton()); // REPLACE
        // The build makes the file when it reaches the moment, so its existence tells that the
        // stop will meet the build exactly there.
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return hold.existsAsFile(); },
                                                corpusmaker::test::buildWaitLimitMs))
            << c.what;

        int calls = 0;
        bool buildEndedFirst = false;
        content.stopBuildThen ([&]
                               {
                                   ++calls;
                                   // Read inside the callback, at the moment it is called; a check
                                   // after the wait could not tell whether the build had ended
                                   // before or after the call.
                                   buildEndedFirst = !content.isBuilding(); });
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return calls > 0; },
                                                corpusmaker::test::buildWaitLimitMs))
            << c.what;
        EXPECT_EQ (calls, 1) << c.what;
        EXPECT_TRUE (buildEndedFirst) << c.what;
        // Deleting the file is the other way to let a held build go on. As it is still there, the
        // stop alone ended the hold.
        EXPECT_TRUE (hold.existsAsFile()) << c.what << ": the build was let go, not stopped";
        EXPECT_EQ (content.getLastOutcome(), LibraryBuilder::Outcome::stopped) << c.what;
        EXPECT_TRUE (window.messages().isEmpty()) << c.what;
        EXPECT_EQ (old.getChildFile ("old.txt").loadFileAsString(), "old") << c.what;
        EXPECT_EQ (f.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << c.what;
        EXPECT_FALSE (f.staging.exists()) << c.what;
        // A file left over would end the next case's wait before its build had reached the moment.
        ASSERT_TRUE (hold.deleteFile());
    }
}
