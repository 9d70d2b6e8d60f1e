/*
 * Keeps counts, units, own times and denormal counts for each kind of work while a record is
 * current. Scopes push a frame in begin and pop it in end, which charges a piece only for time not
 * spent in the pieces inside it. The processor's sticky float flags are cleared around each timed
 * piece and merged back afterwards, so nested pieces and the code around them still see what was
 * raised.
 */
#include "AudioWorkRecord.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace vesk
{
namespace
{
    // The sticky exception flags of the floating-point unit, taken (and cleared), then given back.
#if defined(__SSE__)
    constexpr unsigned int allFlags = 0x3fu;
    // Bit 0x02 marks a denormal operand and 0x10 an underflow; together they make 0x12.
    constexpr unsigned int denormalFlags = 0x12u; // a denormal operand, an underflow

    unsigned int takeFlags() noexcept
    {
        const auto csr = _mm_getcsr();
        // Only the six flag bits are cleared; rounding, exception masks and flush-to-zero modes
        // share this register and must survive.
        _mm_setcsr (csr & ~allFlags);
        return csr & allFlags;
    }

    void raiseFlags (unsigned int flags) noexcept
    {
        if (flags != 0)
            _mm_setcsr (_mm_getcsr() | flags);
    }
#else
    // With an empty mask no piece is ever counted as denormal.
    constexpr unsigned int denormalFlags = 0u;
    unsigned int takeFlags() noexcept
    {
        return 0u;
    }
    void raiseFlags (unsigned int) noexcept {}
#endif
} // namespace

std::atomic<AudioWorkRecord*> AudioWorkRecord::current{nullptr};

void AudioWorkRecord::start() noexcept
{
    // Emptied before it is published, so probes never add to old entries.
    clear();
    current.store (this, std::memory_order_relaxed);
}

void AudioWorkRecord::stop() noexcept
{
    auto* expected = this;
    // Withdraws only this record: if another has been started since, the exchange fails and that
    // one stays current.
    current.compare_exchange_strong (expected, nullptr, std::memory_order_relaxed);
}

void AudioWorkRecord::clear() noexcept
{
    entries.fill (Entry{});
    depth = 0;
}

void AudioWorkRecord::add (Work work, int64_t units) noexcept
{
    // The work must be a real kind; count would index past the array.
    auto& entry = entries[static_cast<size_t> (work)];
    ++entry.count;
    entry.units += units;
}

void AudioWorkRecord::begin (Work work, int64_t units) noexcept
{
    add (work, units);
    // Deeper than any path of the engine: counted, and its time left to the scope around it.
    if (depth < maxDepth)
        frames[static_cast<size_t> (depth)] = {work, Clock::now(), 0.0, takeFlags()};
    // Raised even when no frame was stored, so that each end still matches its begin.
    ++depth;
}

void AudioWorkRecord::end() noexcept
{
    // A scope still open when the record was cleared ends here without effect.
    if (depth <= 0)
        return;
    --depth;
    if (depth >= maxDepth)
        return;
    const auto& frame = frames[static_cast<size_t> (depth)];
    const auto seconds = std::chrono::duration<double> (Clock::now() - frame.start).count();
    auto& entry = entries[static_cast<size_t> (frame.work)];
    // If a 10 ms piece holds one of 5 ms, which holds one of 2 ms, their own times are 5, 3 and 2
    // ms, adding up to the full 10.
    entry.ownSeconds += seconds - frame.innerSeconds;
    // What this piece raised stays raised for the piece around it.
    const auto raised = takeFlags();
    // Flags from inner pieces were given back, so a denormal inside one counts for the outer piece
    // too.
    if ((raised & denormalFlags) != 0)
        ++entry.denormalCounts;
    raiseFlags (raised | frame.flagsBefore);
    // The whole time is passed up, not the own time, because the outer piece must also leave out
    // anything nested deeper.
    if (depth > 0)
        frames[static_cast<size_t> (depth - 1)].innerSeconds += seconds;
}

bool AudioWorkRecord::takeDenormalFlags() noexcept
{
    // Clears all six flags; called inside a timed piece, it also hides from that piece what was
    // raised so far.
    return (takeFlags() & denormalFlags) != 0;
}

const char* AudioWorkRecord::nameOf (Work work) noexcept
{
    switch (work)
    {
        case Work::hostValues:
            return "host values";
        case Work::valuesTold:
            return "values told to the host";
        case Work::parameterJobs:
            return "parameter jobs";
        case Work::audioJobs:
            return "store jobs";
        case Work::hop:
            return "hop";
        case Work::inputAnalysis:
            return "input analysis";
        case Work::grains:
            return "grains";
        case Work::slotRestart:
            return "grain restarts";
        case Work::nearestSearch:
            return "nearest-sound searches";
        case Work::grainPick:
            return "grain picks";
        case Work::onsetAnalysis:
            return "onset analysis";
        case Work::transientPick:
            return "transient picks";
        case Work::transientStart:
            return "transient voice starts";
        case Work::transientVoices:
            return "transient voices";
        case Work::handOver:
            return "hand-overs";
        case Work::effects:
            return "effects";
        case Work::count:
            break;
    }
    return "?";
}
} // namespace vesk
