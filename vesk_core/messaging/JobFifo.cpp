#include "JobFifo.h"

namespace vesk
{
JobFifo::JobFifo (int capacityBytes)
    : capacity (capacityBytes)
    ,
    // Twice the capacity, so a record that starts near the end never has to be split.
    buffer (std::make_unique<std::uint64_t[]> ((std::size_t) capacityBytes * 2 / sizeof (std::uint64_t)))
{
    jassert (capacityBytes > 0 && capacityBytes % (int) recordAlignment == 0);
}

JobFifo::~JobFifo()
{
    // Queued jobs may hold references or heap objects: release them without running them.
    consumeAll (RecordAction::destroy);
}

bool JobFifo::runPending()
{
    return consumeAll (RecordAction::run);
}

bool JobFifo::consumeAll (RecordAction action)
{
    auto anyConsumed = false;
    auto read = readPosition.load (std::memory_order_relaxed);

    for (;;)
    {
        if (read == cachedWritePosition)
        {
            // Looked up again after every job that emptied the cached view, so jobs pushed
            // meanwhile run in this same call.
            cachedWritePosition = writePosition.load (std::memory_order_acquire);

            if (read == cachedWritePosition)
                return anyConsumed;
        }

        auto* const record = recordAt (read);
        const auto size = runFunctionOf (record) (record, action);

        // The bytes are released only after the job has run and its callable is gone.
        read = wrap (read + size);
        readPosition.store (read, std::memory_order_release);
        anyConsumed = true;
    }
}

int JobFifo::getNumQueuedBytes() const noexcept
{
    const auto read = readPosition.load (std::memory_order_acquire);
    const auto write = writePosition.load (std::memory_order_acquire);
    return wrap (write - read + capacity);
}

int JobFifo::getCapacity() const noexcept
{
    return capacity;
}

std::uint32_t JobFifo::getNumDroppedJobs() const noexcept
{
    return droppedJobs.load (std::memory_order_relaxed);
}

std::uint32_t JobFifo::takeNumDroppedJobs() noexcept
{
    return droppedJobs.exchange (0, std::memory_order_relaxed);
}

JobFifo::RunFunction JobFifo::runFunctionOf (const char* record) noexcept
{
    RunFunction run = nullptr;
    std::memcpy (&run, record, sizeof (run));
    return run;
}
} // namespace vesk
