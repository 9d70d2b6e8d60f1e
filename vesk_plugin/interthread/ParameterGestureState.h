#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace vesk
{
/** The number of host parameter slots every plug-in instance shows. */
inline constexpr int numHostParameters = 50;

/** The processor and one flag per host parameter slot, set while a control holds a change
    gesture open on that slot. Flags may be read from any thread. */
struct ParameterGestureState
{
    /** All flags cleared. */
    explicit ParameterGestureState (juce::AudioProcessor& owner) noexcept
        : processor (owner)
    {
    }

    /** Whether a gesture is open on the slot; false for slots outside 0..49. */
    bool isOpen (int slot) const noexcept
    {
        return juce::isPositiveAndBelow (slot, numHostParameters) && flags[(size_t) slot].load (std::memory_order_acquire);
    }

    /** Marks a gesture open or closed; slots outside 0..49 are ignored. */
    void setOpen (int slot, bool open) noexcept
    {
        if (juce::isPositiveAndBelow (slot, numHostParameters))
            flags[(size_t) slot].store (open, std::memory_order_release);
    }

    juce::AudioProcessor& processor;
    std::array<std::atomic<bool>, numHostParameters> flags{};

    JUCE_DECLARE_NON_COPYABLE (ParameterGestureState)
};
} // namespace vesk
