// The desktop's chooser program is run with an argument list and its answer taken from its output,
// while the process keeps its working folder and environment: in a plug-in they are the host's.
// A question closed unanswered ends its chooser program, which is waited for, so a chooser that
// never answers never keeps the user from asking again.
#include <HeldDiskLooks.h>
#include <MessagePump.h>
#include <ScopedEnvironmentVariable.h>
#include <StandInChooser.h>
#include <TestEnvironment.h>

#include <gtest/gtest.h>
#include <platform/NativePathChooser.h>

#include <functional>
#include <memory>
#include <optional>

namespace sonaplex::platform
{
namespace
{
    /** What one question was told. */
    struct Told
    {
        // Three outcomes share this field: no value while the answer callback has not run, an
        // empty juce::File when the user cancelled, and the chosen path otherwise. The waits below
        // test has_value() and not the path, so a cancelled question ends them too.
        std::optional<juce::File> answer;
        bool isClosed = false;

        // The callback writes through this object's address, so a Told has to stay where it is,
        // uncopied and unmoved, for as long as its question can still be answered.
        PathChooser::Answer answerer()
        {
            return [this] (const juce::File& f)
            { answer = f; };
        }

        // Kept apart from the answer because a question that is closed gives no answer, not even
        // the empty one that stands for cancelling.
        PathChooser::Closed closer()
        {
            return [this]
            { isClosed = true; };
        }
    };
} // namespace

TEST (NativePathChooserTest, RunsTheDesktopsChooserWithArgumentsAndLeavesTheProcessAsItWas)
{
    // The space in "start folder" shows whether an argument is split on its way to the program.
    const test::ScopedTempFolder temp;
    const auto start = temp.get().getChildFile ("start folder");
    ASSERT_TRUE (start.createDirectory());
    // Neither this file nor its folder is created: the answer is compared as a path, so it need
    // not exist on the disk.
    const auto chosen = temp.get().getChildFile ("chosen folder/a sound.wav");
    const test::ScopedEnvironmentVariable noWindowId ("WINDOWID", nullptr);
    // KDE sessions set this variable. It is removed so that the desktop the tests happen to run on
    // has no say in the outcome.
    const test::ScopedEnvironmentVariable noKde ("KDE_FULL_SESSION", nullptr);

    // The two programs want the same facts in different forms. The start folder ends in a slash
    // for zenity and has none for kdialog, and the pattern "*.wav;*.aif" becomes "*.wav *.aif" for
    // zenity but "(*.wav *.aif)" for kdialog. The last case has no answer and stands for a
    // cancelled dialog.
    const struct
    {
        const char* program;
        bool isFolder;
        juce::String answer;
        // One entry per argument and in order, since kdialog tells its start folder and its filter
        // by their position.
        juce::StringArray expectedArguments;
    } cases[] = {
        {"zenity", true, chosen.getParentDirectory().getFullPathName(), {"--file-selection", "--title=Where?", "--directory", "--filename=" + start.getFullPathName() + "/"}},
        {"zenity", false, chosen.getFullPathName(), {"--file-selection", "--title=Where?", "--filename=" + start.getFullPathName() + "/", "--file-filter=*.wav *.aif"}},
        {"kdialog", true, chosen.getParentDirectory().getFullPathName(), {"--title=Where?", "--getexistingdirectory", start.getFullPathName()}},
        {"kdialog", false, chosen.getFullPathName(), {"--title=Where?", "--getopenfilename", start.getFullPathName(), "(*.wav *.aif)"}},
        {"zenity", false, {}, {"--file-selection", "--title=Where?", "--filename=" + start.getFullPathName() + "/", "--file-filter=*.wav *.aif"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.program) + (c.isFolder ? " folder " : " file ") + (c.answer.isEmpty() ? "cancelled" : c.answer));
        // A path not yet in use for each case, so that run 1 is this case's run and not one
        // recorded by the case before.
        const test::StandInChooser program (temp.get().getNonexistentChildFile ("stand-in", {}, false), c.program);
        if (c.answer.isNotEmpty())
            program.answerRun (1, c.answer);
        // Read before asking, because the check after the answer needs the folder as it was.
        const auto workingFolder = juce::File::getCurrentWorkingDirectory();

        Told told;
        NativePathChooser chooser;
        if (c.isFolder)
            chooser.chooseFolder ("Where?", start, told.answerer(), told.closer());
        else
            chooser.chooseFile ("Where?", start, "*.wav;*.aif", told.answerer(), told.closer());
        // The answer comes through the message loop, so the test has to pump it. A timeout must
        // stop the test here, as the next check reads the optional's value.
        ASSERT_TRUE (test::pumpUntil ([&]
                                      { return told.answer.has_value(); },
                                      test::waitLimitMs));

        EXPECT_EQ (*told.answer, c.answer.isEmpty() ? juce::File() : juce::File (c.answer));
        EXPECT_FALSE (told.isClosed);
        EXPECT_FALSE (chooser.isAsking());
        // The record is compared as one text, so a missing, extra or reordered argument fails. For
        // kdialog choosing a file that is six lines: four "arg=" lines, then "cwd=" and "window=".
        juce::StringArray expected;
        for (const auto& argument : c.expectedArguments)
            expected.add ("arg=" + argument);
        expected.add ("cwd=" + workingFolder.getFullPathName());
        expected.add ("window=unset");
        EXPECT_EQ (program.recorded (1), expected.joinIntoString ("\n"));
        EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), workingFolder);
        EXPECT_EQ (std::getenv ("WINDOWID"), nullptr);
        EXPECT_TRUE (program.isGone (1));
    }
}

// The look at the start folder is held back to play a disk that does not answer. One pass closes
// the question during that time, the other lets the look finish and expects the usual answer.
TEST (NativePathChooserTest, AStartFolderWhoseLookStallsFreezesNothingAndTheChooserStartsOnceItAnswers)
{
    const test::ScopedTempFolder temp;
    const test::ScopedEnvironmentVariable noKde ("KDE_FULL_SESSION", nullptr);
    const auto start = temp.get().getChildFile ("start folder");
    ASSERT_TRUE (start.createDirectory());
    const auto chosen = temp.get().getChildFile ("chosen");
    ASSERT_TRUE (chosen.createDirectory());

    // Closed while its look is held, the question ends at once and no chooser program ever runs;
    // left open, the chooser starts in the folder once the look answers.
    for (const auto closeWhileHeld : {true, false})
    {
        SCOPED_TRACE (closeWhileHeld ? "closed while held" : "left open");
        const test::StandInChooser program (temp.get().getNonexistentChildFile ("stand-in", {}, false), "zenity");
        // Set for both passes: if the closed question launched the program after all, it would
        // answer, and the checks on runs and answer would show it.
        program.answerRun (1, chosen.getFullPathName());
        // Has to exist before the question is asked, or the look at the start folder could be over
        // before anything holds it.
        test::HeldDiskLooks held;

        Told told;
        NativePathChooser chooser;
        chooser.chooseFolder ("Where?", start, told.answerer(), told.closer());
        // Without this wait the checks below could pass merely because the look had not begun yet.
        ASSERT_TRUE (test::pumpUntil ([&]
                                      { return held.getNumHeld() > 0; },
                                      test::waitLimitMs));

        // The message loop runs on while the disk does not answer, and the question stays open.
        auto handled = false;
        // The flag changes only when the loop dispatches this message, which it could not do if
        // the message thread were waiting for the disk.
        juce::MessageManager::callAsync ([&handled]
                                         { handled = true; });
        EXPECT_TRUE (test::pumpUntil ([&]
                                      { return handled; },
                                      test::waitLimitMs));
        EXPECT_TRUE (chooser.isAsking());
        EXPECT_EQ (program.runs(), 0);

        if (closeWhileHeld)
        {
            // No message is pumped between this call and the next two checks, so the closed
            // callback has to run inside the call.
            chooser.closeQuestion();
            EXPECT_TRUE (told.isClosed);
            EXPECT_FALSE (chooser.isAsking());
            // Released after the closing, so that the look answers for a question that is already
            // over.
            held.release();
            // Its look answers, and launches nothing.
            ASSERT_TRUE (test::HeldDiskLooks::waitForEarlierAnswers (test::waitLimitMs));
            EXPECT_FALSE (chooser.isAsking());
            EXPECT_EQ (program.runs(), 0);
            EXPECT_FALSE (told.answer.has_value());
            continue;
        }

        held.release();
        ASSERT_TRUE (test::pumpUntil ([&]
                                      { return told.answer.has_value(); },
                                      test::waitLimitMs));
        EXPECT_EQ (*told.answer, chosen);
        EXPECT_FALSE (told.isClosed);
        // The start folder still reaches the program after the delay, with the trailing slash
        // zenity is given.
        EXPECT_TRUE (program.recorded (1).contains ("arg=--filename=" + start.getFullPathName() + "/"));
    }
}

// Names that begin or end with spaces or tabs must come back whole. If "sounds " were trimmed, the
// answer would name "sounds", which was not created, so both the comparison and the exists check
// would fail.
TEST (NativePathChooserTest, AnAnswerLosesOnlyItsLineEnd)
{
    const test::ScopedTempFolder temp;
    const test::ScopedEnvironmentVariable noKde ("KDE_FULL_SESSION", nullptr);

    // Spaces belong to names; JUCE's own dialog keeps them too.
    const struct
    {
        const char* program;
        bool isFolder;
        juce::String name;
    } cases[] = {
        {"zenity", true, "sounds "},
        {"zenity", true, " sounds"},
        {"kdialog", true, "two  spaces  "},
        {"zenity", false, "a sound.wav "},
        {"kdialog", false, "\ta tab\t"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.program) + " \"" + c.name + "\"");
        const auto chosen = temp.get().getChildFile ("answers").getChildFile (c.name);
        // Created for real, unlike in the first test, because the answer is also checked to exist.
        ASSERT_TRUE (c.isFolder ? chosen.createDirectory().wasOk() : chosen.create().wasOk());
        // Makes sure the name kept its spaces up to here. Otherwise the test would compare two
        // names that were trimmed alike.
        ASSERT_EQ (chosen.getFileName(), c.name);
        const test::StandInChooser program (temp.get().getNonexistentChildFile ("stand-in", {}, false), c.program);
        program.answerRun (1, chosen.getFullPathName());

        Told told;
        NativePathChooser chooser;
        // No closed callback is passed in this test; both kinds of question can be asked without
        // one.
        if (c.isFolder)
            chooser.chooseFolder ("Where?", temp.get(), told.answerer());
        else
            chooser.chooseFile ("Where?", temp.get(), "*", told.answerer());
        ASSERT_TRUE (test::pumpUntil ([&]
                                      { return told.answer.has_value(); },
                                      test::waitLimitMs));
        EXPECT_EQ (told.answer->getFullPathName(), chosen.getFullPathName());
        EXPECT_TRUE (told.answer->exists());
    }
}

// Four ways to end a question while its program hangs. Each must get rid of the program, and they
// differ in whether the asker is told and whether another question follows.
TEST (NativePathChooserTest, AQuestionClosedUnansweredEndsItsChooserProgramWaitsForItAndAsksAgain)
{
    const test::ScopedTempFolder temp;
    const test::ScopedEnvironmentVariable noKde ("KDE_FULL_SESSION", nullptr);
    const auto later = temp.get().getChildFile ("asked again");
    ASSERT_TRUE (later.createDirectory());

    const struct
    {
        const char* what;
        // Takes the owning pointer by reference so that one case can destroy the chooser, and the
        // second Told for the case that asks anew.
        std::function<void (std::unique_ptr<NativePathChooser>&, Told&)> close;
        // False just for the destroyed chooser, whose asker gets neither callback.
        bool isClosedCalled;
        bool asksAgain;
    } cases[] = {
        {"a new question", [&] (std::unique_ptr<NativePathChooser>& chooser, Told& second)
         { chooser->chooseFolder ("Again?", temp.get(), second.answerer(), second.closer()); },
         true,
         true},
        {"closeQuestion", [] (std::unique_ptr<NativePathChooser>& chooser, Told&)
         { chooser->closeQuestion(); },
         true,
         false},
        {"closeEveryQuestion", [] (std::unique_ptr<NativePathChooser>&, Told&)
         { NativePathChooser::closeEveryQuestion(); },
         true,
         false},
        // The asker goes with it: neither callback.
        {"the chooser going", [] (std::unique_ptr<NativePathChooser>& chooser, Told&)
         { chooser.reset(); },
         false,
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const test::StandInChooser program (temp.get().getNonexistentChildFile ("stand-in", {}, false), "zenity");
        // Run 1 hangs, so nothing but the closing can end it. Run 2 has an answer ready for the
        // case that asks again; the other cases do not get that far.
        program.neverAnswerRun (1);
        program.answerRun (2, later.getFullPathName());

        auto chooser = std::make_unique<NativePathChooser>();
        Told first, second;
        chooser->chooseFolder ("Where?", temp.get(), first.answerer(), first.closer());
        // The program has to be running before the question is closed, or there would be nothing
        // to end.
        ASSERT_TRUE (test::pumpUntil ([&]
                                      { return program.runs() == 1; },
                                      test::waitLimitMs));
        EXPECT_TRUE (chooser->isAsking());

        c.close (chooser, second);
        // Told before the call that closed it returns: an asker settles what waited on the answer at once.
        EXPECT_EQ (first.isClosed, c.isClosedCalled);
        ASSERT_TRUE (test::pumpUntil ([&]
                                      { return program.isGone (1); },
                                      test::waitLimitMs))
            << "the chooser program that never answered was not ended and waited for";

        if (c.asksAgain)
        {
            ASSERT_TRUE (test::pumpUntil ([&]
                                          { return second.answer.has_value(); },
                                          test::waitLimitMs));
            EXPECT_EQ (*second.answer, later);
            EXPECT_FALSE (second.isClosed);
        }
        // Delivers what is still queued, so that a late answer to the first question would arrive
        // before the check that there is none.
        test::pumpMessages (0);
        EXPECT_FALSE (first.answer.has_value());
        // The pointer is null in the case that destroyed the chooser, so it is tested before use.
        EXPECT_TRUE (chooser == nullptr || !chooser->isAsking());
    }
}

// Covers the gap between a program's end and the delivery of its answer. The first program has
// already printed "early" when the second question comes, and that path must reach neither asker.
TEST (NativePathChooserTest, AnAnswerNotYetTakenWhenANewQuestionComesNoLongerCounts)
{
    const test::ScopedTempFolder temp;
    const test::ScopedEnvironmentVariable noKde ("KDE_FULL_SESSION", nullptr);
    const auto early = temp.get().getChildFile ("early");
    const auto asked = temp.get().getChildFile ("asked again");
    ASSERT_TRUE (early.createDirectory());
    ASSERT_TRUE (asked.createDirectory());
    const test::StandInChooser program (temp.get().getChildFile ("stand-in"), "kdialog");
    program.answerRun (1, early.getFullPathName());
    program.answerRun (2, asked.getFullPathName());

    NativePathChooser chooser;
    Told first, second;
    chooser.chooseFolder ("Where?", temp.get(), first.answerer(), first.closer());
    // Launched once its start folder was looked at off the message thread (the answers come in
    // order); then the program prints its answer and ends, and no message has taken it yet.
    ASSERT_TRUE (test::HeldDiskLooks::waitForEarlierAnswers (test::waitLimitMs));
    ASSERT_TRUE (program.waitUntilEnded (1, test::waitLimitMs));
    // Nothing has pumped messages since the first question, so its answer is still undelivered
    // when this call closes it.
    chooser.chooseFolder ("Again?", temp.get(), second.answerer(), second.closer());
    EXPECT_TRUE (first.isClosed);

    ASSERT_TRUE (test::pumpUntil ([&]
                                  { return second.answer.has_value(); },
                                  test::waitLimitMs));
    // A leftover from the first run would show here as "early" in place of "asked again".
    EXPECT_EQ (*second.answer, asked);
    EXPECT_FALSE (first.answer.has_value());
    EXPECT_TRUE (program.isGone (1));
}

// Closes the questions of several choosers in one static call, with one of them idle and one that
// asks anew while the call is still under way.
TEST (NativePathChooserTest, EveryChooserOfTheProcessClosesItsQuestionAtOnceAndMayAskAgain)
{
    const test::ScopedTempFolder temp;
    const test::ScopedEnvironmentVariable noKde ("KDE_FULL_SESSION", nullptr);
    const test::StandInChooser program (temp.get().getChildFile ("stand-in"), "zenity");
    // With no run answering, whatever ends here was ended by the closing. Run 3 belongs to the
    // question asked from the closed callback.
    for (const auto run : {1, 2, 3})
        program.neverAnswerRun (run);

    // The idle chooser has no question open, and closing them all must pass over it without harm.
    NativePathChooser one, other, idle;
    Told toldOne, toldOther, toldAgain;
    one.chooseFolder ("One?", temp.get(), toldOne.answerer(), toldOne.closer());
    other.chooseFile ("Other?", temp.get(), "*.png", toldOther.answerer(), [&]
                      {
                          toldOther.isClosed = true;
                          // An asker that asks again from its closed callback is left asking.
                          other.chooseFolder ("Again?", temp.get(), toldAgain.answerer(), toldAgain.closer()); });
    // Both programs have to be up first, so that the closing has two to end.
    ASSERT_TRUE (test::pumpUntil ([&]
                                  { return program.runs() == 2; },
                                  test::waitLimitMs));

    NativePathChooser::closeEveryQuestion();
    EXPECT_TRUE (toldOne.isClosed);
    EXPECT_TRUE (toldOther.isClosed);
    EXPECT_FALSE (one.isAsking());
    EXPECT_FALSE (idle.isAsking());
    // The question asked inside the callback must survive the call that was closing the others, so
    // this chooser is asking while the first is not.
    EXPECT_TRUE (other.isAsking());
    ASSERT_TRUE (test::pumpUntil ([&]
                                  { return program.runs() == 3 && program.isGone (1) && program.isGone (2); },
                                  test::waitLimitMs));
    EXPECT_FALSE (toldAgain.isClosed);
    EXPECT_FALSE (toldOne.answer.has_value() || toldOther.answer.has_value() || toldAgain.answer.has_value());
}

// JUCE's own dialog, where the desktop has no chooser program: modal in the process, it holds
// every other window's buttons while it is open, so a question closed unanswered closes it.
TEST (NativePathChooserDisplayTest, JucesOwnDialogClosesWithItsQuestion)
{
    // The dialog is a real window, so without a display there is nothing to test and the test is
    // skipped, not failed.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (run through CTest, under Xvfb)";
    const test::ScopedTempFolder temp;
    const auto noPrograms = temp.get().getChildFile ("no programs");
    ASSERT_TRUE (noPrograms.createDirectory());
    // With an empty folder as the whole PATH neither zenity nor kdialog can be found, which leaves
    // JUCE's own dialog.
    const test::ScopedEnvironmentVariable path ("PATH", noPrograms.getFullPathName().toRawUTF8());

    // Gives null both when nothing is modal and when the modal component is of another type, so it
    // can serve as the condition of the waits.
    const auto openDialog = []
    { return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()); };

    NativePathChooser chooser;
    Told first, second;
    // Each dialog opens once its start folder was looked at off the message thread.
    chooser.chooseFolder ("Where?", temp.get(), first.answerer(), first.closer());
    ASSERT_TRUE (test::pumpUntil ([&]
                                  { return openDialog() != nullptr; },
                                  test::waitLimitMs));
    // A SafePointer turns null when its component is deleted, so the dialog can be checked after
    // its end without touching freed memory.
    const juce::Component::SafePointer<juce::Component> firstDialog (openDialog());
    EXPECT_TRUE (firstDialog->isOnDesktop());

    chooser.chooseFile ("Again?", temp.get(), "*.png", second.answerer(), second.closer());
    EXPECT_TRUE (first.isClosed);
    // Checked with no pumping in between: the first dialog is deleted, not just hidden, by the
    // time the new question's call returns.
    EXPECT_EQ (firstDialog, nullptr);
    ASSERT_TRUE (test::pumpUntil ([&]
                                  { return openDialog() != nullptr; },
                                  test::waitLimitMs));
    // Two would mean that the earlier dialog was still blocking the other windows.
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 1);

    NativePathChooser::closeEveryQuestion();
    EXPECT_TRUE (second.isClosed);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    EXPECT_FALSE (chooser.isAsking());
    // Lets leftover messages of both dialogs run before checking that neither gave an answer.
    test::pumpMessages (0);
    EXPECT_FALSE (first.answer.has_value() || second.answer.has_value());
}
} // namespace sonaplex::platform
