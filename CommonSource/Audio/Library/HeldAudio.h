#pragma once

#include "DecodedAudioBudget.h"
#include "SharedLibraryAudio.h"

#include <memory>

namespace sonaplex::audio
{
/**
    A decoded copy together with one holding of it in a budget: the holding goes back when the copy
    is let go of (reset, replaced or destroyed, on whatever path that happens, an exception's
    included). Move-only. Loader threads, or the thread destroying a voice.
*/
class HeldAudio
{
public:
    HeldAudio() noexcept = default;

    /** Takes over copy with the holding already taken for it in budget (a null copy holds nothing). */
    HeldAudio (DecodedAudioBudget& budget, std::shared_ptr<const DecodedLibrary> copy) noexcept;

    /** Gives the holding back. */
    ~HeldAudio();

    HeldAudio (HeldAudio&& other) noexcept;
    HeldAudio& operator= (HeldAudio&& other) noexcept;

    /** Lets go of the copy and gives its holding back (the last holder of the copy frees it). */
    void reset() noexcept;

    const DecodedLibrary* get() const noexcept { return copy.get(); }
    const DecodedLibrary* operator->() const noexcept { return copy.get(); }
    explicit operator bool() const noexcept { return copy != nullptr; }

private:
    DecodedAudioBudget* budget = nullptr;
    std::shared_ptr<const DecodedLibrary> copy;

    HeldAudio (const HeldAudio&) = delete;
    HeldAudio& operator= (const HeldAudio&) = delete;
};
} // namespace sonaplex::audio
