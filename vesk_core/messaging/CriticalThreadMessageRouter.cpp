#include "CriticalThreadMessageRouter.h"

#include <vesk_core/messaging/MessageRouter.h>

namespace vesk
{
namespace
{
    // The job record's callable: a function of (object, message), the message copy, the object.
    template <typename Object, void (*deliver) (Object&, const Msg&)>
    struct MessageJob
    {
        Msg message;
        Object* object;

        void operator()() const { deliver (*object, message); }
    };

    void deliverToAudioReceiver (CriticalThreadMessageHandler& receiver, const Msg& message)
    {
        receiver.handleCriticalThreadMessage (message);
    }

    void deliverToRouter (MessageRouter& router, const Msg& message)
    {
        router.sendMessage (message);
    }
} // namespace

CriticalThreadMessageRouter::CriticalThreadMessageRouter (MessageRouter& routerToUse,
                                                          JobFifo& audioJobs,
                                                          JobFifo& messageJobs)
    : router (routerToUse)
    , audioThreadJobs (audioJobs)
    , messageThreadJobs (messageJobs)
{
}

CriticalThreadMessageRouter::~CriticalThreadMessageRouter()
{
    unregisterEverywhere();
}

void CriticalThreadMessageRouter::addHandler (int id, CriticalThreadMessageHandler& receiver)
{
    router.addHandler (id, *this);
    audioHandlers[id].push_back (&receiver);
}

void CriticalThreadMessageRouter::handleMessage (const Msg& message)
{
    const auto found = audioHandlers.find (message.id);

    if (found == audioHandlers.end())
        return;

    for (auto* receiver : found->second)
        audioThreadJobs.push (MessageJob<CriticalThreadMessageHandler, &deliverToAudioReceiver>{message, receiver});
}

void CriticalThreadMessageRouter::postFromAudioThread (const Msg& message) noexcept
{
    messageThreadJobs.push (MessageJob<MessageRouter, &deliverToRouter>{message, &router});
}
} // namespace vesk
