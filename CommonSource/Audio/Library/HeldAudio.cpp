/*
 * Ties one budget holding to one shared copy; a move hands both over, and reset returns the
 * holding once.
 */
#include "HeldAudio.h"

#include <utility>

namespace sonaplex::audio
{
HeldAudio::HeldAudio (DecodedAudioBudget& budgetToUse, std::shared_ptr<const DecodedLibrary> copyToHold) noexcept
    : budget (copyToHold != nullptr ? &budgetToUse : nullptr)
    , copy (std::move (copyToHold))
{
}

HeldAudio::~HeldAudio()
{
    reset();
}

HeldAudio::HeldAudio (HeldAudio&& other) noexcept
    : budget (std::exchange (other.budget, nullptr))
    , copy (std::move (other.copy))
{
}

HeldAudio& HeldAudio::operator= (HeldAudio&& other) noexcept
{
    // Moving onto itself would otherwise release the very copy it should keep.
    if (this != &other)
    {
        reset();
        budget = std::exchange (other.budget, nullptr);
        copy = std::move (other.copy);
    }
    return *this;
}

void HeldAudio::reset() noexcept
{
    // The key comes from the copy, so the holding goes back before the pointer is dropped.
    if (copy != nullptr && budget != nullptr)
        budget->releaseShared (copy->budgetKey());
    budget = nullptr;
    // The last holder of a copy frees it here.
    copy.reset();
}
} // namespace sonaplex::audio
