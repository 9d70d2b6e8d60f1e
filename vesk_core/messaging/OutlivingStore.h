#pragma once

namespace vesk
{
/** The one Store of the module that its threads share, for stores a worker may still use while
    the process's end destroys the statics: a loader of an instance kept for good (its disk never
    answered within the instance's deadline) ends by itself, after exit() has begun. The store is
    never destroyed, so such a worker never meets a destroyed lock or container; where the statics
    go, Store::letGo() is called instead, and empties it under its own lock, so that an unloaded
    module leaves no more than the empty store behind.

    Store::letGo() must be safe beside the store's other users on any thread, and leave the store
    usable (what a worker adds later is only never let go). */
template <typename Store>
Store& outlivingStore()
{
    static Store* const store = new Store();
    static struct LetGo
    {
        ~LetGo() { store->letGo(); }
    } letGo;
    return *store;
}
} // namespace vesk
