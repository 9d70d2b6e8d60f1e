/*
 * Keeps a library's sounds in one mapped block and lists them in parallel vectors, where one index
 * means the same sound in views, offsets, lengths, ids and rates. reserve maps the block, add or
 * addAt then lists sounds in ascending id, and releaseUnusedRoom unmaps the tail. The binary
 * search in indexOf rests on that id order. A store filled by showUnderOtherIds borrows another
 * store's block, and ownsArena keeps it from unmapping what it borrowed.
 */
#include "SoundStore.h"

#include <algorithm>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace sonaplex::audio
{
SoundStore::~SoundStore()
{
    clear();
}

bool SoundStore::reserve (int64_t totalSamples, Pages pages)
{
    clear();
    // mmap refuses a length of zero, so an empty library still maps room for one sample.
    capacity = std::max<int64_t> (1, totalSamples);
    arenaBytes = static_cast<size_t> (capacity) * sizeof (float);
    // Anonymous pages come zeroed and are touched only once, by the decoder.
    const auto populate = pages == Pages::now ? MAP_POPULATE : 0;
    auto* mapped = mmap (nullptr, arenaBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0);
    if (mapped == MAP_FAILED)
    {
        // clear has left arena null, so after a failure there is nothing to unmap.
        arenaBytes = 0;
        capacity = 0;
        return false;
    }
    // Pages are put in place many at once (page by page, as the decoder first touched them, they
    // cost far more), and stay ordinary pages: the kernel gathering pages into huge ones in the
    // background stalls an audio thread that reads them meanwhile.
    madvise (mapped, arenaBytes, MADV_NOHUGEPAGE);
    arena = static_cast<float*> (mapped);
    return true;
}

void SoundStore::prepareForWriting (float* samples, int64_t count) noexcept
{
    if (samples == nullptr || count <= 0)
        return;
    static const auto pageBytes = static_cast<uintptr_t> (sysconf (_SC_PAGESIZE));
    // madvise wants a page-aligned start: with 4096-byte pages, 1000 samples at address 5000 end
    // at 9000, and the range becomes 4096 to 12288.
    const auto first = reinterpret_cast<uintptr_t> (samples) & ~(pageBytes - 1);
    const auto end = (reinterpret_cast<uintptr_t> (samples + count) + pageBytes - 1) & ~(pageBytes - 1);
    // Older kernels lack it; the first writes then put the pages in place as they come.
    madvise (reinterpret_cast<void*> (first), end - first, MADV_POPULATE_WRITE);
}

juce::AudioBuffer<float>& SoundStore::add (int length, int id, double sourceRate)
{
    jassert (ids.empty() || ids.back() < id);
    const auto count = std::max (0, length);
    // With no sound listed yet, a block too small is replaced by one that fits this sound. Later
    // it cannot be replaced, as the views point into it, so add throws before any list has
    // changed.
    if (used + count > capacity && !(ids.empty() && reserve (count)))
        throw std::bad_alloc();
    float* channels[] = {arena + used};
    // Each buffer has its own heap place, so the reference returned stays good when views grows.
    views.push_back (std::make_unique<juce::AudioBuffer<float>> (channels, 1, count));
    offsets.push_back (used);
    lengths.push_back (count);
    used += count;
    ids.push_back (id);
    rates.push_back (sourceRate);
    return *views.back();
}

void SoundStore::addAt (int64_t offset, int length, int id, double sourceRate)
{
    jassert (ids.empty() || ids.back() < id);
    const auto count = std::max (0, length);
    if (offset < 0 || offset + count > capacity)
        throw std::bad_alloc();
    float* channels[] = {arena + offset};
    views.push_back (std::make_unique<juce::AudioBuffer<float>> (channels, 1, count));
    offsets.push_back (offset);
    lengths.push_back (count);
    // Places come in any order, so used is the furthest end, not a sum: releaseUnusedRoom must
    // keep everything below it.
    used = std::max (used, offset + count);
    ids.push_back (id);
    rates.push_back (sourceRate);
}

void SoundStore::releaseUnusedRoom() noexcept
{
    if (arena == nullptr || !ownsArena)
        return;
    static const auto pageBytes = static_cast<size_t> (sysconf (_SC_PAGESIZE));
    const auto kept = (static_cast<size_t> (std::max<int64_t> (1, used)) * sizeof (float) + pageBytes - 1) / pageBytes * pageBytes;
    if (kept >= arenaBytes)
        return;
    munmap (reinterpret_cast<char*> (arena) + kept, arenaBytes - kept);
    arenaBytes = kept;
    // Lowered with the mapping, so that add and addAt refuse places in the pages given back.
    capacity = std::min<int64_t> (capacity, static_cast<int64_t> (kept / sizeof (float)));
}

void SoundStore::clear()
{
    views.clear();
    offsets.clear();
    lengths.clear();
    ids.clear();
    rates.clear();
    if (arena != nullptr && ownsArena)
        munmap (arena, arenaBytes);
    arena = nullptr;
    ownsArena = true;
    arenaBytes = 0;
    capacity = used = 0;
}

void SoundStore::showUnderOtherIds (const SoundStore& source, const std::map<int, int>& newIdOf)
{
    clear();
    arena = source.arena;
    ownsArena = false;
    // No spare room is shown, so add cannot put samples into the source's block.
    capacity = used = source.used;
    std::vector<std::pair<int, int>> order; // new id, source index
    for (int i = 0; i < source.size(); ++i)
        if (const auto found = newIdOf.find (source.getId (i)); found != newIdOf.end())
            order.emplace_back (found->second, i);
    // Source ids 10, 20, 30 with 10 to 7 and 30 to 5 give (5, 2), (7, 0): ascending for indexOf,
    // with 20 left out.
    std::sort (order.begin(), order.end());
    for (const auto& [id, index] : order)
    {
        float* channels[] = {arena + source.offsets[static_cast<size_t> (index)]};
        views.push_back (std::make_unique<juce::AudioBuffer<float>> (channels, 1, source.getLength (index)));
        offsets.push_back (source.offsets[static_cast<size_t> (index)]);
        lengths.push_back (source.getLength (index));
        ids.push_back (id);
        rates.push_back (source.getSampleRate (index));
    }
}

int SoundStore::indexOf (int id) const noexcept
{
    const auto found = std::lower_bound (ids.begin(), ids.end(), id);
    return found != ids.end() && *found == id ? static_cast<int> (found - ids.begin()) : -1;
}
} // namespace sonaplex::audio
