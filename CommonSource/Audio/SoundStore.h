#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace sonaplex::audio
{
/**
    A library's audio in memory: one mono buffer per sound with its id and source rate, kept in
    ascending id. Filled by the loader thread; read on the audio thread (no locks, no allocation)
    only while no load runs.
*/
class SoundStore
{
public:
    SoundStore() = default;

    /** Appends a zeroed sound of length samples; ids must come in ascending order. Returns its buffer. */
    juce::AudioBuffer<float>& add (int length, int id, double sourceRate);

    /** Frees every sound. */
    void clear();

    /** The number of sounds. */
    int size() const noexcept { return static_cast<int> (ids.size()); }

    /** The index of a sound id, -1 when absent (binary search). Audio thread. */
    int indexOf (int id) const noexcept;

    /** The source rate of the sound at index. */
    double getSampleRate (int index) const noexcept { return rates[static_cast<size_t> (index)]; }

    /** The length of the sound at index in its own samples. */
    int getLength (int index) const noexcept { return buffers[static_cast<size_t> (index)]->getNumSamples(); }

    /** The id of the sound at index. */
    int getId (int index) const noexcept { return ids[static_cast<size_t> (index)]; }

    /**
        The sound at index read at a position in its own samples: the sample itself at whole
        positions, a 3-point Lagrange interpolation through i-1, i, i+1 between them, 0 outside
        1 .. length - 2. Audio thread.
    */
    float readSample (int index, double position) const noexcept;

private:
    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> buffers;
    std::vector<int> ids;
    std::vector<double> rates;

    SoundStore (const SoundStore&) = delete;
    SoundStore& operator= (const SoundStore&) = delete;
};
} // namespace sonaplex::audio
