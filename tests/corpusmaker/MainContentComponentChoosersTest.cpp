// Corpusmaker's window asking through the desktop's chooser program (a stand-in for zenity): what
// it answers is taken whole, and a question closed unanswered leaves the window as if never asked.
#include "AppTestSupport.h"
#include "MessagePump.h"
#include "StandInChooser.h"
#include "TestEnvironment.h"

#include <corpusmaker/engine/LibraryBuilder.h>
#include <gtest/gtest.h>
#include <platform/NativePathChooser.h>

using corpusmaker::LibraryBuilder;
using corpusmaker::test::Fixture;
using corpusmaker::test::makeMedia;
using corpusmaker::test::TestWindow;

TEST (MainContentComponentTest, AFolderWhoseNameEndsInASpaceIsTakenFromTheDesktopsChooserAndBuiltFrom)
{
    Fixture f;
    const sonaplex::test::ScopedEnvironmentVariable noKde ("KDE_FULL_SESSION", nullptr);
    const auto media = makeMedia (f.temp.get(), "Drums ", 2, 66150);
    // Guards the setup: if the trailing space were lost here, the rest would pass without testing
    // it.
    ASSERT_EQ (media.getFileName(), "Drums ");
    const sonaplex::test::StandInChooser program (f.temp.get().getChildFile ("stand-in"), "zenity");
    program.answerRun (1, media.getFullPathName());

    TestWindow window (f.root, std::make_unique<sonaplex::platform::NativePathChooser>());
    auto& folderArea = window.content->getFolderChooserArea();
    TestWindow::click (folderArea.getFolderButton());
    // The answer comes from another process, so messages are pumped until it arrives. The label is
    // compared with the whole path: a trimmed space would never match, and the wait would run out
    // and print what the label holds.
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return folderArea.getLabel().getText() == media.getFullPathName(); },
                                            sonaplex::test::waitLimitMs))
        << folderArea.getLabel().getText();
    EXPECT_TRUE (window.content->getAnalysisSettingsArea().isEnabled());

    // Rate 0 is 44100, at which the two sounds of 66150 samples last 1.5 seconds each, long enough
    // to be used.
    window.tickRates ({0});
    window.start ("Spaced");
    ASSERT_TRUE (window.waitForBuild());
    EXPECT_EQ (window.content->getLastOutcome(), LibraryBuilder::Outcome::done) << window.messages().joinIntoString ("|");
    EXPECT_TRUE (f.root.getChildFile ("Spaced").isDirectory());
}

// The runs of the chooser program are counted from 1. Run 1 answers the folder; 2 is the first
// image question, 3 the folder question that closes it, and 4 the second image question, which
// closes 3. Switching Custom off then closes 4 without starting a fifth.
TEST (MainContentComponentTest, AnImageQuestionClosedUnansweredLeavesTheDefaultThumbnailUnsaid)
{
    Fixture f;
    const sonaplex::test::ScopedEnvironmentVariable noKde ("KDE_FULL_SESSION", nullptr);
    const auto media = makeMedia (f.temp.get(), "media", 1, 66150);
    const sonaplex::test::StandInChooser program (f.temp.get().getChildFile ("stand-in"), "zenity");
    program.answerRun (1, media.getFullPathName());
    for (const auto run : {2, 3, 4})
        program.neverAnswerRun (run);

    TestWindow window (f.root, std::make_unique<sonaplex::platform::NativePathChooser>());
    auto& folderArea = window.content->getFolderChooserArea();
    auto& settings = window.content->getAnalysisSettingsArea();
    const auto runsReach = [&] (int runs)
    { return sonaplex::test::pumpUntil ([&]
                                        { return program.runs() == runs; },
                                        sonaplex::test::waitLimitMs); };
    TestWindow::click (folderArea.getFolderButton());
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return settings.isEnabled(); },
                                            sonaplex::test::waitLimitMs));

    // The order of the cases matters, since their run numbers go on from each other. runsAfter is
    // 3 in the first, where closing means asking something else, and still 4 in the second, where
    // nothing new is asked.
    const struct
    {
        const char* what;
        juce::Button& closer;
        int run;
        int runsAfter;
    } cases[] = {
        // The chooser is the window's one: asking for the folder closes the image's question
        // (and asking for the image, the folder's).
        {"the folder asked for again", folderArea.getFolderButton(), 2, 3},
        {"Custom switched off", settings.getCustomToggle(), 4, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestWindow::click (settings.getCustomToggle());
        ASSERT_TRUE (runsReach (c.run));
        // Custom shows as chosen while its question is open, which is what lets a second click on
        // it mean switching off.
        EXPECT_TRUE (settings.getCustomToggle().getToggleState());

        TestWindow::click (c.closer);
        ASSERT_TRUE (runsReach (c.runsAfter));
        // The window must also end the program it started, not just forget its answer, so the run
        // itself has to be gone.
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return program.isGone (c.run); },
                                                sonaplex::test::waitLimitMs));
        EXPECT_TRUE (settings.getDefaultToggle().getToggleState());
        EXPECT_FALSE (settings.getCustomToggle().getToggleState());
        EXPECT_FALSE (window.content->getAnalysingPopUp().isUsingCustomThumbnail());
        EXPECT_TRUE (window.messages().isEmpty()) << window.messages().joinIntoString ("|");
    }
    // Run 3 asked for a folder and got no answer, so the folder from run 1 must still be shown.
    EXPECT_EQ (folderArea.getLabel().getText(), media.getFullPathName());
    // Run 3 was closed by the second case's image question, which the loop does not check: there
    // it waits for runs 2 and 4.
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return program.isGone (3); },
                                            sonaplex::test::waitLimitMs));
}
