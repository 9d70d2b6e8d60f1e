#pragma once

namespace vesk
{
class Store;

/** Fills the store's "definition" once while the store is built; deleted right after. */
class StoreDefinitionInitalizer
{
public:
    virtual ~StoreDefinitionInitalizer() = default;

    /** Writes the user-interface definition and the parameter descriptions into the store. */
    virtual void initialise (Store& store) = 0;
};
} // namespace vesk
