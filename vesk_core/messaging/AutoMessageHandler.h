#pragma once

#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_core/messaging/VeskMessageHandler.h>

#include <functional>
#include <map>
#include <type_traits>

namespace vesk
{
/** A ready-made handler with a table of callbacks keyed by address; it registers on its Owner
    (a MessageRouter or a MessageRouterProxy) and takes itself off the router when destroyed.
    Message thread only. */
template <typename Owner>
class AutoMessageHandler : public VeskMessageHandler
{
    static_assert (std::is_same_v<Owner, MessageRouter> || std::is_same_v<Owner, MessageRouterProxy>,
                   "an AutoMessageHandler registers on a router or a proxy");

public:
    /** The callable run for a message. */
    using Callback = std::function<void (const Msg&)>;

    /** One callback and the id it answers. */
    struct HandlerEntry
    {
        Callback callback;
        int id = 0;
    };

    /** A handler registering on the owner; nothing registered yet. */
    explicit AutoMessageHandler (Owner& ownerToUse)
        : owner (ownerToUse)
    {
    }

    /** Takes every registration of this handler off the router (and the proxy's list). */
    ~AutoMessageHandler() override
    {
        // Before the table goes, so no callback can run on a half-destroyed owner.
        unregisterEverywhere();
    }

    /** Registers for the address; a second registration of the same address replaces the
        callback but adds one more router registration (the callback then runs twice). */
    void addHandler (const juce::String& address, Callback callback)
    {
        const auto id = getRouter().getMessageId (address);
        registerFor (id, keyPrefix() + address, std::move (callback));
    }

    /** Registers for a fixed numeric id (application commands, service requests). */
    void addHandler (int id, Callback callback)
    {
        registerFor (id, keyPrefix() + juce::String (id), std::move (callback));
    }

    /** Runs the callback of the first entry, in key order, whose id is the message's id. */
    void handleMessage (const Msg& message) override
    {
        for (const auto& [key, entry] : callbacks)
        {
            if (entry.id == message.id)
            {
                // A copy: the callback may replace its own entry or destroy this handler.
                const auto callback = entry.callback;
                callback (message);
                return;
            }
        }
    }

    /** The table, keyed by "**static**" plus the address or the decimal id. */
    const std::map<juce::String, HandlerEntry>& getCallbacks() const noexcept { return callbacks; }

private:
    static juce::String keyPrefix() { return "**static**"; }

    MessageRouter& getRouter() const
    {
        if constexpr (std::is_same_v<Owner, MessageRouter>)
            return owner;
        else
            return owner.getRouter();
    }

    void registerFor (int id, const juce::String& key, Callback callback)
    {
        owner.addHandler (id, *this);
        callbacks[key] = HandlerEntry{std::move (callback), id};
    }

    std::map<juce::String, HandlerEntry> callbacks;
    Owner& owner;
};
} // namespace vesk
