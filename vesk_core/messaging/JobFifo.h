#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace vesk
{
/** A lock-free single-producer, single-consumer FIFO of jobs (callables stored by value).

    A record is the 8-byte address of its run function followed by the callable; sizes are
    multiples of 8, and a record never wraps: it runs on into the second half of a 2 x C byte
    buffer. Positions are 0 .. C-1; one byte always stays free, so empty and full differ. push never locks or allocates; a job that does not fit is dropped and counted.
    Jobs still queued when the FIFO is destroyed are destroyed without being run.
*/
class JobFifo
{
public:
    /** A FIFO of capacityBytes (a multiple of 8); at most capacityBytes - 1 bytes are queued. */
    explicit JobFifo (int capacityBytes);

    /** Destroys (does not run) the jobs still queued; neither side may be active any more. */
    ~JobFifo();

    /** Producer thread, noexcept, audio-thread safe: queues a copy of the job; false when
        disabled or full (a full FIFO also counts the drop). The caller keeps its own copy. */
    template <typename Callable>
    bool push (Callable&& job) noexcept
    {
        using Job = std::decay_t<Callable>;
        static_assert (std::is_invocable_v<Job&>, "a job is called without arguments");
        static_assert (alignof (Job) <= recordAlignment, "a job may need at most 8-byte alignment");

        if (!enabled.load (std::memory_order_relaxed))
            return false;

        constexpr auto size = recordSizeFor<Job>();
        auto* const record = reserve (size);

        if (record == nullptr)
            return false;

        const RunFunction run = &runRecord<Job>;
        std::memcpy (record, &run, sizeof (run));
        new (record + headerBytes) Job (std::forward<Callable> (job));
        publish (size);
        return true;
    }

    /** Consumer thread: runs queued jobs oldest first until the FIFO is empty, including jobs
        pushed meanwhile; returns whether any job ran. Ignores the enabled flag. */
    bool runPending();

    /** The number of bytes of jobs queued now. */
    int getNumQueuedBytes() const noexcept;

    /** The capacity C given at construction. */
    int getCapacity() const noexcept;

    /** Jobs dropped for lack of space since the last takeNumDroppedJobs. */
    std::uint32_t getNumDroppedJobs() const noexcept;

    /** Returns the drop count and sets it back to 0 (for the one thread that reports drops). */
    std::uint32_t takeNumDroppedJobs() noexcept;

    /** The size in bytes of the record that a job of this type occupies. */
    template <typename Job>
    static constexpr int recordSizeFor() noexcept
    {
        return (int) (headerBytes + ((sizeof (Job) + recordAlignment - 1) / recordAlignment) * recordAlignment);
    }

private:
    enum class RecordAction
    {
        run,
        destroy
    };

    using RunFunction = int (*) (char* record, RecordAction action);

    static constexpr std::size_t headerBytes = 8;
    static constexpr std::size_t recordAlignment = 8;
    static_assert (sizeof (RunFunction) == headerBytes);

    // Runs (or only destroys) the job of a record and returns the record's size.
    template <typename Job>
    static int runRecord (char* record, RecordAction action)
    {
        auto* const job = std::launder (reinterpret_cast<Job*> (record + headerBytes));

        if (action == RecordAction::run)
            (*job)();

        job->~Job();
        return recordSizeFor<Job>();
    }

    // Producer side: the start of size free bytes, or null (counting the drop) when they are missing.
    char* reserve (int size) noexcept
    {
        const auto write = writePosition.load (std::memory_order_relaxed);

        if (freeBytes (write, cachedReadPosition) < size)
        {
            cachedReadPosition = readPosition.load (std::memory_order_acquire);

            if (freeBytes (write, cachedReadPosition) < size)
            {
                droppedJobs.fetch_add (1, std::memory_order_relaxed);
                return nullptr;
            }
        }

        return recordAt (write);
    }

    // Producer side: makes the record just written visible to the consumer.
    void publish (int size) noexcept
    {
        writePosition.store (wrap (writePosition.load (std::memory_order_relaxed) + size), std::memory_order_release);
    }

    int freeBytes (int write, int read) const noexcept { return capacity - 1 - wrap (write - read + capacity); }
    int wrap (int position) const noexcept { return position >= capacity ? position - capacity : position; }
    char* recordAt (int position) noexcept { return reinterpret_cast<char*> (buffer.get()) + position; }
    static RunFunction runFunctionOf (const char* record) noexcept;
    bool consumeAll (RecordAction action);

    const int capacity;
    std::unique_ptr<std::uint64_t[]> buffer;

public:
    /** While false, push refuses every job; the owner clears it when shutting down. */
    std::atomic<bool> enabled{true};

private:
    std::atomic<std::uint32_t> droppedJobs{0};

    // Each side's position and its cached copy of the other side's sit on a cache line of
    // their own, so the two threads touch a shared line only when a cached copy runs out.
    alignas (64) std::atomic<int> writePosition{0};
    int cachedReadPosition = 0;
    alignas (64) std::atomic<int> readPosition{0};
    int cachedWritePosition = 0;

    JUCE_DECLARE_NON_COPYABLE (JobFifo)
};
} // namespace vesk
