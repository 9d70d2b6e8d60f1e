#pragma once

#include <functional>
#include <vector>

namespace vesk
{
/** A list of actions, each tagged with its owner, run in the order added. */
class ChangeActionProvider
{
public:
    /** Appends an action of an owner. */
    void addChangeAction (const void* owner, std::function<void()> action)
    {
        actions.push_back ({owner, std::move (action)});
    }

    /** Removes every action of an owner. */
    void removeChangeActions (const void* owner)
    {
        std::vector<Entry> kept;

        for (auto& e : actions)
            if (e.owner != owner)
                kept.push_back (std::move (e));

        actions = std::move (kept);
    }

    /** Runs every action in order. */
    void runChangeActions()
    {
        const auto snapshot = actions; // an action may add or remove actions

        for (const auto& e : snapshot)
            if (e.action)
                e.action();
    }

private:
    struct Entry
    {
        const void* owner = nullptr;
        std::function<void()> action;
    };

    std::vector<Entry> actions;
};
} // namespace vesk
