#pragma once

#include <Source/Constants/ServerSettings.h>
#include <Source/TopBar/VersionCheck.h>
#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_plugin/store/GlobalConfig.h>

#include <LocalHttpServer.h>
#include <TestEnvironment.h>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace juce
{
// Failures show the messages, not bytes.
inline void PrintTo (const StringArray& items, std::ostream* os)
{
    *os << "[" << items.joinIntoString (" | ") << "]";
}
} // namespace juce

namespace sonaplex::test::topbar
{
/** Where the version file is asked for when the update server is the test server's "/storage". */
inline const juce::String versionFileRequestPath ("/storage/Sonaplex+Pro/Version+Files/SNX_Version_Number.txt");

/** A payload as recorded: bools as "true" or "false", void as nothing. */
inline juce::String describe (const juce::var& value)
{
    if (value.isBool())
        return (bool) value ? "true" : "false";

    return value.toString();
}

/** Counts message-thread timer ticks (asked for every 10 ms) for as long as it lives. */
class TickCounter : private juce::Timer
{
public:
    explicit TickCounter (int& ticksToCount)
        : ticks (ticksToCount)
    {
        startTimer (10);
    }

    ~TickCounter() override { stopTimer(); }

private:
    void timerCallback() override { ++ticks; }

    int& ticks;
};

/** A router whose version-check messages are recorded as "address: value" in order, a settings
    file of its own naming the test server's "/storage" as the update server, and the server. */
class VersionCheckFixture : public testing::Test
{
protected:
    static void SetUpTestSuite() { LocalHttpServer::bypassProxies(); }

    VersionCheckFixture()
    {
        for (const auto* address : {"toggleOsc", "notify/show_version_updater", "notify/show_version_unavailable_updater", "notify/show_about", "notify/notice"})
            recorder.addHandler (juce::String (address), [this, address] (const vesk::Msg& m)
                                 { messages.add (juce::String (address) + ": " + describe (m.value)); });

        setUpdateServer (server.getBaseAddress() + "/storage");
    }

    ~VersionCheckFixture() override { server.holdReplies (false); }

    void setUpdateServer (const juce::var& address)
    {
        if (address.isVoid())
            config.getNode().removeProperty (juce::Identifier (kUpdateServerSetting), nullptr);
        else
            config.setValue (juce::Identifier (kUpdateServerSetting), address);
    }

    LocalHttpServer server;
    ScopedTempFolder folder;
    juce::ValueTree root{"store"};
    vesk::GlobalConfig config{vesk::ValueTreePath (root, "/config"), folder.get().getChildFile ("settings.dat")};
    vesk::GlobalConfigRegistration registration{config};
    vesk::MessageRouter router;
    vesk::AutoMessageHandler<vesk::MessageRouter> recorder{router};
    juce::StringArray messages;
};
} // namespace sonaplex::test::topbar
