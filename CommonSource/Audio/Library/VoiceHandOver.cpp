/*
 * Keeps a voice's load state, a ring of its last 64 states, and the digest that compares library
 * paths. Request sequence and state share one atomic word, so the loader's step from stopped to
 * loaded succeeds only for the request it worked on. Each state entered is also logged for
 * getStateHistory.
 */
#include "VoiceHandOver.h"

#include "PathSpelling.h"

#include <algorithm>
#include <cstring>

namespace sonaplex::audio
{
namespace
{
    // Its size is 0, so readSample gives silence for any index and playingSounds need not start as
    // null.
    const SoundStore noSounds;
}

VoiceHandOver::VoiceHandOver()
    : playingSounds (&noSounds)
{
    stateLog[0].store (stopped);
    stateLogCount.store (1);
}

int VoiceHandOver::getState() const noexcept
{
    return static_cast<int> (stateWord.load (std::memory_order_acquire) & 0xff);
}

std::vector<int> VoiceHandOver::getStateHistory() const
{
    const auto count = stateLogCount.load (std::memory_order_acquire);
    std::vector<int> history;
    // With 70 states logged, i runs from 6 to 69: slots 6 to 63, then 0 to 5.
    for (int i = std::max (0, count - 64); i < count; ++i)
        history.push_back (stateLog[static_cast<size_t> (i % 64)].load (std::memory_order_relaxed));
    return history;
}

void VoiceHandOver::storeState (uint32_t sequence, int state) noexcept
{
    stateWord.store ((static_cast<uint64_t> (sequence) << 8) | static_cast<uint64_t> (state), std::memory_order_release);
    logState (state);
}

void VoiceHandOver::markLoaded (uint32_t sequence) noexcept
{
    // For sequence 3 the word must be 772 (3 * 256 + 4) to become 770; a newer sequence makes the
    // exchange fail, and nothing is logged.
    auto expected = (static_cast<uint64_t> (sequence) << 8) | stopped;
    if (stateWord.compare_exchange_strong (expected, (static_cast<uint64_t> (sequence) << 8) | loaded, std::memory_order_acq_rel))
        logState (loaded);
}

void VoiceHandOver::logState (int state) noexcept
{
    const auto slot = stateLogCount.fetch_add (1, std::memory_order_acq_rel);
    stateLog[static_cast<size_t> (slot % 64)].store (state, std::memory_order_relaxed);
}

uint64_t VoiceHandOver::pathDigest (const char* utf8Path, size_t size) noexcept
{
    // Normalised a bounded piece at a time would change its meaning: the path is copied whole into
    // room of the path buffers' size on the stack, as the mailbox's slots hold it.
    char spelled[4096];
    // A null path counts as an empty one, and one byte is left for the NUL.
    const auto length = utf8Path != nullptr ? strnlen (utf8Path, std::min (size, sizeof (spelled) - 1)) : 0;
    std::memcpy (spelled, utf8Path != nullptr ? utf8Path : "", length);
    spelled[length] = 0;
    PathSpelling::normalisePath (spelled);
    uint64_t hash = 14695981039346656037ull;
    for (const auto* c = spelled; *c != 0; ++c)
    {
        hash ^= static_cast<unsigned char> (*c);
        hash *= 1099511628211ull;
    }
    return hash;
}

const SoundStore& VoiceHandOver::silentSounds() noexcept
{
    return noSounds;
}
} // namespace sonaplex::audio
