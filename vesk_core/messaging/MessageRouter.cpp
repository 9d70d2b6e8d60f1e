/*
 * Maps address texts to ids and calls the handlers registered under an id. Both send functions go
 * through deliver, which walks the id's list by index while handlers may add, remove or send
 * again. A per-list depth count tells removeHandler whether it may shrink a list or must only null
 * the entry. Handlers are held as raw pointers, and noteRouter and forgetRouter keep them informed
 * of the link.
 */
#include "MessageRouter.h"

#include <vesk_core/messaging/VeskMessageHandler.h>

#include <algorithm>

namespace vesk
{
MessageRouter::MessageRouter() = default;

MessageRouter::~MessageRouter()
{
    for (auto& [id, list] : handlers)
        for (auto* handler : list.entries)
            if (handler != nullptr)
                handler->forgetRouter (*this);
}

int MessageRouter::getMessageId (const juce::String& address)
{
    // With an empty map, a first text gets 0 and a second gets 1; asking for the first again
    // inserts nothing, returns 0 and leaves nextId at 2.
    const auto [position, isNew] = addressIds.try_emplace (address, nextId);

    if (isNew)
        ++nextId;

    return position->second;
}

void MessageRouter::addHandler (int id, VeskMessageHandler& handler)
{
    handlers[id].entries.push_back (&handler);
    handler.noteRouter (*this);
}

void MessageRouter::removeHandler (VeskMessageHandler& handler)
{
    for (auto& [id, list] : handlers)
    {
        // Depth is kept per list, so one removal can null entries in a list being walked and erase
        // them at once from the others.
        if (list.deliveryDepth > 0)
        {
            // A delivery is walking this list by index: leave a tombstone instead of shifting.
            for (auto*& entry : list.entries)
            {
                if (entry == &handler)
                {
                    entry = nullptr;
                    list.hasTombstones = true;
                }
            }
        }
        else
        {
            list.entries.erase (std::remove (list.entries.begin(), list.entries.end(), &handler), list.entries.end());
        }
    }

    handler.forgetRouter (*this);
}

void MessageRouter::removeAllHandlers()
{
    // Pointers are collected first because removeHandler changes the lists; the duplicate check
    // gives one removal per handler.
    std::vector<VeskMessageHandler*> all;

    for (auto& [id, list] : handlers)
        for (auto* handler : list.entries)
            if (handler != nullptr && std::find (all.begin(), all.end(), handler) == all.end())
                all.push_back (handler);

    for (auto* handler : all)
        removeHandler (*handler);
}

void MessageRouter::sendMessage (const Msg& message)
{
    deliver (message.id, [&message] (VeskMessageHandler& handler)
             { handler.handleMessage (message); });
}

void MessageRouter::sendRequest (const Msg& request, void* data)
{
    deliver (request.id, [&request, data] (VeskMessageHandler& handler)
             { handler.handleRequest (request, data); });
}

bool MessageRouter::hasHandlerList (int id) const
{
    return handlers.find (id) != handlers.end();
}

int MessageRouter::getNumRegistrations (int id) const
{
    const auto found = handlers.find (id);

    if (found == handlers.end())
        return 0;

    const auto& entries = found->second.entries;
    // Entries nulled during a delivery are not counted, even before the sweep.
    return (int) std::count_if (entries.begin(), entries.end(), [] (auto* entry)
                                { return entry != nullptr; });
}

template <typename Call>
void MessageRouter::deliver (int id, Call&& call)
{
    // std::map keeps the list's address while nested deliveries create other lists.
    auto& list = handlers[id];
    // Fixed before the first call: with 3 entries, one added meanwhile lands at index 3 and is not
    // reached. Indices below count stay valid because the list never shrinks while its depth is
    // above 0.
    const auto count = list.entries.size();

    ++list.deliveryDepth;

    // By index, never by iterator: handlers may add registrations (and so reallocate the list).
    for (size_t i = 0; i < count; ++i)
        if (auto* handler = list.entries[i])
            call (*handler);

    // A nested delivery to the same id only lowers the depth from 2 to 1, so the sweep waits and
    // the outer walk's indices still hold.
    if (--list.deliveryDepth == 0 && list.hasTombstones)
    {
        list.entries.erase (std::remove (list.entries.begin(), list.entries.end(), nullptr), list.entries.end());
        list.hasTombstones = false;
    }
}
} // namespace vesk
