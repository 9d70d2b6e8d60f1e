#pragma once

#include <vesk_core/messaging/VeskMessageHandler.h>

namespace vesk
{
class MessageRouter;

/** Answers the framework's service requests 9000 to 9007 on the router (message thread):
    9002 stores the current time into the caller's juce::Time, 9007 reports its value as an error. */
class ServiceRequestHandler : public VeskMessageHandler
{
public:
    /** The first service-request id. */
    static constexpr int firstRequestId = 9000;

    /** The last service-request id. */
    static constexpr int lastRequestId = 9007;

    /** Request: data points to a juce::Time that receives the current time. */
    static constexpr int getCurrentTimeRequest = 9002;

    /** Request: the value, as text, is reported with severity 2; data is unused. */
    static constexpr int reportErrorRequest = 9007;

    /** Registers itself on the router for ids 9000 to 9007. */
    explicit ServiceRequestHandler (MessageRouter& router);

    ~ServiceRequestHandler() override;

    /** Ignores plain messages. */
    void handleMessage (const Msg& message) override;

    /** Answers 9002 and 9007; leaves data untouched for any other id. */
    void handleRequest (const Msg& request, void* data) override;

private:
    MessageRouter& router;

    JUCE_DECLARE_NON_COPYABLE (ServiceRequestHandler)
};
} // namespace vesk
