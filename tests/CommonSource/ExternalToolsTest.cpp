#include <ExternalTools.h>

#include <gtest/gtest.h>

using sonaplex::test::runProcess;

TEST (ExternalTools, AToolsOutputOnBothStreamsAndItsExitCodeAreReturned)
{
    const auto result = runProcess ({"sh", "-c", "echo said; echo complained >&2; exit 3"});
    EXPECT_EQ (result.exitCode, 3);
    EXPECT_TRUE (result.output.contains ("said"));
    EXPECT_TRUE (result.output.contains ("complained"));
}

TEST (ExternalTools, AToolThatHangsWithItsOutputOpenIsEndedAtTheBoundWithWhatItPrinted)
{
    // Had the wait for its output no bound, the result would come after ten minutes, with 0.
    const auto result = runProcess ({"sh", "-c", "echo started; exec sleep 600"}, 5000);
    EXPECT_EQ (result.exitCode, -1);
    EXPECT_EQ (result.output.trim(), "started");
}

TEST (ExternalTools, AProgramThatIsNotThereReturnsNoExitCode)
{
    EXPECT_EQ (runProcess ({"sonaplex-no-such-program"}).exitCode, -1);
}
