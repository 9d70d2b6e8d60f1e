#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

namespace vesk
{
/**
    What the audio thread did in one stretch (a host block, say): each kind of work counted, with
    the units it went through (frames compared, voices rendered) and the time it took of its own,
    for a tool that names the work of a block over its budget. Nothing records until such a tool
    starts a record (the benchmark does); until then each probe is the read of one null pointer.

    One thread records at a time: the tool starts, clears and reads the record on the thread that
    runs the blocks, between blocks. Times are the steady clock's, which within a block that ran
    in place (one core, no switch) is the thread's own time.
*/
class AudioWorkRecord
{
public:
    /** The kinds of work, in the order a block meets them. */
    enum class Work : int
    {
        hostValues,      // parameter values the host set, taken in
        valuesTold,      // values told to the host: all of them in an instance's first block
        parameterJobs,   // parameter work queued for the audio thread
        audioJobs,       // jobs from the message thread: store updates, copies swapped in
        hop,             // a hop of the engine: smoothing, voices, effects
        inputAnalysis,   // the hop's spectrum and measures, shared by the voices
        grains,          // one voice's grain engine over a hop
        slotRestart,     // a grain slot started anew
        nearestSearch,   // a grain start's nearest sound (units: frames compared)
        grainPick,       // a grain start's pick in dynamic mode (units: frames compared)
        onsetAnalysis,   // one voice's onset detection over a hop
        transientPick,   // a pick among the transients (units: frames compared)
        transientStart,  // a transient voice started
        transientVoices, // one voice's transient voices rendered (units: voices)
        handOver,        // a library taken over: a load state changed, slots reset, a request sent
        effects,         // the compressor, preview and limiter over a hop
        count
    };

    static constexpr int numWorks = static_cast<int> (Work::count);

    /** One kind of work in the record. */
    struct Entry
    {
        int count = 0;
        int64_t units = 0;
        double ownSeconds = 0.0; // time not spent in work timed inside it
        int denormalCounts = 0;  // timed pieces in which a float operand or result was denormal
    };

    /** Starts recording into this record on the calling thread's blocks (one record at a time). */
    void start() noexcept;

    /** Stops recording; the record keeps what it holds. */
    void stop() noexcept;

    /** Empties the record (between blocks). */
    void clear() noexcept;

    /** The record being written, or null: what every probe asks first. */
    static AudioWorkRecord* active() noexcept { return current.load (std::memory_order_relaxed); }

    /** Counts one piece of work and its units where it is not timed. */
    static void note (Work work, int64_t units = 0) noexcept
    {
        if (auto* record = active())
            record->add (work, units);
    }

    /** Adds units to the work being timed innermost (a search that learns its size as it goes). */
    static void noteUnits (Work work, int64_t units) noexcept
    {
        if (auto* record = active())
            record->entries[static_cast<size_t> (work)].units += units;
    }

    /** Times a scope as one piece of work; time spent in scopes timed inside it is theirs. */
    class Timed
    {
    public:
        explicit Timed (Work workToTime, int64_t units = 0) noexcept
            : record (active())
        {
            if (record != nullptr)
                record->begin (workToTime, units);
        }

        ~Timed()
        {
            if (record != nullptr)
                record->end();
        }

    private:
        AudioWorkRecord* const record;

        Timed (const Timed&) = delete;
        Timed& operator= (const Timed&) = delete;
    };

    const Entry& get (Work work) const noexcept { return entries[static_cast<size_t> (work)]; }

    /** A short name for each kind of work, for listings. */
    static const char* nameOf (Work work) noexcept;

    /** Whether a float operand or result was denormal on this thread since the last call (the
        processor's sticky flags, which this clears); false where they cannot be read. */
    static bool takeDenormalFlags() noexcept;

private:
    using Clock = std::chrono::steady_clock;

    struct Frame
    {
        Work work = Work::hop;
        Clock::time_point start;
        double innerSeconds = 0.0;
        unsigned int flagsBefore = 0; // the float flags raised before the piece, given back after it
    };

    void add (Work work, int64_t units) noexcept;
    void begin (Work work, int64_t units) noexcept;
    void end() noexcept;

    static constexpr int maxDepth = 8;
    std::array<Entry, numWorks> entries{};
    std::array<Frame, maxDepth> frames{};
    int depth = 0;

    // Atomic only so that the audio threads of other instances may read it while a tool on its
    // own thread starts or stops a record: a relaxed load costs what a plain one does.
    static std::atomic<AudioWorkRecord*> current;
};
} // namespace vesk
