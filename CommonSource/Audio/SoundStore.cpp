/*
 * Grows and empties three parallel vectors together, so one index names a sound's buffer, id and
 * rate.
 */
#include "SoundStore.h"

#include <algorithm>

namespace sonaplex::audio
{
juce::AudioBuffer<float>& SoundStore::add (int length, int id, double sourceRate)
{
    jassert (ids.empty() || ids.back() < id);
    // Held by pointer, so references returned earlier survive the vector's growth; a negative
    // length gives an empty sound.
    buffers.push_back (std::make_unique<juce::AudioBuffer<float>> (1, std::max (0, length)));
    buffers.back()->clear();
    ids.push_back (id);
    rates.push_back (sourceRate);
    return *buffers.back();
}

void SoundStore::clear()
{
    buffers.clear();
    ids.clear();
    rates.clear();
}

int SoundStore::indexOf (int id) const noexcept
{
    // With ids 3 and 9, a search for 5 lands on 9, which differs, giving -1.
    const auto found = std::lower_bound (ids.begin(), ids.end(), id);
    return found != ids.end() && *found == id ? static_cast<int> (found - ids.begin()) : -1;
}
} // namespace sonaplex::audio
