/*
 * Passes float samples from one thread to another through a ring, in at most two copies per call.
 * write() and read() each store only their own position and load the other's with acquire, so the
 * copies behind it are visible. Equal positions mean an empty ring, which is why one slot stays
 * unused: a full ring would look the same.
 */
#include <vantric/AudioSampleFifo.h>

#include <algorithm>
#include <cstring>

namespace vantric
{

AudioSampleFifo::AudioSampleFifo (int numSlots)
    : size (std::max (1, numSlots))
    , buffer (static_cast<size_t> (size), 0.0f)
{
}

int AudioSampleFifo::write (const float* source, int n) noexcept
{
    if (n <= 0)
        return 0;

    const int read = readPosition.load (std::memory_order_acquire);
    const int write = writePosition.load (std::memory_order_relaxed);
    // With 8 slots, read 2 and write 6, the room is 8 + 2 - 6 - 1 = 3; equal positions give 7.
    const int room = (read > write ? read - write : size + read - write) - 1;
    const int toWrite = std::min (n, room);

    if (toWrite < n)
        numDropped.fetch_add (n - toWrite, std::memory_order_relaxed);

    if (toWrite <= 0)
        return 0;

    const int first = std::min (toWrite, size - write);
    std::memcpy (buffer.data() + write, source, sizeof (float) * static_cast<size_t> (first));
    const int second = toWrite - first;

    if (second > 0)
        std::memcpy (buffer.data(), source + first, sizeof (float) * static_cast<size_t> (second));

    // toWrite is less than size, so one subtraction is enough to wrap: 6 + 3 = 9 becomes 1.
    int next = write + toWrite;
    if (next >= size)
        next -= size;

    // Stored after the copies, or the reader could fetch slots that are not yet filled.
    writePosition.store (next, std::memory_order_release);
    return toWrite;
}

int AudioSampleFifo::read (float* destination, int n) noexcept
{
    if (n <= 0)
        return 0;

    const int write = writePosition.load (std::memory_order_acquire);
    const int read = readPosition.load (std::memory_order_relaxed);
    const int ready = write >= read ? write - read : write + size - read;
    const int toRead = std::min (n, ready);

    if (toRead <= 0)
        return 0;

    const int first = std::min (toRead, size - read);
    std::memcpy (destination, buffer.data() + read, sizeof (float) * static_cast<size_t> (first));
    const int second = toRead - first;

    if (second > 0)
        std::memcpy (destination + first, buffer.data(), sizeof (float) * static_cast<size_t> (second));

    int next = read + toRead;
    if (next >= size)
        next -= size;

    // This hands the slots back; any earlier, the writer could overwrite samples still being
    // copied.
    readPosition.store (next, std::memory_order_release);
    return toRead;
}

int AudioSampleFifo::getNumReady() const noexcept
{
    const int write = writePosition.load (std::memory_order_acquire);
    const int read = readPosition.load (std::memory_order_acquire);
    return write >= read ? write - read : write + size - read;
}

void AudioSampleFifo::reset() noexcept
{
    readPosition.store (0);
    writePosition.store (0);
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

} // namespace vantric
