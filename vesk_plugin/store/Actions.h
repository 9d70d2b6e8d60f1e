#pragma once

#include <vesk_plugin/store/ActionsQueue.h>

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace vesk
{
template <typename Signature>
class Actions;

/** A list of callbacks called in the order added. A deferrable list queues its calls (with
    copies of the arguments) while the shared flag is off and replays them when it comes on;
    an immediate list, and any call off the message thread, always calls at once. */
template <typename... Args>
class Actions<void (Args...)>
{
public:
    using Callback = std::function<void (Args...)>;

    /** Whether calls made while the shared flag is off are held back. */
    enum class Delivery
    {
        deferrable,
        immediate
    };

    /** A list bound to the shared flag (or, when immediate, to nothing). */
    explicit Actions (Delivery delivery = Delivery::deferrable)
    {
        if (delivery == Delivery::deferrable)
            queue = std::make_unique<ActionsQueue>();
    }

    /** Appends a callback; it must not be empty. */
    void add (Callback callback)
    {
        jassert (callback != nullptr);
        callbacks.push_back (std::move (callback));
    }

    /** The number of callbacks. */
    int size() const noexcept { return (int) callbacks.size(); }

    /** Calls every callback now, or records the call while the shared flag is off. Stops when a
        callback destroyed this list. */
    void call (Args... args)
    {
        if (queue != nullptr && ActionsQueue::isOnMessageThread() && !ActionsQueue::SharedFlag::getInstance().isEnabled())
        {
            auto call = [this, saved = std::make_tuple (args...)]
            {
                std::apply ([this] (const auto&... a)
                            { this->call (a...); },
                            saved);
            };

            queue->addItem (std::make_unique<ActionsQueue::QueueItem<decltype (call)>> (std::move (call)));
            return;
        }

        const auto stillAlive = alive;

        for (size_t i = 0; i < callbacks.size(); ++i)
        {
            callbacks[i](args...);

            if (!*stillAlive)
                return;
        }
    }

    ~Actions() { *alive = false; }

private:
    std::vector<Callback> callbacks;
    std::unique_ptr<ActionsQueue> queue;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
} // namespace vesk
