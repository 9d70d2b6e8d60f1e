#include "ErrorMessageQueue.h"

namespace vesk
{
ErrorMessageQueue::ErrorMessageQueue (MessageRouterProxy& proxy, const juce::String& addressToUse)
    : address (addressToUse)
    , handler (proxy)
{
    handler.addHandler (address, [this] (const Msg& message)
                        { messageArrived (message); });
}

ErrorMessageQueue::~ErrorMessageQueue() = default;

void ErrorMessageQueue::messageArrived (const Msg& message)
{
    // Both queues title their records "NOTICE", errors included: the heading a sender wants goes
    // before "**" in its text.
    ErrorRecord record;
    record.message = message.value.toString();
    record.title = "NOTICE";
    record.severity = ErrorSeverity::error;
    record.queue = this;
    addRecordIfFewerThan (record, maxWaiting);
}
} // namespace vesk
