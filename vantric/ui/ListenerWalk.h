#pragma once

#include <algorithm>
#include <vector>

namespace vantric
{
/** Adds a listener to a list unless it is null or already there. */
template <typename ListenerType>
void addListenerOnce (std::vector<ListenerType*>& listeners, ListenerType* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

/** Calls every listener, the last added first. A listener that leaves the list while it is told
    is tolerated: the position is brought back inside the list before each call. */
template <typename ListenerType, typename Call>
void callLastAddedFirst (const std::vector<ListenerType*>& listeners, Call&& call)
{
    for (auto i = (long) listeners.size() - 1; i >= 0; --i)
    {
        i = std::min (i, (long) listeners.size() - 1);

        if (i < 0)
            break;

        call (*listeners[(size_t) i]);
    }
}
} // namespace vantric
