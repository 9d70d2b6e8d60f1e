#pragma once

#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_core/utils/ErrorQueueBase.h>

namespace vesk
{
/** An editor's queue of messages posted to one router address ("notify/error" or
    "notify/notice"): each message's value, as text, becomes a record titled "NOTICE" of
    severity 2 that names this queue, while fewer than maxWaiting wait; the surplus is dropped.
    Registers on the proxy for its whole life. Message thread. */
class ErrorMessageQueue : public ErrorQueueBase
{
public:
    /** How many records may wait at once. */
    static constexpr int maxWaiting = 5;

    /** Registers for the address on the proxy. */
    ErrorMessageQueue (MessageRouterProxy& proxy, const juce::String& address);

    /** Leaves the router. */
    ~ErrorMessageQueue() override;

    /** The address the queue listens to. */
    const juce::String& getAddress() const noexcept { return address; }

private:
    void messageArrived (const Msg& message);

    juce::String address;
    AutoMessageHandler<MessageRouterProxy> handler;

    JUCE_DECLARE_NON_COPYABLE (ErrorMessageQueue)
};
} // namespace vesk
