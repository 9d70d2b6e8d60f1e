#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sonaplex::audio
{
/** What a voice's loader is asked to do: everything it needs, so it never reads the store. */
struct LoadRequest
{
    uint32_t sequence = 0;          // the voice's request counter when this was written
    uint32_t fullGeneration = 0;    // changes when the library (or the rate) changes
    uint32_t regionGeneration = 0;  // changes when the regions change
    uint32_t libraryGeneration = 0; // changes when the library is asked for anew (not for a new rate)
    double sampleRate = 0.0;        // the host's, or 0 before it gave one
    std::vector<char> path;         // UTF-8, NUL-terminated; sized once
    // The library node's play states and start-end positions as the store holds them, whole:
    // the loader builds the region list from them. The consumer empties them after its take, so
    // the audio thread never drops the last reference to a text.
    juce::var playStates, positions;
};

/**
    Hands the latest LoadRequest from one producer (the audio thread) to one consumer (the loader)
    without locks or allocation: a triple buffer, so a request written while the loader is busy
    replaces the one still waiting (the latest wins) and none is torn.
*/
class LoadRequestMailbox
{
public:
    /** Three slots with path buffers of the given size. */
    explicit LoadRequestMailbox (int maxPathBytes);

    /** Producer: the slot to fill before publish(). */
    LoadRequest& getWriteSlot() noexcept { return slots[static_cast<std::size_t> (writeIndex)]; }

    /** Producer: makes the filled slot the latest request. Audio thread. */
    void publish() noexcept;

    /** Consumer: the latest request when one arrived since the last take, else null. */
    LoadRequest* take() noexcept;

    /** Either side: whether a request waits to be taken. */
    bool hasPending() const noexcept { return (middle.load (std::memory_order_acquire) & freshBit) != 0; }

private:
    static constexpr int freshBit = 4;

    LoadRequest slots[3];
    int writeIndex = 0;
    int readIndex = 1;
    std::atomic<int> middle{2};
};
} // namespace sonaplex::audio
