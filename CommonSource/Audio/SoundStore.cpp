#include "SoundStore.h"

#include <algorithm>
#include <cmath>

namespace sonaplex::audio
{
juce::AudioBuffer<float>& SoundStore::add (int length, int id, double sourceRate)
{
    jassert (ids.empty() || ids.back() < id);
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
    const auto found = std::lower_bound (ids.begin(), ids.end(), id);
    return found != ids.end() && *found == id ? static_cast<int> (found - ids.begin()) : -1;
}

float SoundStore::readSample (int index, double position) const noexcept
{
    if (index < 0 || index >= size())
        return 0.0f;
    const auto& buffer = *buffers[static_cast<size_t> (index)];
    const auto length = buffer.getNumSamples();
    const auto* samples = buffer.getReadPointer (0);
    const auto whole = std::floor (position);
    const auto i = static_cast<int> (whole);

    if (position == whole)
        return i >= 0 && i < length ? samples[i] : 0.0f;
    if (i <= 0 || i >= length - 1)
        return 0.0f;

    const auto c = static_cast<float> (position - whole + 1.0);
    return (c - 2.0f) * (c - 1.0f) * 0.5f * samples[i - 1] - (c - 2.0f) * c * samples[i] + (c - 1.0f) * c * 0.5f * samples[i + 1];
}
} // namespace sonaplex::audio
