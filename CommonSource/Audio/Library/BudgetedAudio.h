#pragma once

#include "DecodedAudioBudget.h"
#include "SharedLibraryAudio.h"

#include <memory>

namespace sonaplex::audio
{
/**
    A decoded copy together with its share of a budget: the share goes back when the copy is let go
    of (reset, replaced or destroyed, on whatever path that happens, an exception's included).
    Move-only. Loader threads, or the thread destroying a voice.
*/
class BudgetedAudio
{
public:
    BudgetedAudio() noexcept = default;

    /** Takes over copy with its share already taken for it in budget (a null copy takes none). */
    BudgetedAudio (DecodedAudioBudget& budget, std::shared_ptr<const DecodedLibrary> copy) noexcept;

    /** Gives the share back. */
    ~BudgetedAudio();

    BudgetedAudio (BudgetedAudio&& other) noexcept;
    BudgetedAudio& operator= (BudgetedAudio&& other) noexcept;

    /** Lets go of the copy and gives its share back (the last user of the copy frees it). */
    void reset() noexcept;

    const DecodedLibrary* get() const noexcept { return copy.get(); }
    const DecodedLibrary* operator->() const noexcept { return copy.get(); }
    explicit operator bool() const noexcept { return copy != nullptr; }

private:
    DecodedAudioBudget* budget = nullptr;
    std::shared_ptr<const DecodedLibrary> copy;

    BudgetedAudio (const BudgetedAudio&) = delete;
    BudgetedAudio& operator= (const BudgetedAudio&) = delete;
};
} // namespace sonaplex::audio
