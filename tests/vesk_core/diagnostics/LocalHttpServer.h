#pragma once

#include <juce_core/juce_core.h>

#include <functional>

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

/** A tiny HTTP server on 127.0.0.1 and an ephemeral port, for tests that post to a real endpoint.
    Decodes application/x-www-form-urlencoded bodies; answers "ok" unless replies are held. */
class LocalHttpServer : private juce::Thread
{
public:
    LocalHttpServer();
    ~LocalHttpServer() override;

    /** The base address, e.g. http://127.0.0.1:40123 */
    juce::String getBaseAddress() const;

    /** While held, a request is recorded on arrival and answered only once released (or never);
        the server takes no further connection meanwhile. */
    void holdReplies (bool shouldHold);

    /** The requests recorded so far. */
    juce::Array<ReceivedRequest> getRequests() const;

    /** Waits up to timeoutMs until at least count requests have arrived. */
    bool waitForRequests (int count, int timeoutMs) const;

    /** Decodes one form body ("a=1&b=x%20y"); keys without "=" get an empty value. */
    static juce::StringPairArray decodeForm (const juce::String& body);

private:
    void run() override;
    void serve (juce::StreamingSocket& connection);

    juce::StreamingSocket listener;
    mutable juce::CriticalSection lock;
    juce::Array<ReceivedRequest> requests;
    juce::WaitableEvent released{true};

    JUCE_DECLARE_NON_COPYABLE (LocalHttpServer)
};
} // namespace sonaplex::test
