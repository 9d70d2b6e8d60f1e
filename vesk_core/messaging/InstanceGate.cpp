#include "InstanceGate.h"

namespace vesk
{
namespace
{
    // A plain pointer: a thread-local with a destructor would keep the plug-in's module loaded
    // until the thread ends. The scope on the stack holds the gate alive meanwhile.
    thread_local InstanceGate* gateBeingBuilt = nullptr;
} // namespace

void InstanceGate::open() noexcept
{
    auto expected = isBuilding;
    state.compare_exchange_strong (expected, isOpened, std::memory_order_acq_rel);
}

void InstanceGate::close() noexcept
{
    state.store (isShut, std::memory_order_release);
}

std::shared_ptr<InstanceGate> InstanceGate::ofInstanceBeingBuilt()
{
    return gateBeingBuilt != nullptr ? gateBeingBuilt->shared_from_this() : nullptr;
}

InstanceGate::BuildScope::BuildScope (std::shared_ptr<InstanceGate> gateToBuild)
    : gate (std::move (gateToBuild))
    , outer (gateBeingBuilt)
{
    gateBeingBuilt = gate.get();
}

InstanceGate::BuildScope::~BuildScope()
{
    end();
}

void InstanceGate::BuildScope::end() noexcept
{
    if (!isActive)
        return;

    isActive = false;

    if (gateBeingBuilt == gate.get())
        gateBeingBuilt = outer;
}
} // namespace vesk
