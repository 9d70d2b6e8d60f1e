#pragma once

#include "ServerTextReader.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace vesk
{
class MessageRouter;
}

/** The top bar's version check: reads the published version text from the update file server
    and tells the version windows what to show. The main view first switches to its version
    state ("toggleOsc" "ShowVersionUpdaterPopup"); the read then runs off the message thread,
    and its outcome is sent on the message thread: a text of 1 to 10 characters is compared with
    the built-in version exactly, untrimmed ("notify/show_version_updater" true when they differ
    in any way, false when equal, then "ShowVersionUpdaterPopup" again); anything else sends
    "notify/show_version_unavailable_updater". With no server address set nothing is read or
    switched: a notice ("notify/notice") says that none is set and where to set it. Message
    thread. */
class VersionCheck
{
public:
    /** The version file below the update server's storage folder. */
    static const juce::String versionFilePath;
    /** The longest version text compared (characters, not bytes). */
    static constexpr int maximumVersionLength = 10;
    /** The longest reply body read; a longer one is a failed read. */
    static constexpr size_t maximumFileBytes = 4096;
    /** How long the server may take to answer in full. */
    static constexpr int defaultTimeoutMs = 10000;

    /** A check that sends through the router; nothing is read before start. */
    explicit VersionCheck (vesk::MessageRouter& router, int timeoutMs = defaultTimeoutMs);

    /** Drops a read under way: its outcome is never sent. */
    ~VersionCheck();

    /** Runs one check; a check still reading is dropped for the new one. */
    void start();

    /** Whether a read is under way. */
    bool isReading() const noexcept { return reader != nullptr; }

private:
    void readFinished (std::optional<juce::String> text);
    void send (const juce::String& address, const juce::var& value);

    vesk::MessageRouter& router;
    const int timeoutMs;
    std::unique_ptr<ServerTextReader> reader;

    JUCE_DECLARE_NON_COPYABLE (VersionCheck)
};
