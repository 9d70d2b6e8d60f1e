#include "MessagePump.h"
#include "TestEnvironment.h"

#include <corpusmaker/app/SingleInstanceChannel.h>
#include <gtest/gtest.h>

using corpusmaker::SingleInstanceChannel;

TEST (SingleInstanceChannelTest, ASecondStartSignalsTheFirstOnTheMessageThreadAndMayNotRun)
{
    sonaplex::test::ScopedTempFolder temp;
    int raised = 0;
    bool onMessageThread = false;
    {
        SingleInstanceChannel first (temp.get());
        ASSERT_TRUE (first.claim ([&]
                                  {
                                      ++raised;
                                      onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread(); }));

        for (int start = 1; start <= 2; ++start)
        {
            SingleInstanceChannel second (temp.get());
            EXPECT_FALSE (second.claim ([] {}));
            EXPECT_TRUE (second.wasOtherSignalled());
            EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                                    { return raised == start; },
                                                    sonaplex::test::waitLimitMs))
                << "start " << start;
        }
        EXPECT_TRUE (onMessageThread);
    }

    // The first one has gone: the next start runs, even over the stale socket file.
    ASSERT_TRUE (temp.get().getChildFile ("corpusmaker.socket").create());
    SingleInstanceChannel later (temp.get());
    EXPECT_TRUE (later.claim ([] {}));
}

TEST (SingleInstanceChannelTest, DefaultFolderPrefersTheRuntimeFolder)
{
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    sonaplex::test::ScopedTempFolder temp;
    setenv ("XDG_RUNTIME_DIR", temp.get().getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (SingleInstanceChannel::defaultFolder(), temp.get().getChildFile ("Corpusmaker"));
    unsetenv ("XDG_RUNTIME_DIR");
    EXPECT_TRUE (SingleInstanceChannel::defaultFolder().isAChildOf (sonaplex::test::getTestHome()));
    if (previous.isNotEmpty())
        setenv ("XDG_RUNTIME_DIR", previous.toRawUTF8(), 1);
}
