#pragma once

#include <vesk_core/messaging/Msg.h>

#include <map>
#include <vector>

namespace vesk
{
class VeskMessageHandler;

/** Turns address texts into ids and delivers messages and requests to the handlers of an id.

    Message thread only, no lock. Delivery is synchronous and re-entrant. A handler removed or
    destroyed during a delivery is never called afterwards; a handler added during a delivery to
    its id first hears the next message.
*/
class MessageRouter
{
public:
    /** An empty router: no addresses, no handlers. */
    MessageRouter();

    /** Tells every handler still registered that this router is gone. */
    ~MessageRouter();

    /** The id of an address text (case-sensitive); a new text takes the next id: 0, 1, 2, ... */
    int getMessageId (const juce::String& address);

    /** Appends the handler to the id's list; adding it twice makes it hear each message twice. */
    void addHandler (int id, VeskMessageHandler& handler);

    /** Removes every registration of the handler, for every id; unknown handlers are ignored. */
    void removeHandler (VeskMessageHandler& handler);

    /** Removes every registration of every handler; the (empty) lists stay. */
    void removeAllHandlers();

    /** Calls handleMessage of each handler of message.id, in registration order. */
    void sendMessage (const Msg& message);

    /** Calls handleRequest of each handler of request.id with data; unanswered data stays untouched. */
    void sendRequest (const Msg& request, void* data);

    /** Whether a list exists for the id: true after any registration for it or delivery to it. */
    bool hasHandlerList (int id) const;

    /** The number of registrations for the id (one per addHandler call still in force). */
    int getNumRegistrations (int id) const;

private:
    struct HandlerList
    {
        // Removed entries become nullptr while a delivery walks the list, and are swept
        // out when the outermost delivery of that list returns.
        std::vector<VeskMessageHandler*> entries;
        int deliveryDepth = 0;
        bool hasTombstones = false;
    };

    template <typename Call>
    void deliver (int id, Call&& call);

    int nextId = 0;
    std::map<juce::String, int> addressIds;
    std::map<int, HandlerList> handlers;

    JUCE_DECLARE_NON_COPYABLE (MessageRouter)
};
} // namespace vesk
