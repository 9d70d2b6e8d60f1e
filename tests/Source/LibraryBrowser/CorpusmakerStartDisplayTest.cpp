#include "LibraryBrowserTestSupport.h"
#include "XWindowProbe.h"

#include <MessagePump.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/LibraryBrowser/LibraryViewTopBar.h>
#include <platform/Opener.h>

#include <gtest/gtest.h>

namespace library_browser::test
{
// The real Corpusmaker, started from the top bar's button on a private X server.
TEST (CorpusmakerStartDisplayTest, SecondClickRaisesTheRunningProgramAndAMissingOneIsReported)
{
    if (juce::SystemStats::getEnvironmentVariable ("SONAPLEX_READY_FILE", {}).isEmpty())
        GTEST_SKIP() << "runs under the project's Xvfb runner (LibraryBrowser.DisplayTestsUnderXvfb)";

    XWindowProbe probe;
    ASSERT_TRUE (probe.isOpen());

    sonaplex::test::ScopedTempFolder prefix;
    const auto previousPrefix = juce::SystemStats::getEnvironmentVariable ("SONAPLEX_PREFIX", {});
    ::setenv ("SONAPLEX_PREFIX", prefix.get().getFullPathName().toRawUTF8(), 1);
    const auto program = prefix.get().getChildFile ("bin/Corpusmaker");
    ASSERT_TRUE (program.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (CORPUSMAKER_PATH).createSymbolicLink (program, true));

    BrowserRig rig;
    MessageLog messages (rig.router());
    messages.watch (kShowCorpusmakerMissingKey);
    LibraryViewTopBar bar (rig.config());
    const auto launchesBefore = sonaplex::platform::getNumUnfinishedLaunches();

    bar.getOpenBuilderButton().triggerClick();
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return probe.findTopLevelWindows ("Corpusmaker").size() == 1; },
                                            sonaplex::test::waitLimitMs));
    const auto window = probe.findTopLevelWindows ("Corpusmaker").front();
    sonaplex::test::pumpMessages (500);
    const auto requestsAfterFirst = probe.countActivationRequests (window);

    bar.getOpenBuilderButton().triggerClick();
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return probe.countActivationRequests (window) > requestsAfterFirst; },
                                            sonaplex::test::waitLimitMs))
        << "the running Corpusmaker asks to come to the front";
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return sonaplex::platform::getNumUnfinishedLaunches() == launchesBefore + 1; },
                                            sonaplex::test::waitLimitMs))
        << "the second start exits";
    sonaplex::test::pumpMessages (300);
    EXPECT_EQ (probe.findTopLevelWindows ("Corpusmaker").size(), 1u) << "one running program";
    EXPECT_TRUE (messages.entries.isEmpty()) << messages.entries.joinIntoString (",");

    probe.askToClose (window);
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return sonaplex::platform::getNumUnfinishedLaunches() == launchesBefore; },
                                            sonaplex::test::waitLimitMs))
        << "Corpusmaker closes when asked";

    ASSERT_TRUE (program.deleteFile());
    bar.getOpenBuilderButton().triggerClick();
    sonaplex::test::pumpMessages (50);
    EXPECT_EQ (messages.entries, juce::StringArray ("show_corpusmaker_missing=1"));

    if (previousPrefix.isEmpty())
        ::unsetenv ("SONAPLEX_PREFIX");
    else
        ::setenv ("SONAPLEX_PREFIX", previousPrefix.toRawUTF8(), 1);
}
} // namespace library_browser::test
