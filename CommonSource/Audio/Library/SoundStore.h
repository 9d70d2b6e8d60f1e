#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <memory>
#include <vector>

namespace sonaplex::audio
{
/**
    A library's audio in memory: one mono stretch per sound with its id and source rate, kept in
    ascending id, all in one block of memory mapped at once and zeroed by the system, so the decoder
    writes each page once. Filled by the loader thread; read on the audio thread (no locks, no
    allocation) only while no load runs.
*/
class SoundStore
{
public:
    SoundStore() = default;
    ~SoundStore();

    /** Who puts the reserved pages in place: reserve itself, or each writer for its own part
        (prepareForWriting), so several threads do it side by side. */
    enum class Pages
    {
        now,
        byWriters
    };

    /** Maps room for totalSamples samples, zeroed (ordinary pages); what add hands out comes from
        it. With Pages::now the pages are in place on return (no later faults); with
        Pages::byWriters every sound's writer calls prepareForWriting before filling it. False when
        the memory could not be had. */
    bool reserve (int64_t totalSamples, Pages pages = Pages::now);

    /** Puts the pages under samples .. samples + count in place at once (page by page, as the
        first writes would, they cost far more). Harmless on pages already in place. */
    static void prepareForWriting (float* samples, int64_t count) noexcept;

    /** Appends a zeroed sound of length samples; ids must come in ascending order. Returns its
        samples as a one-channel buffer over the store's memory (valid while the store lives). */
    juce::AudioBuffer<float>& add (int length, int id, double sourceRate);

    /** The room reserve mapped, for writers that place sounds themselves (addAt). */
    float* getRoom() noexcept { return arena; }
    /** The samples reserve made room for. */
    int64_t getCapacity() const noexcept { return capacity; }

    /** Lists a sound whose samples a writer put at offset in the room (length samples); ids must
        come in ascending order, places in any. */
    void addAt (int64_t offset, int length, int id, double sourceRate);

    /** Gives back the room past the last sound (pages never written cost no memory, only
        addresses). */
    void releaseUnusedRoom() noexcept;

    /** Frees every sound. */
    void clear();

    /**
        Makes this store show source's samples under other ids: each sound of source whose id
        newIdOf names, under the new id (in ascending new id). The samples are not copied: source
        must outlive this store, which never frees them.
    */
    void showUnderOtherIds (const SoundStore& source, const std::map<int, int>& newIdOf);

    /** The number of sounds. */
    int size() const noexcept { return static_cast<int> (ids.size()); }

    /** The index of a sound id, -1 when absent (binary search). Audio thread. */
    int indexOf (int id) const noexcept;

    /** The source rate of the sound at index. */
    double getSampleRate (int index) const noexcept { return rates[static_cast<size_t> (index)]; }

    /** The length of the sound at index in its own samples. */
    int getLength (int index) const noexcept { return lengths[static_cast<size_t> (index)]; }

    /** The id of the sound at index. */
    int getId (int index) const noexcept { return ids[static_cast<size_t> (index)]; }

    /**
        The sound at index read at a position in its own samples: the sample itself at whole
        positions, a 3-point Lagrange interpolation through i-1, i, i+1 between them, 0 outside
        1 .. length - 2. Audio thread.
    */
    float readSample (int index, double position) const noexcept
    {
        if (index < 0 || index >= size())
            return 0.0f;
        return interpolate (getReadPointer (index), getLength (index), position);
    }

    /** The samples of the sound at index (valid until the store changes). */
    const float* getReadPointer (int index) const noexcept { return arena + offsets[static_cast<size_t> (index)]; }

    /** readSample on a sound's samples already looked up; inline for the engines' per-sample loops. */
    static float interpolate (const float* samples, int length, double position) noexcept
    {
        // Negative, NaN and past-the-end positions read silence; below 2^31 a cast is the floor.
        if (!(position >= 0.0 && position < static_cast<double> (length)))
            return 0.0f;
        const auto i = static_cast<int> (position);
        const auto fraction = position - static_cast<double> (i);

        if (fraction == 0.0)
            return samples[i];
        if (i <= 0 || i >= length - 1)
            return 0.0f;

        const auto c = static_cast<float> (fraction + 1.0);
        return (c - 2.0f) * (c - 1.0f) * 0.5f * samples[i - 1] - (c - 2.0f) * c * samples[i] + (c - 1.0f) * c * 0.5f * samples[i + 1];
    }

private:
    float* arena = nullptr;
    size_t arenaBytes = 0;
    bool ownsArena = true;
    int64_t capacity = 0, used = 0;
    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> views;
    std::vector<int64_t> offsets;
    std::vector<int> lengths;
    std::vector<int> ids;
    std::vector<double> rates;

    SoundStore (const SoundStore&) = delete;
    SoundStore& operator= (const SoundStore&) = delete;
};
} // namespace sonaplex::audio
