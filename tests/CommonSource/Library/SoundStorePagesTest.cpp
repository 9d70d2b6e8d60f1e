// A store whose pages its writers put in place: before, none of a sound's pages is in memory;
// after its writer prepares it, every page under the sound is, edges included, and the samples
// read as written, the rest as silence.
#include <CommonSource/Audio/Library/SoundStore.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace sonaplex::audio;

namespace
{
/** How many of the pages under samples .. samples + count are in memory, and how many there are. */
std::pair<size_t, size_t> residentPages (const float* samples, int count)
{
    const auto page = static_cast<uintptr_t> (sysconf (_SC_PAGESIZE));
    const auto first = reinterpret_cast<uintptr_t> (samples) & ~(page - 1);
    const auto end = (reinterpret_cast<uintptr_t> (samples + count) + page - 1) & ~(page - 1);
    std::vector<unsigned char> flags ((end - first) / page);
    EXPECT_EQ (0, mincore (reinterpret_cast<void*> (first), end - first, flags.data()));
    size_t resident = 0;
    for (auto flag : flags)
        resident += (flag & 1) != 0 ? 1 : 0;
    return {resident, flags.size()};
}
} // namespace

TEST (SoundStorePages, WritersPutTheirOwnPagesInPlace)
{
    // Lengths that start and end sounds off page edges, and one spanning many pages.
    const std::vector<int> lengths{1000, 3000, 250000, 7, 5000};
    int64_t total = 0;
    for (auto length : lengths)
        total += length;

    SoundStore store;
    ASSERT_TRUE (store.reserve (total, SoundStore::Pages::byWriters));
    std::vector<juce::AudioBuffer<float>*> buffers;
    for (size_t i = 0; i < lengths.size(); ++i)
        buffers.push_back (&store.add (lengths[i], static_cast<int> (i) * 2 + 1, 48000.0));

    // The long sound lies wholly on pages no other sound shares.
    EXPECT_EQ (0u, residentPages (store.getReadPointer (2) + 1024, 245000).first);

    for (size_t i = 0; i < lengths.size(); i += 2)
    {
        auto* samples = buffers[i]->getWritePointer (0);
        SoundStore::prepareForWriting (samples, lengths[i]);
        const auto [resident, pages] = residentPages (samples, lengths[i]);
        EXPECT_EQ (pages, resident) << "sound " << i;
        for (int s = 0; s < lengths[i]; ++s)
            samples[s] = static_cast<float> (i + 1);
    }

    for (int index = 0; index < store.size(); ++index)
    {
        const auto expected = index % 2 == 0 ? static_cast<float> (index + 1) : 0.0f;
        const auto* samples = store.getReadPointer (index);
        for (int s = 0; s < store.getLength (index); ++s)
            ASSERT_EQ (expected, samples[s]) << "sound " << index << " sample " << s;
    }

    // Nothing to prepare is no fault.
    SoundStore::prepareForWriting (nullptr, 10);
    SoundStore::prepareForWriting (buffers[0]->getWritePointer (0), 0);
}

TEST (SoundStorePages, ReservedNowIsInPlaceAtOnce)
{
    SoundStore store;
    ASSERT_TRUE (store.reserve (200000));
    const auto& buffer = store.add (200000, 1, 44100.0);
    const auto [resident, pages] = residentPages (buffer.getReadPointer (0), 200000);
    EXPECT_EQ (pages, resident);
}
