#include "VersionCheck.h"

#include <Source/Constants/ProductVersion.h>
#include <Source/Constants/ServerSettings.h>
#include <Source/Constants/UsageEvents.h>
#include <vesk_core/messaging/MessageRouter.h>

#include <juce_events/juce_events.h>

const juce::String VersionCheck::versionFilePath ("Sonaplex+Pro/Version+Files/SNX_Version_Number.txt");

VersionCheck::VersionCheck (vesk::MessageRouter& routerToUse, int timeout)
    : router (routerToUse)
    , timeoutMs (timeout)
{
}

VersionCheck::~VersionCheck() = default;

void VersionCheck::start()
{
    JUCE_ASSERT_MESSAGE_THREAD
    reader.reset();

    const auto address = getServerAddress (kUpdateServerSetting, versionFilePath);

    // Without a server nothing is fetched: a lost connection is not the reason, so the
    // "Can't Connect!" window is not the answer.
    if (address.isEmpty())
    {
        send ("notify/notice", kProductName + " cannot look for a newer version: " + describeUnusableServer (kUpdateServerSetting, "update server") + ".");
        return;
    }

    send ("toggleOsc", "ShowVersionUpdaterPopup");

    reader = std::make_unique<ServerTextReader> (address, timeoutMs, maximumFileBytes, [this] (std::optional<juce::String> text)
                                                 { readFinished (std::move (text)); });
}

void VersionCheck::readFinished (std::optional<juce::String> text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    reader.reset();

    if (text.has_value() && text->isNotEmpty() && text->length() <= maximumVersionLength)
    {
        // Exactly as published: any difference, a trailing line end included, counts as an update.
        send ("notify/show_version_updater", *text != kVersionText);
        send ("toggleOsc", "ShowVersionUpdaterPopup");
        return;
    }

    send ("notify/show_version_unavailable_updater", {});
}

void VersionCheck::send (const juce::String& address, const juce::var& value)
{
    router.sendMessage ({router.getMessageId (address), value});
}
