#pragma once

#include "WaitLimit.h"

#include <juce_core/juce_core.h>

#include <map>

namespace sonaplex::test
{
/** One request as the server received it: the method, the path and the form fields in order. */
struct ReceivedRequest
{
    juce::String method;
    juce::String path;
    juce::String contentType;
    juce::StringPairArray fields;
};

/** A tiny HTTP server on 127.0.0.1 and an ephemeral port, for tests that talk to a real endpoint.
    Answers each path with the status and body set for it, any other path with 200 "ok"; decodes
    application/x-www-form-urlencoded bodies; can hold its replies. One connection at a time. */
class LocalHttpServer : private juce::Thread
{
public:
    LocalHttpServer();
    ~LocalHttpServer() override;

    /** The base address, e.g. http://127.0.0.1:40123 */
    juce::String getBaseAddress() const;

    /** Answers requests for the path (as sent, e.g. "/files/a.txt") with this status and body. */
    void setReply (const juce::String& path, int statusCode, const juce::MemoryBlock& body);

    /** setReply with the body as UTF-8 text. */
    void setReply (const juce::String& path, int statusCode, const juce::String& body);

    /** While held, a request is recorded on arrival and answered only once released (or never);
        the server takes no further connection meanwhile. */
    void holdReplies (bool shouldHold);

    /** The requests recorded so far. */
    juce::Array<ReceivedRequest> getRequests() const;

    /** Waits up to timeoutMs until at least count requests have arrived. */
    bool waitForRequests (int count, int timeoutMs) const;

    /** Decodes one form body ("a=1&b=x%20y"); keys without "=" get an empty value. */
    static juce::StringPairArray decodeForm (const juce::String& body);

    /** Makes this process's HTTP clients reach 127.0.0.1 directly, never through a proxy from the
        environment. Call before any client thread starts (it changes the environment). */
    static void bypassProxies();

    /** A port on 127.0.0.1 on which nothing listens (it was bound and closed again). */
    static int findClosedPort();

private:
    struct Reply
    {
        int statusCode = 200;
        juce::MemoryBlock body;
    };

    void run() override;
    void serve (juce::StreamingSocket& connection);
    Reply getReplyFor (const juce::String& path) const;

    juce::StreamingSocket listener;
    mutable juce::CriticalSection lock;
    juce::Array<ReceivedRequest> requests;
    std::map<juce::String, Reply> replies;
    juce::WaitableEvent released{true};

    JUCE_DECLARE_NON_COPYABLE (LocalHttpServer)
};
} // namespace sonaplex::test
