#pragma once

#include <vector>

namespace vesk
{
class MessageRouter;
class VeskMessageHandler;

/** Registers handlers on a router and remembers them, so that its owner (the editor) can take
    them all off at once. A handler that is destroyed leaves the list by itself. Message thread. */
class MessageRouterProxy
{
public:
    /** A proxy for the router, with no handlers yet. */
    explicit MessageRouterProxy (MessageRouter& router);

    /** Tells the handlers still listed that this proxy is gone; does not unregister them. */
    ~MessageRouterProxy();

    /** Records the handler (once) and adds it to the router's list for the id (every call). */
    void addHandler (int id, VeskMessageHandler& handler);

    /** Removes every recorded handler from the router, first to last, then empties the list. */
    void removeAllHandlers();

    /** The router this proxy registers on. */
    MessageRouter& getRouter() const noexcept { return router; }

    /** The number of distinct handlers recorded. */
    int getNumHandlers() const noexcept { return (int) handlers.size(); }

private:
    friend class VeskMessageHandler;

    void forgetHandler (VeskMessageHandler& handler);

    MessageRouter& router;
    std::vector<VeskMessageHandler*> handlers;

    MessageRouterProxy (const MessageRouterProxy&) = delete;
    MessageRouterProxy& operator= (const MessageRouterProxy&) = delete;
};
} // namespace vesk
