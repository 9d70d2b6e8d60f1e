#pragma once

#include <vesk_core/messaging/Msg.h>

#include <vector>

namespace vesk
{
class MessageRouter;
class MessageRouterProxy;

/** A receiver of router messages; message thread only.

    The base remembers every router and proxy it is registered with, and its destructor
    takes it off all of them, so no router or proxy ever holds a destroyed handler.
*/
class VeskMessageHandler
{
public:
    VeskMessageHandler() = default;

    /** Removes every registration of this handler from its routers and proxies. */
    virtual ~VeskMessageHandler();

    /** Called by the router for each message sent to an id this handler is registered for. */
    virtual void handleMessage (const Msg& message) = 0;

    /** Called for requests; data's meaning is fixed by the request id. Ignores them by default. */
    virtual void handleRequest (const Msg& request, void* data);

protected:
    /** Takes this handler off every router and proxy it is registered with. */
    void unregisterEverywhere();

private:
    friend class MessageRouter;
    friend class MessageRouterProxy;

    void noteRouter (MessageRouter& router);
    void forgetRouter (MessageRouter& router);
    void noteProxy (MessageRouterProxy& proxy);
    void forgetProxy (MessageRouterProxy& proxy);

    std::vector<MessageRouter*> routers;
    std::vector<MessageRouterProxy*> proxies;

    JUCE_DECLARE_NON_COPYABLE (VeskMessageHandler)
};
} // namespace vesk
