/*
 * Records each handler once while passing every registration on to the router. Removal therefore
 * needs one router call per handler, which also takes off registrations made on the router
 * directly.
 */
#include "MessageRouterProxy.h"

#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/VeskMessageHandler.h>

#include <algorithm>

namespace vesk
{
MessageRouterProxy::MessageRouterProxy (MessageRouter& routerToUse)
    : router (routerToUse)
{
}

MessageRouterProxy::~MessageRouterProxy()
{
    for (auto* handler : handlers)
        handler->forgetProxy (*this);
}

void MessageRouterProxy::addHandler (int id, VeskMessageHandler& handler)
{
    if (std::find (handlers.begin(), handlers.end(), &handler) == handlers.end())
    {
        handlers.push_back (&handler);
        handler.noteProxy (*this);
    }

    router.addHandler (id, handler);
}

void MessageRouterProxy::removeAllHandlers()
{
    // Moved out first, so a change to handlers during the loop cannot disturb the vector being
    // walked.
    const auto recorded = std::move (handlers);
    handlers.clear();

    for (auto* handler : recorded)
    {
        handler->forgetProxy (*this);
        router.removeHandler (*handler);
    }
}

void MessageRouterProxy::forgetHandler (VeskMessageHandler& handler)
{
    // A handler that is not recorded leaves the list unchanged.
    handlers.erase (std::remove (handlers.begin(), handlers.end(), &handler), handlers.end());
}
} // namespace vesk
