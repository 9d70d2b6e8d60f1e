/*
 * Keeps the latest samples in a ring that is read and added to at fractional positions. Positions
 * count from slot 0, not back from the write index, so a caller works out a delay from
 * getWriteIndex(). write() replaces a slot, whereas writeFractional() adds to what is there.
 */
#include <vantric/DelayLine.h>

#include <algorithm>
#include <cmath>

namespace vantric
{

DelayLine::DelayLine (int sizeInSamples)
    : size (std::max (1, sizeInSamples))
    , buffer (1, std::max (1, sizeInSamples))
{
    // JUCE leaves a newly allocated buffer uninitialised.
    buffer.clear();
}

void DelayLine::write (float x) noexcept
{
    buffer.setSample (0, writeIndex, x);
    if (++writeIndex >= size)
        writeIndex = 0;
}

float DelayLine::wrap (float position) const noexcept
{
    const auto length = static_cast<float> (size);
    position = std::fmod (position, length);
    if (position < 0.0f)
        position += length;
    // fmod of a tiny negative value may round up to the length itself.
    return position >= length ? 0.0f : position;
}

float DelayLine::sampleAt (int index) const noexcept
{
    // The remainder keeps the sign of the index, so with 8 slots -1 stays -1 and needs the
    // addition to become 7.
    index %= size;
    if (index < 0)
        index += size;
    return buffer.getSample (0, index);
}

float DelayLine::readInterpolated (float position) const noexcept
{
    position = wrap (position);
    const auto below = static_cast<int> (std::floor (position));
    const float t = position - static_cast<float> (below);
    if (t == 0.0f)
        return sampleAt (below);

    const float y0 = sampleAt (below - 1);
    const float y1 = sampleAt (below);
    const float y2 = sampleAt (below + 1);
    const float y3 = sampleAt (below + 2);
    // The cubic meets y1 at t = 0 and y2 at t = 1. For 0, 1, 2, 3 and t = 0.5, the factors 2, -3,
    // 2 give 1.5.
    const float a0 = y3 - y2 - y0 + y1;
    const float a1 = y0 - y1 - a0;
    const float a2 = y2 - y0;
    return ((a0 * t + a1) * t + a2) * t + y1;
}

void DelayLine::writeFractional (float position, float x) noexcept
{
    position = wrap (position);
    const auto below = static_cast<int> (std::floor (position));
    const float t = position - static_cast<float> (below);
    if (t == 0.0f)
    {
        buffer.addSample (0, below, x);
        return;
    }

    // The nearer neighbour takes the larger share.
    buffer.addSample (0, below, x * (1.0f - t));
    // With 8 slots, position 7.25 puts 0.75 x in slot 7 and 0.25 x in slot 0.
    buffer.addSample (0, (below + 1) % size, x * t);
}

void DelayLine::clear() noexcept
{
    buffer.clear();
    writeIndex = 0;
}

} // namespace vantric
