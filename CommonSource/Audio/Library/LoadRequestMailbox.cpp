/*
 * Passes slot indexes through one atomic, so writer, reader and middle always hold three different
 * slots.
 */
#include "LoadRequestMailbox.h"

namespace sonaplex::audio
{
LoadRequestMailbox::LoadRequestMailbox (int maxPathBytes)
{
    for (auto& slot : slots)
        slot.path.assign (static_cast<std::size_t> (maxPathBytes), 0);
}

void LoadRequestMailbox::publish() noexcept
{
    // At first this stores 0 | 4 and gets 2 back, so slot 2 is filled next.
    const auto previous = middle.exchange (writeIndex | freshBit, std::memory_order_acq_rel);
    writeIndex = previous & ~freshBit;
}

LoadRequest* LoadRequestMailbox::take() noexcept
{
    if (!hasPending())
        return nullptr;
    const auto previous = middle.exchange (readIndex, std::memory_order_acq_rel);
    readIndex = previous & ~freshBit;
    return &slots[static_cast<std::size_t> (readIndex)];
}
} // namespace sonaplex::audio
