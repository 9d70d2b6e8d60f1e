/*
 * Checks that folders, documents and web addresses reach xdg-open as one unaltered argument, that
 * unsuitable targets are refused with a message, and that programs are started with their
 * arguments intact. A RecordingOpener takes the place of xdg-open and has to exist before the
 * first request. It keeps its calls for its whole life, so the tests count on from the calls made
 * before. Launches run beside the test, which therefore waits for a record to appear before
 * reading it. The forms that work off the message thread are held back at the disk and then
 * compared with the same rules.
 */
#include <HeldDiskLooks.h>
#include <MessagePump.h>
#include <RecordingOpener.h>
#include <TestEnvironment.h>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <optional>
#include <platform/Opener.h>

namespace sonaplex::platform
{
namespace
{
    // A file or folder whose name a shell would run as a command.
    const juce::String hostileName ("$(touch pwned)");

    // A shell that expanded "$(touch pwned)" would leave a file "pwned" in its working folder.
    // That may be the test's folder or the folder of the process, so both are searched.
    bool nothingWasRun (const juce::File& folder)
    {
        return !folder.getChildFile ("pwned").exists() && !juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists();
    }
} // namespace

// The names and the address are full of characters a shell acts on, such as ";", "&", backticks
// and "$(". They must arrive letter for letter.
TEST (OpenerTest, OpensEachTargetWithOneArgumentAndNoShell)
{
    const test::RecordingOpener opener;
    const test::ScopedTempFolder temp;
    const auto folder = temp.get().getChildFile (hostileName);
    ASSERT_TRUE (folder.createDirectory());
    const auto document = folder.getChildFile ("notes; rm -rf ~ `id`.txt");
    ASSERT_TRUE (document.replaceWithText ("x"));

    const struct
    {
        const char* what;
        std::function<juce::Result()> open;
        // For a revealed file this is the folder that holds it, not the file itself.
        juce::String expectedArgument;
    } cases[] = {
        {"folder", [&]
         { return openFolder (folder); },
         folder.getFullPathName()},
        {"document", [&]
         { return openDocument (document); },
         document.getFullPathName()},
        {"revealed file opens its folder", [&]
         { return revealFile (document); },
         folder.getFullPathName()},
        {"web page", []
         { return openWebPage ("https://example.org/a?b=$(id)&c='d';ls`id`"); },
         "https://example.org/a?b=$(id)&c='d';ls`id`"},
    };

    // Calls add up over the cases, as one opener serves them all: the third case waits for three
    // calls and looks at the last.
    int expectedCalls = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (c.open().wasOk());
        const auto calls = opener.waitForCalls (++expectedCalls);
        // Stops the test on a missing call, since back() on an empty list would be undefined.
        ASSERT_EQ ((int) calls.size(), expectedCalls);
        // Compares the whole argument list with a list of one, so a target split at its spaces
        // fails even if its first part is right.
        EXPECT_EQ (calls.back(), juce::StringArray (c.expectedArgument));
    }

    EXPECT_TRUE (nothingWasRun (temp.get()));
}

// Every refusal must come back as a failed Result with a text to show, and must leave no trace of
// a launch.
TEST (OpenerTest, RefusesWhatCannotBeOpenedAndStartsNothing)
{
    const test::RecordingOpener opener;
    const test::ScopedTempFolder temp;
    // Written without permission to execute. If it were run all the same, it would leave a file
    // "started" in the working folder, which the last check looks for.
    const auto notExecutable = temp.get().getChildFile ("script.sh");
    ASSERT_TRUE (notExecutable.replaceWithText ("#!/bin/sh\ntouch started\n", false, false, "\n"));

    const struct
    {
        const char* what;
        std::function<juce::Result()> open;
    } cases[] = {
        {"missing document", [&]
         { return openDocument (temp.get().getChildFile ("missing.pdf")); }},
        {"folder given as document", [&]
         { return openDocument (temp.get()); }},
        {"missing folder", [&]
         { return openFolder (temp.get().getChildFile ("missing")); }},
        {"nothing to reveal", [&]
         { return revealFile (temp.get().getChildFile ("missing.wav")); }},
        {"not a web address", []
         { return openWebPage ("javascript:alert(1)"); }},
        {"file address", []
         { return openWebPage ("file:///etc/passwd"); }},
        {"address with spaces", []
         { return openWebPage ("https://example.org/a b"); }},
        {"missing program", [&]
         { return startProgram (temp.get().getChildFile ("Corpusmaker")); }},
        {"program not executable", [&]
         { return startProgram (notExecutable); }},
        {"folder as program", [&]
         { return startProgram (temp.get()); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = c.open();
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
    }

    // That nothing happens cannot be waited for, so a launch made by mistake gets a moment to
    // leave its record before the checks.
    juce::Thread::sleep (200);
    EXPECT_TRUE (opener.getCalls().empty());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("started").exists());
}

TEST (OpenerTest, WithoutXdgOpenOnPathOpeningFails)
{
    const test::ScopedTempFolder temp;
    // Kept so that PATH can be put back straight after the one call under test, before the checks,
    // and the tests that follow find their programs again.
    const auto previous = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", temp.get().getFullPathName().toRawUTF8(), 1);
    const auto result = openFolder (temp.get());
    ::setenv ("PATH", previous.toRawUTF8(), 1);

    EXPECT_TRUE (result.failed());
    // The message has to name the program that was not found, so that the user learns what is
    // missing.
    EXPECT_TRUE (result.getErrorMessage().contains ("xdg-open"));
}

// What the message thread asks is looked at, and launched, on the disk looks' thread: a target
// or a PATH folder on a disk that stalls holds no message loop; once the disk answers, each
// request comes to what its on-the-spot form returns, its outcome told on the message thread.
TEST (OpenerTest, RequestsMadeOffTheMessageThreadWaitForAStalledDiskAndComeToTheSameOutcomes)
{
    const test::RecordingOpener opener;
    const test::ScopedTempFolder temp;
    const auto document = temp.get().getChildFile (hostileName + ".txt");
    ASSERT_TRUE (document.replaceWithText ("x"));
    const juce::String page ("https://example.org/a?b=$(id)");

    const struct
    {
        const char* what;
        std::function<void (Outcome)> request;
        juce::String opened; // empty: refused, nothing opened
        // The exact error text, compared as a whole; it is empty where the request succeeds.
        juce::String why;
    } cases[] = {
        {"web page", [&] (Outcome o)
         { openWebPageOffThread (page, std::move (o)); },
         page,
         {}},
        {"revealed file", [&] (Outcome o)
         { revealFileOffThread (document, std::move (o)); },
         temp.get().getFullPathName(),
         {}},
        {"not a web address", [] (Outcome o)
         { openWebPageOffThread ("file:///etc/passwd", std::move (o)); },
         {},
         "Not a web address: file:///etc/passwd"},
        {"nothing to reveal", [&] (Outcome o)
         { revealFileOffThread (temp.get().getChildFile ("missing.wav"), std::move (o)); },
         {},
         "Nothing to show at " + temp.get().getChildFile ("missing.wav").getFullPathName()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = opener.getCalls().size();
        // Shared with the callback and not captured by reference: if an ASSERT leaves the test
        // early, the callback may still run later and needs somewhere to write.
        auto outcome = std::make_shared<std::optional<juce::Result>>();
        auto onMessageThread = std::make_shared<bool> (false);

        // Made before the request, so that the request's look is caught and cannot finish first.
        test::HeldDiskLooks held;
        c.request ([outcome, onMessageThread] (const juce::Result& r)
                   {
                       *outcome = r;
                       *onMessageThread = juce::MessageManager::existsAndIsCurrentThread(); });
        ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (test::waitLimitMs));
        // While the disk is held there must be neither an outcome nor a launch, not even a refusal
        // told early.
        EXPECT_FALSE (outcome->has_value());
        EXPECT_EQ (opener.getCalls().size(), before);

        held.release();
        ASSERT_TRUE (test::pumpUntil ([outcome]
                                      { return outcome->has_value(); },
                                      test::waitLimitMs));
        EXPECT_TRUE (*onMessageThread);
        EXPECT_EQ ((*outcome)->wasOk(), c.opened.isNotEmpty()) << (*outcome)->getErrorMessage();
        EXPECT_EQ ((*outcome)->getErrorMessage(), c.why);

        if (c.opened.isNotEmpty())
        {
            // The outcome may be told before the started program has written its record, hence a
            // second wait.
            const auto calls = opener.waitForCalls ((int) before + 1);
            ASSERT_EQ (calls.size(), before + 1);
            EXPECT_EQ (calls.back(), juce::StringArray (c.opened));
        }
    }

    // Refusals launched nothing.
    ASSERT_TRUE (test::HeldDiskLooks::waitForEarlierAnswers (test::waitLimitMs));
    // Of the four cases the web page and the revealed file open something, which makes two calls;
    // the two refusals add none.
    EXPECT_EQ (opener.getCalls().size(), 2u);
    EXPECT_TRUE (nothingWasRun (temp.get()));
}

TEST (OpenerTest, StartsAProgramWithItsArgumentsAsGivenAndReapsItWhenItEnds)
{
    const test::ScopedTempFolder temp;
    const auto program = temp.get().getChildFile ("Corpusmaker");
    // The script writes to a ".tmp" name and renames it when done, so once this file exists it is
    // complete.
    const auto record = temp.get().getChildFile ("arguments");
    // The program's first line is its process id, then one line per argument.
    ASSERT_TRUE (program.replaceWithText ("#!/bin/sh\n{ echo $$; printf '%s\\n' \"$@\"; } > '" + record.getFullPathName() + ".tmp'\nmv '" + record.getFullPathName() + ".tmp' '" + record.getFullPathName() + "'\n", false, false, "\n"));
    // Without this permission startProgram would refuse the script, as the refusals above show.
    ASSERT_TRUE (program.setExecutePermission (true));

    // Holds spaces, brackets, a shell command and something that looks like an option, each of
    // which must stay one argument.
    const juce::StringArray arguments ("/music/My Drums (2021)", hostileName, "--flag");
    ASSERT_TRUE (startProgram (program, arguments).wasOk());

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) test::waitLimitMs;
    while (!record.existsAsFile() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (10);

    juce::StringArray received;
    record.readLines (received);
    // Drops the empty string that the last line end may leave behind. The false keeps strings made
    // of blanks, so an argument garbled into spaces would still show.
    received.removeEmptyStrings (false);
    ASSERT_FALSE (received.isEmpty());
    const auto processId = received[0].getIntValue();
    // With the process id taken off, exactly the three arguments given should be left, in their
    // order.
    received.remove (0);
    EXPECT_EQ (received, arguments);
    EXPECT_TRUE (nothingWasRun (temp.get()));
    // Text that is no number reads as 0, and the wait below would then watch an entry that does
    // not exist and pass at once.
    ASSERT_GT (processId, 1);

    // Once it has ended, its entry goes, without a launch or a question from this thread: a child
    // that ended but was never waited for stays listed as a zombie ("State: Z") until its parent
    // ends.
    const auto status = juce::File ("/proc/" + juce::String (processId) + "/status");
    const auto reaped = juce::Time::getMillisecondCounter() + (juce::uint32) test::waitLimitMs;
    // Does nothing but look and sleep, so the ended program has to be waited for without help from
    // this thread.
    while (status.exists() && juce::Time::getMillisecondCounter() < reaped)
        juce::Thread::sleep (10);
    EXPECT_FALSE (status.exists()) << status.loadFileAsString();
    // Launches of the tests before (a recording xdg-open) may still be ending on a busy machine:
    // each entry goes once its process has.
    EXPECT_TRUE (waitForLaunchesToFinish (test::waitLimitMs));
    EXPECT_EQ (getNumUnfinishedLaunches(), 0);

    EXPECT_TRUE (startProgram (program, {"a", ""}).failed()) << "an empty argument would shift the others";
}
} // namespace sonaplex::platform
