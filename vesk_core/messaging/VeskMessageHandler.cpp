/*
 * Keeps the back-references from a handler to the routers and proxies that list it, and undoes
 * those registrations on teardown. The note methods skip a pointer already listed, so a repeated
 * registration leaves one entry and unregisterEverywhere visits each router and proxy once.
 */
#include "VeskMessageHandler.h"

#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageRouterProxy.h>

#include <algorithm>

namespace vesk
{
VeskMessageHandler::~VeskMessageHandler()
{
    unregisterEverywhere();
}

void VeskMessageHandler::unregisterEverywhere()
{
    // Walks the member list itself, not a copy, so forgetHandler must not call back into
    // forgetProxy: erasing here would invalidate the loop.
    for (auto* proxy : proxies)
        proxy->forgetHandler (*this);

    proxies.clear();

    // A copy: removeHandler edits the list being walked.
    for (auto* router : std::vector<MessageRouter*> (routers))
        router->removeHandler (*this);
}

void VeskMessageHandler::handleRequest (const Msg&, void*)
{
}

void VeskMessageHandler::noteRouter (MessageRouter& router)
{
    if (std::find (routers.begin(), routers.end(), &router) == routers.end())
        routers.push_back (&router);
}

void VeskMessageHandler::forgetRouter (MessageRouter& router)
{
    routers.erase (std::remove (routers.begin(), routers.end(), &router), routers.end());
}

void VeskMessageHandler::noteProxy (MessageRouterProxy& proxy)
{
    if (std::find (proxies.begin(), proxies.end(), &proxy) == proxies.end())
        proxies.push_back (&proxy);
}

void VeskMessageHandler::forgetProxy (MessageRouterProxy& proxy)
{
    proxies.erase (std::remove (proxies.begin(), proxies.end(), &proxy), proxies.end());
}
} // namespace vesk
