/*
 * Claims a block of request ids on the router and answers two of them: one writes the time through
 * the caller's pointer, the other passes the request's text to the error reporter.
 */
#include "ServiceRequestHandler.h"

#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/utils/ErrorRecord.h>
#include <vesk_core/utils/ErrorReporter.h>

namespace vesk
{
ServiceRequestHandler::ServiceRequestHandler (MessageRouter& routerToUse)
    : router (routerToUse)
{
    // The upper bound is inclusive, so ids without a branch in handleRequest still arrive there
    // and go unanswered.
    for (auto id = firstRequestId; id <= lastRequestId; ++id)
        router.addHandler (id, *this);
}

ServiceRequestHandler::~ServiceRequestHandler() = default;

void ServiceRequestHandler::handleMessage (const Msg&)
{
}

void ServiceRequestHandler::handleRequest (const Msg& request, void* data)
{
    if (request.id == getCurrentTimeRequest)
    {
        if (data != nullptr)
            *static_cast<juce::Time*> (data) = juce::Time::getCurrentTime();
    }
    else if (request.id == reportErrorRequest)
    {
        reportError (ErrorSeverity::error, "62", __FILE__, request.value.toString());
    }
}
} // namespace vesk
