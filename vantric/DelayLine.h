#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantric
{

/** A circular single-channel delay buffer with cubic reads at fractional positions. */
class DelayLine
{
public:
    /** Allocates a cleared buffer of the given number of samples (at least 1). Not for the audio thread. */
    explicit DelayLine (int sizeInSamples);

    /** Stores one sample at the write index and advances it, wrapping at the end. Audio thread. */
    void write (float x) noexcept;

    /** Reads at a position wrapped into the buffer; integral positions read the stored sample. Audio thread. */
    float readInterpolated (float position) const noexcept;

    /** Adds x at a position wrapped into the buffer, split linearly between the two neighbours of a fraction. Audio thread. */
    void writeFractional (float position, float x) noexcept;

    /** Zeroes the buffer and the write index. Audio thread. */
    void clear() noexcept;

    int getSize() const noexcept { return size; }
    int getWriteIndex() const noexcept { return writeIndex; }

private:
    float wrap (float position) const noexcept;
    float sampleAt (int index) const noexcept;

    int size = 1;
    int writeIndex = 0;
    juce::AudioBuffer<float> buffer;
};

} // namespace vantric
