#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

/** Reads one short text file from a web server on a thread of its own and hands the text to the
    message thread. Only a complete 200 reply whose body fits the size cap is read; no answer
    within the time-out, any other status, a longer body or a body that is not text is a failed
    read (no text). Destroying the reader cancels a read under way at once; its result is
    dropped. Create and destroy on the message thread. */
class ServerTextReader : private juce::Thread
{
public:
    /** Receives the text, or nothing for a failed read; runs on the message thread, at most once. */
    using Callback = std::function<void (std::optional<juce::String>)>;

    /** Starts reading the http or https address; the callback follows on the message thread. */
    ServerTextReader (const juce::URL& address, int timeoutMs, size_t maximumBytes, Callback onFinished);

    /** Cancels a read under way and waits for the reading thread, which ends at once; no callback
        follows. */
    ~ServerTextReader() override;

    /** Whether the callback is still to come. */
    bool isReading() const noexcept { return !hasDelivered; }

    /** The text of a reply body, decoded as JUCE decodes text streams (UTF-8, a UTF-8 byte-order
        mark skipped, UTF-16 with its byte-order mark, else Windows-1252); nothing for a body that
        holds NUL bytes outside UTF-16, which no text file does. */
    static std::optional<juce::String> decode (const juce::MemoryBlock& body);

private:
    void run() override;
    std::optional<juce::String> readReply();
    void post (std::optional<juce::String> text);
    void deliver (std::optional<juce::String> text);

    const juce::String address;
    const int timeoutMs;
    const size_t maximumBytes;
    Callback onFinished;
    bool hasDelivered = false;

    // The thread's wake-up line; made and freed on the message thread, around the thread's life.
    void* multiHandle = nullptr;

    // Results reach the message thread through a token the reader owns: once the reader is
    // gone, the token is too, and a result still on its way is dropped.
    std::shared_ptr<ServerTextReader*> token;
    const std::weak_ptr<ServerTextReader*> weakToken;

    JUCE_DECLARE_NON_COPYABLE (ServerTextReader)
};
