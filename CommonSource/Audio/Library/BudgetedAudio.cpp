#include "BudgetedAudio.h"

#include <utility>

namespace sonaplex::audio
{
BudgetedAudio::BudgetedAudio (DecodedAudioBudget& budgetToUse, std::shared_ptr<const DecodedLibrary> copyToHold) noexcept
    : budget (copyToHold != nullptr ? &budgetToUse : nullptr)
    , copy (std::move (copyToHold))
{
}

BudgetedAudio::~BudgetedAudio()
{
    reset();
}

BudgetedAudio::BudgetedAudio (BudgetedAudio&& other) noexcept
    : budget (std::exchange (other.budget, nullptr))
    , copy (std::move (other.copy))
{
}

BudgetedAudio& BudgetedAudio::operator= (BudgetedAudio&& other) noexcept
{
    if (this != &other)
    {
        reset();
        budget = std::exchange (other.budget, nullptr);
        copy = std::move (other.copy);
    }
    return *this;
}

void BudgetedAudio::reset() noexcept
{
    if (copy != nullptr && budget != nullptr)
        budget->releaseShared (copy->budgetKey());
    budget = nullptr;
    // The last user of a copy frees it here.
    copy.reset();
}
} // namespace sonaplex::audio
