// The whole plug-in's cost per host block (256 and 64 samples) at 48 kHz: four voices, each on a
// library of over 10^5 frames that the analysis engine builds from every sonic-pi sample
// (forwards, reversed and slowed), grain and transient engines on, Fast response, fed the sonic-pi
// amen loop. The Drums cases play a library of the sonic-pi drum loops and hits alone (forwards
// and slowed), kept at their own 44.1 kHz as a user's recordings come: short sounds with an attack
// in nearly every frame, which keep the transient engine firing and the grains running into the
// ends of their sounds, all of them read between samples by voices at 48 kHz. Only
// processBlock calls are timed, one by one, in wall time and in the thread's own CPU time: the
// worst block's CPU time against the block's budget (worst_cpu_ms, worst_cpu_pct_budget) is what a
// host would hear as a drop-out whatever else the machine runs, with the page faults and context
// switches the kernel counted in that block. A fixed piece of arithmetic timed the same way after
// every block (machine_*) shows what the machine itself charges to a thread's CPU clock: on a
// virtual machine, time its host holds the virtual CPU counts as the running thread's. The
// *_in_place figures leave out blocks the thread spent partly switched out or moved to another
// core, across which a virtual machine's thread clock can read more than the wall time; the blocks
// played while the libraries load and settle are timed that way too. Blocks over budget are listed
// on stderr, each with the work that landed in it as the audio thread's work record counted and
// timed it (vesk::AudioWorkRecord), against what that work takes in the run's usual block: a block
// whose work would usually fit its budget went over by the speed of its work, not its amount
// (*_by_speed), and worst_work_pct_budget is the largest block's work at those usual speeds. With
// $SONAPLEX_BENCH_MEMORY_CONTROL set, reads of a large buffer are timed after each block too
// (memory_*). With $SONAPLEX_BENCH_DATA_HOME set, the libraries are built there once and reused
// by later runs.

#include <CommonSource/Audio/TessivDSP.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/PluginProcessor.h>
#include <Source/SonaplexProSubProcessor.h>

#include "BenchmarkLibrary.h"
#include "VoiceLoadReports.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <vesk_core/diagnostics/AudioWorkRecord.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <sched.h>
#include <sys/resource.h>
#include <vector>

namespace
{
using sonaplex::audio::TessivDSP;
using sonaplex::bench::pumpPending;
using sonaplex::bench::pumpUntil;

constexpr double sampleRate = 48000.0;
constexpr int maxBlockSize = 256;
constexpr int numVoices = SonaplexProSubProcessor::numVoices;
// Every sonic-pi sample, or the drum recordings alone.
enum class Library
{
    everything,
    drums
};
constexpr int minimumFrames[] = {100000, 30000};
// Four loader threads read the same files at once.
constexpr int loadTimeoutMs = 240000;
constexpr int warmUpBlocks = 2000;
// The same stretch of audio at every block size.
constexpr int timedSamples = 30000 * maxBlockSize;
// About the sub-processor's 30 ms post timer, so its rings drain as they would under a host.
constexpr int pumpEverySamples = 6 * maxBlockSize;
constexpr int fastResponse = 2;
constexpr int fastWindowSamples = 4800;

// Parameter slots as the processor's table numbers them.
constexpr int slotSensitivity = 20, slotMix = 40;

// CPU time of this thread: a block that waited for the CPU (the machine is shared) shows here as
// short, while its wall time shows the wait.
double threadCpuSeconds() noexcept
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
}

// What this thread has asked of the kernel so far: page faults say a block touched memory first,
// context switches that it waited (voluntary) or was put aside (involuntary).
struct ThreadKernelCounts
{
    long minorFaults = 0, majorFaults = 0, waits = 0, preemptions = 0;

    static ThreadKernelCounts now() noexcept
    {
        rusage usage{};
        getrusage (RUSAGE_THREAD, &usage);
        return {usage.ru_minflt, usage.ru_majflt, usage.ru_nvcsw, usage.ru_nivcsw};
    }

    ThreadKernelCounts operator- (const ThreadKernelCounts& before) const noexcept
    {
        return {minorFaults - before.minorFaults, majorFaults - before.majorFaults, waits - before.waits, preemptions - before.preemptions};
    }
};

/** One stretch of work on this thread: its CPU and wall time and what the kernel did meanwhile. */
struct ThreadSpan
{
    double cpu = 0.0, wall = 0.0;
    ThreadKernelCounts kernel;
    bool moved = false;

    /** On one core without a context switch, with a thread CPU clock that read no more than the
        wall time that passed. This machine's thread CPU clock can read more, across a switch and
        now and then without one (4 ms of CPU in 1 us): such a span's CPU time says nothing. The
        CPU clock's reads enclose the wall clock's, hence the margin. */
    bool isInPlace() const noexcept { return !moved && kernel.waits + kernel.preemptions == 0 && cpu <= wall + clockMarginSeconds; }

    static constexpr double clockMarginSeconds = 50.0e-6;
};

template <typename Work>
ThreadSpan measureSpan (Work&& work) noexcept
{
    const auto kernelBefore = ThreadKernelCounts::now();
    const auto coreBefore = sched_getcpu();
    const auto cpuStart = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    ThreadSpan span;
    span.wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    span.cpu = threadCpuSeconds() - cpuStart;
    span.moved = sched_getcpu() != coreBefore;
    span.kernel = ThreadKernelCounts::now() - kernelBefore;
    return span;
}

// A fixed piece of arithmetic of about a block's length, timed like a block after each one: what
// the machine alone charges to a thread's CPU clock. A virtual CPU its host holds up, and a clock
// read on another core after a move, count as the running thread's CPU time.
constexpr int machineControlSteps = 3000;

float machineControl (float seed) noexcept
{
    auto x = seed;
    for (int i = 0; i < machineControlSteps; ++i)
        x = x * 0.999f + std::sqrt (static_cast<float> (i));
    return x;
}

/** With $SONAPLEX_BENCH_MEMORY_CONTROL set, a second fixed piece of work after each block reads
    a float from each of 256 cache lines chosen at random in 256 MB written beforehand, as the
    voices read a library of that size: what the machine charges to reads of memory that has not
    been touched for a while. Its reads cool the caches the next block finds. */
class MemoryControl
{
public:
    static constexpr size_t floats = (size_t (256) << 20) / sizeof (float);
    static constexpr int linesPerSpan = 256;

    static bool isWanted() noexcept { return std::getenv ("SONAPLEX_BENCH_MEMORY_CONTROL") != nullptr; }

    MemoryControl()
        : memory (floats, 1.0f)
    {
    }

    float read() noexcept
    {
        float sum = 0.0f;
        for (int i = 0; i < linesPerSpan; ++i)
        {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            sum += memory[(state % (floats / 16)) * 16];
        }
        return sum;
    }

private:
    std::vector<float> memory;
    uint64_t state = 0x9e3779b97f4a7c15ull;
};

using vesk::AudioWorkRecord;
using Work = AudioWorkRecord::Work;

// Works whose cost goes with their units (frames compared, voices rendered) rather than their count.
bool isCountedInUnits (Work work) noexcept
{
    return work == Work::nearestSearch || work == Work::grainPick || work == Work::transientPick || work == Work::transientVoices;
}

/** A block's work as the usual times weigh it: each work's units or count. */
using WorkPieces = std::array<int32_t, AudioWorkRecord::numWorks>;

WorkPieces piecesOf (const AudioWorkRecord& record) noexcept
{
    WorkPieces pieces{};
    for (int w = 0; w < AudioWorkRecord::numWorks; ++w)
    {
        const auto work = static_cast<Work> (w);
        const auto& entry = record.get (work);
        pieces[static_cast<size_t> (w)] = static_cast<int32_t> (isCountedInUnits (work) ? entry.units : entry.count);
    }
    return pieces;
}

/** What every timed block did, summed: what a piece of each work usually takes. */
class WorkTotals
{
public:
    void add (const AudioWorkRecord& record, double blockCpu) noexcept
    {
        double recorded = 0.0;
        for (int w = 0; w < AudioWorkRecord::numWorks; ++w)
        {
            const auto& entry = record.get (static_cast<Work> (w));
            auto& sum = sums[static_cast<size_t> (w)];
            sum.count += entry.count;
            sum.units += entry.units;
            sum.ownSeconds += entry.ownSeconds;
            recorded += entry.ownSeconds;
        }
        unrecordedSeconds += std::max (0.0, blockCpu - recorded);
        ++blocks;
    }

    /** The usual own time of one piece (or one unit) of a work; 0 before any was timed. */
    double usualSeconds (Work work) const noexcept
    {
        const auto& sum = sums[static_cast<size_t> (work)];
        const auto pieces = isCountedInUnits (work) ? static_cast<double> (sum.units) : static_cast<double> (sum.count);
        return pieces > 0.0 ? sum.ownSeconds / pieces : 0.0;
    }

    /** What a block with this work usually takes, with the block's usual time outside the recorded work. */
    double usualSecondsOf (const WorkPieces& pieces) const noexcept
    {
        auto seconds = usualOutsideSeconds();
        for (int w = 0; w < AudioWorkRecord::numWorks; ++w)
            seconds += usualSeconds (static_cast<Work> (w)) * static_cast<double> (pieces[static_cast<size_t> (w)]);
        return seconds;
    }

    /** A block's usual time outside the recorded work (the host buffer's copies through the FIFOs). */
    double usualOutsideSeconds() const noexcept { return blocks > 0 ? unrecordedSeconds / static_cast<double> (blocks) : 0.0; }

private:
    std::array<AudioWorkRecord::Entry, AudioWorkRecord::numWorks> sums{};
    double unrecordedSeconds = 0.0;
    int64_t blocks = 0;
};

/** Stops a record when it goes, on every way out of a scope. */
struct ScopedWorkRecordStop
{
    AudioWorkRecord& record;
    ~ScopedWorkRecordStop() { record.stop(); }
};

/** A block kept with its work, to be named once the run's usual times are known. */
struct RecordedBlock
{
    size_t index = 0;
    double cpu = 0.0, wall = 0.0, machineCpu = -1.0; // no fixed arithmetic timed after it: < 0
    ThreadKernelCounts kernel;
    bool moved = false, inPlace = false, denormals = false;
    AudioWorkRecord work;
};

/** One line on stderr: what a block did, each work against its usual time, and where its time
    went furthest past the usual. */
void describeBlock (const char* what, const RecordedBlock& block, const WorkTotals& totals, int blockSize, double budgetSeconds)
{
    const auto usual = totals.usualSecondsOf (piecesOf (block.work));
    std::fprintf (stderr, "%s: block %zu of %d samples, %.3f ms CPU (%.0f %% of budget), %.3f ms wall, %ld faults, %ld switches%s", what, block.index, blockSize, block.cpu * 1.0e3, 100.0 * block.cpu / budgetSeconds, block.wall * 1.0e3, block.kernel.minorFaults + block.kernel.majorFaults, block.kernel.waits + block.kernel.preemptions, block.moved ? ", moved core" : "");
    if (block.denormals)
        std::fprintf (stderr, ", denormal floats met");
    if (block.machineCpu >= 0.0)
        std::fprintf (stderr, ", the fixed arithmetic after it %.0f %% of budget", 100.0 * block.machineCpu / budgetSeconds);
    std::fprintf (stderr, ". Work:");
    auto furthest = Work::count;
    double furthestExcess = 0.0, recorded = 0.0;
    for (int w = 0; w < AudioWorkRecord::numWorks; ++w)
    {
        const auto work = static_cast<Work> (w);
        const auto& entry = block.work.get (work);
        recorded += entry.ownSeconds;
        if (entry.count == 0)
            continue;
        const auto pieces = static_cast<double> (isCountedInUnits (work) ? entry.units : entry.count);
        const auto usualHere = totals.usualSeconds (work) * pieces;
        std::fprintf (stderr, " %s x%d", AudioWorkRecord::nameOf (work), entry.count);
        if (isCountedInUnits (work))
            std::fprintf (stderr, " over %lld", static_cast<long long> (entry.units));
        std::fprintf (stderr, " %.3f ms (usually %.3f)%s;", entry.ownSeconds * 1.0e3, usualHere * 1.0e3, entry.denormalCounts > 0 ? " with denormals" : "");
        if (entry.ownSeconds - usualHere > furthestExcess)
        {
            furthestExcess = entry.ownSeconds - usualHere;
            furthest = work;
        }
    }
    const auto outside = std::max (0.0, block.cpu - recorded);
    std::fprintf (stderr, " outside the recorded work %.3f ms (usually %.3f). That work usually takes %.3f ms (%.1f %% of budget)", outside * 1.0e3, totals.usualOutsideSeconds() * 1.0e3, usual * 1.0e3, 100.0 * usual / budgetSeconds);
    if (outside - totals.usualOutsideSeconds() > furthestExcess)
        std::fprintf (stderr, "; most past its usual time: outside the recorded work, by %.3f ms\n", (outside - totals.usualOutsideSeconds()) * 1.0e3);
    else if (furthest != Work::count)
        std::fprintf (stderr, "; most past its usual time: %s, by %.3f ms\n", AudioWorkRecord::nameOf (furthest), furthestExcess * 1.0e3);
    else
        std::fprintf (stderr, "\n");
}

/** The processor with all four voices playing their libraries; built and torn down on the calling thread. */
class PlayingPlugin
{
public:
    PlayingPlugin (int hostBlockSize, Library library)
        : blockSize (hostBlockSize)
    {
        const auto drums = library == Library::drums;
        const auto folder = getLibrariesFolder().getChildFile (drums ? "Drums" : "Bench");
        const auto buildStart = juce::Time::getMillisecondCounterHiRes();
        const auto media = home.folder.getChildFile (drums ? "drum-media" : "media");
        // A kept home holds the library of an earlier run, marked finished by its media length.
        const auto finished = home.folder.getChildFile (drums ? "drum_media_seconds.txt" : "media_seconds.txt");
        if (home.isKept() && finished.existsAsFile())
        {
            mediaSeconds = finished.loadFileAsString().getDoubleValue();
        }
        else
        {
            folder.deleteRecursively();
            media.deleteRecursively();
            const auto files = drums ? sonaplex::bench::makeSonicPiDrumMedia (media, mediaSeconds) : sonaplex::bench::makeSonicPiMedia (media, mediaSeconds, true);
            if (files.isEmpty())
                error = "no sonic-pi samples could be converted";
            if (error.isEmpty())
                error = sonaplex::bench::buildRealLibrary (media, folder.getFileName(), getLibrariesFolder(), static_cast<int> (sampleRate));
            if (error.isEmpty() && home.isKept())
                finished.replaceWithText (juce::String (mediaSeconds));
        }
        if (error.isEmpty())
            error = sonaplex::bench::makeAmenLoop (home.folder, maxBlockSize, input);
        if (error.isNotEmpty())
            return;
        buildSeconds = (juce::Time::getMillisecondCounterHiRes() - buildStart) / 1000.0;

        processor = std::make_unique<Vesk_templateAudioProcessor>();
        engine = dynamic_cast<SonaplexProSubProcessor*> (processor->getSubProcessor());
        if (engine == nullptr)
        {
            error = "the processor has no Sonaplex engine";
            return;
        }
        for (int v = 0; v < numVoices; ++v)
            engine->getVoice (v).addListener (&reports);

        // Host values reach the audio side in the first block; a second prepare then starts clean.
        processor->prepareToPlay (sampleRate, blockSize);
        for (int v = 0; v < numVoices; ++v)
        {
            setSlot (slotSensitivity + v, 0.9f);
            setSlot (slotMix + v, 0.5f);
        }
        juce::AudioBuffer<float> empty (2, 1);
        empty.clear();
        processor->processBlock (empty, midi);
        processor->prepareToPlay (sampleRate, blockSize);

        auto customData = processor->getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr);
        for (int v = 0; v < numVoices; ++v)
        {
            auto controls = customData.getOrCreateChildWithName (kVoiceControlsTreeType + juce::String (v), nullptr);
            controls.setProperty (kVoiceControlPropertyIds[0], fastResponse, nullptr);
            controls.setProperty (kVoiceControlPropertyIds[1], true, nullptr);
            controls.setProperty (kVoiceControlPropertyIds[2], true, nullptr);
            customData.getOrCreateChildWithName (kLibraryDataTreeType + juce::String (v), nullptr)
                .setProperty (kLibraryPropertyIds[0], folder.getFullPathName(), nullptr);
        }

        // Blocks keep coming while the loaders work, as from a host; bounded so a failed load is reported, not waited on.
        // Their work is recorded, to name what the longest of them did.
        work.start();
        const ScopedWorkRecordStop stopRecording{work};
        const auto loadStart = juce::Time::getMillisecondCounterHiRes();
        const auto allPlaying = pumpUntil ([this]
                                           {
                                               timeNext (loadingWorst);
                                               for (int v = 0; v < numVoices; ++v)
                                                   if (engine->getVoice (v).getState() != TessivDSP::playing)
                                                       return false;
                                               return true; },
                                           loadTimeoutMs);
        loadSeconds = (juce::Time::getMillisecondCounterHiRes() - loadStart) / 1000.0;
        if (!allPlaying)
        {
            error = "not every voice played within " + juce::String (loadTimeoutMs / 1000) + " s; states";
            for (int v = 0; v < numVoices; ++v)
                error << " " << engine->getVoice (v).getState();
            error << "; reports: " << reports.messages.joinIntoString ("; ");
            return;
        }
        for (int v = 0; v < numVoices; ++v)
        {
            const auto& voice = engine->getVoice (v);
            if (voice.getSearch().getPoints().size() < static_cast<size_t> (minimumFrames[drums ? 1 : 0]))
                error << "voice " << v << " loaded only " << static_cast<int> (voice.getSearch().getPoints().size()) << " frames. ";
            if (voice.getWindowLength() != fastWindowSamples)
                error << "voice " << v << " has window " << voice.getWindowLength() << ", not Fast. ";
        }
        if (error.isNotEmpty())
            return;

        // Steady state: grain slots, transient voices and smoothed parameters settle before timing.
        for (int i = 0; i < warmUpBlocks * maxBlockSize / blockSize; ++i)
        {
            timeNext (settlingWorst);
            if (i % (pumpEverySamples / blockSize) == 0)
                pumpPending();
        }
    }

    ~PlayingPlugin()
    {
        // The voices' loader threads and the engine's timer stop before the library files go.
        processor.reset();
    }

    /** Copies the next block of the loop into the host buffer (untimed). */
    void fillNext() noexcept
    {
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, input.data() + position, blockSize);
        position = (position + blockSize) % input.size();
    }

    /** One host callback on the prepared buffer. */
    void process() noexcept
    {
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, blockSize);
        processor->processBlock (view, midi);
    }

    /** Prepares again as a host does (same rate and block size), with the voices still playing. */
    void prepareAgain() { processor->prepareToPlay (sampleRate, blockSize); }

    /** One host callback of numSamples (at most a block) of the next input. */
    void processShort (int numSamples) noexcept
    {
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, numSamples);
        processor->processBlock (view, midi);
    }

    void processNext() noexcept
    {
        fillNext();
        process();
    }

    /** processNext, kept in worst with its work when it ran on one core without a switch and
        took the longest CPU time so far. */
    void timeNext (RecordedBlock& worst) noexcept
    {
        fillNext();
        work.clear();
        AudioWorkRecord::takeDenormalFlags();
        const auto span = measureSpan ([this]
                                       { process(); });
        const auto denormals = AudioWorkRecord::takeDenormalFlags();
        if (span.isInPlace() && span.cpu > worst.cpu)
            worst = {blocksPlayed, span.cpu, span.wall, -1.0, span.kernel, span.moved, true, denormals, work};
        ++blocksPlayed;
    }

    int getNumOnsets() const noexcept
    {
        int total = 0;
        for (int v = 0; v < numVoices; ++v)
            total += engine->getVoice (v).getNumOnsets();
        return total;
    }

    const juce::AudioBuffer<float>& getBlock() const noexcept { return block; }

    size_t getNumFrames() const noexcept { return engine->getVoice (0).getSearch().getPoints().size(); }

    juce::String error;
    double buildSeconds = 0.0, loadSeconds = 0.0, mediaSeconds = 0.0;
    // The block with the longest CPU time run on one core without a switch while the libraries
    // loaded, and in the blocks that followed until timing began, with their work.
    RecordedBlock loadingWorst, settlingWorst;
    const int blockSize;

private:
    void setSlot (int slot, float real)
    {
        auto* parameter = processor->getParameters()[slot];
        parameter->setValueNotifyingHost (parameter->getValueForText (juce::String (real)));
    }

    // Declared first so it is shut down last, after every thread and timer of the processor.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    AudioWorkRecord work;
    size_t blocksPlayed = 0;
    sonaplex::bench::TemporaryDataHome home{"plugin-bench"};
    sonaplex::bench::VoiceLoadReports reports;
    std::vector<float> input;
    size_t position = 0;
    juce::AudioBuffer<float> block{2, maxBlockSize};
    juce::MidiBuffer midi;
    std::unique_ptr<Vesk_templateAudioProcessor> processor;
    SonaplexProSubProcessor* engine = nullptr;
};
} // namespace

static void timePluginBlocks (benchmark::State& state, Library library)
{
    // Built here, not in a static, so the processor is made and destroyed on this thread while
    // its message manager is alive; Iterations() below makes this the only call.
    const auto blockSize = static_cast<int> (state.range (0));
    const auto budgetSeconds = blockSize / sampleRate;
    const auto pumpEveryBlocks = static_cast<size_t> (pumpEverySamples / blockSize);
    const auto plugin = std::make_unique<PlayingPlugin> (blockSize, library);
    if (plugin->error.isNotEmpty())
    {
        state.SkipWithError (plugin->error.toRawUTF8());
        return;
    }
    std::vector<double> seconds;
    seconds.reserve (static_cast<size_t> (timedSamples / blockSize));
    double sumSquares = 0.0, worstCpu = 0.0, worstCpuInPlace = 0.0, totalCpu = 0.0;
    // The block whose own CPU time was longest: where it came and what the kernel did in it.
    size_t worstCpuBlock = 0;
    ThreadKernelCounts worstCpuKernel, totalKernel;
    bool worstCpuMoved = false;
    int blocksOverBudgetCpu = 0, blocksOverBudgetCpuInPlace = 0;
    double machineWorstCpu = 0.0, machineWorstCpuInPlace = 0.0, machineTotalCpu = 0.0;
    int machineBlocksOverBudgetCpu = 0, machineBlocksOverBudgetCpuInPlace = 0;
    volatile float machineSink = 0.0f;
    const auto memoryControl = MemoryControl::isWanted() ? std::make_unique<MemoryControl>() : nullptr;
    double memoryTotalCpu = 0.0, memoryWorstCpuInPlace = 0.0;
    int memoryBlocksOverBudgetCpuInPlace = 0;
    std::vector<double> memoryCpuInPlace;
    memoryCpuInPlace.reserve (memoryControl != nullptr ? static_cast<size_t> (timedSamples / blockSize) : 0);
    const auto onsetsBefore = plugin->getNumOnsets();
    // What each block did: kept for the blocks over budget, summed for the usual times.
    AudioWorkRecord work;
    WorkTotals workTotals;
    std::vector<RecordedBlock> overBudget;
    int blocksWithDenormals = 0;
    overBudget.reserve (1000);
    std::vector<WorkPieces> blockWork;
    blockWork.reserve (static_cast<size_t> (timedSamples / blockSize));
    std::vector<double> blockCpuInPlace, machineCpuInPlace; // < 0: not in place
    blockCpuInPlace.reserve (static_cast<size_t> (timedSamples / blockSize));
    machineCpuInPlace.reserve (static_cast<size_t> (timedSamples / blockSize));
    work.start();
    for (auto _ : state)
    {
        plugin->fillNext();
        work.clear();
        AudioWorkRecord::takeDenormalFlags();
        const auto span = measureSpan ([&plugin]
                                       { plugin->process(); });
        const auto denormals = AudioWorkRecord::takeDenormalFlags();
        blocksWithDenormals += denormals ? 1 : 0;
        const auto elapsed = span.wall;
        const auto cpu = span.cpu;
        const auto& kernel = span.kernel;
        double machineCpu = 0.0;
        {
            const auto control = measureSpan ([&machineSink]
                                              { machineSink = machineControl (machineSink); });
            machineCpu = control.cpu;
            machineCpuInPlace.push_back (control.isInPlace() ? control.cpu : -1.0);
            machineWorstCpu = std::max (machineWorstCpu, control.cpu);
            machineTotalCpu += control.cpu;
            machineBlocksOverBudgetCpu += control.cpu >= budgetSeconds ? 1 : 0;
            if (control.isInPlace())
            {
                machineWorstCpuInPlace = std::max (machineWorstCpuInPlace, control.cpu);
                machineBlocksOverBudgetCpuInPlace += control.cpu >= budgetSeconds ? 1 : 0;
            }
        }
        if (memoryControl != nullptr)
        {
            const auto control = measureSpan ([&machineSink, &memoryControl]
                                              { machineSink = memoryControl->read(); });
            memoryTotalCpu += control.cpu;
            if (control.isInPlace())
            {
                memoryWorstCpuInPlace = std::max (memoryWorstCpuInPlace, control.cpu);
                memoryBlocksOverBudgetCpuInPlace += control.cpu >= budgetSeconds ? 1 : 0;
                memoryCpuInPlace.push_back (control.cpu);
            }
        }
        totalKernel = {totalKernel.minorFaults + kernel.minorFaults, totalKernel.majorFaults + kernel.majorFaults, totalKernel.waits + kernel.waits, totalKernel.preemptions + kernel.preemptions};
        if (cpu > worstCpu)
        {
            worstCpu = cpu;
            worstCpuBlock = seconds.size();
            worstCpuKernel = kernel;
            worstCpuMoved = span.moved;
        }
        if (span.isInPlace())
            worstCpuInPlace = std::max (worstCpuInPlace, cpu);
        blockWork.push_back (piecesOf (work));
        blockCpuInPlace.push_back (span.isInPlace() ? cpu : -1.0);
        if (span.isInPlace())
            workTotals.add (work, cpu);
        if (cpu >= budgetSeconds)
        {
            if (span.isInPlace())
                ++blocksOverBudgetCpuInPlace;
            if (overBudget.size() < overBudget.capacity())
                overBudget.push_back ({seconds.size(), cpu, elapsed, machineCpu, kernel, span.moved, span.isInPlace(), denormals, work});
            // Listed with their CLOCK_MONOTONIC times, so a "perf record -k CLOCK_MONOTONIC" of the
            // run can be cut down to what this thread did in them.
            ++blocksOverBudgetCpu;
            const auto endSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
            std::fprintf (stderr, "over budget: block %zu of %d samples, %.3f ms CPU, %.3f ms wall, %ld faults, %ld switches%s, ending by monotonic %.6f\n", seconds.size(), blockSize, cpu * 1.0e3, elapsed * 1.0e3, kernel.minorFaults + kernel.majorFaults, kernel.waits + kernel.preemptions, span.moved ? ", moved core" : "", endSeconds);
        }
        totalCpu += cpu;
        state.SetIterationTime (elapsed);
        seconds.push_back (elapsed);
        const auto* out = plugin->getBlock().getReadPointer (0);
        for (int i = 0; i < blockSize; ++i)
            sumSquares += static_cast<double> (out[i]) * out[i];
        if (seconds.size() % pumpEveryBlocks == 0)
            pumpPending();
    }
    work.stop();
    if (seconds.empty())
        return;
    int overBudgetBySpeed = 0;
    for (const auto& block : overBudget)
    {
        describeBlock ("over budget, what it did", block, workTotals, blockSize, budgetSeconds);
        if (block.inPlace && workTotals.usualSecondsOf (piecesOf (block.work)) < budgetSeconds)
            ++overBudgetBySpeed;
    }
    describeBlock ("the longest block while the libraries loaded", plugin->loadingWorst, workTotals, blockSize, budgetSeconds);
    describeBlock ("the longest block while the voices settled", plugin->settlingWorst, workTotals, blockSize, budgetSeconds);

    // The block with the most work at the usual speeds, the most of each kind in one block, and
    // how far a block in place went past its work's usual time against how far the fixed
    // arithmetic went past its own mean: what the machine alone adds to a span.
    double worstWork = 0.0, worstExcess = 0.0;
    size_t worstWorkBlock = 0;
    WorkPieces mostInABlock{};
    for (size_t b = 0; b < blockWork.size(); ++b)
    {
        const auto usual = workTotals.usualSecondsOf (blockWork[b]);
        if (usual > worstWork)
        {
            worstWork = usual;
            worstWorkBlock = b;
        }
        if (blockCpuInPlace[b] >= 0.0)
            worstExcess = std::max (worstExcess, blockCpuInPlace[b] - usual);
        for (size_t w = 0; w < mostInABlock.size(); ++w)
            mostInABlock[w] = std::max (mostInABlock[w], blockWork[b][w]);
    }
    double machineWorstExcess = 0.0;
    const auto machineMean = machineTotalCpu / static_cast<double> (seconds.size());
    for (const auto c : machineCpuInPlace)
        if (c >= 0.0)
            machineWorstExcess = std::max (machineWorstExcess, c - machineMean);
    std::fprintf (stderr, "the block with the most work: block %zu of %d samples, usually %.3f ms (%.1f %% of budget):", worstWorkBlock, blockSize, worstWork * 1.0e3, 100.0 * worstWork / budgetSeconds);
    for (int w = 0; w < AudioWorkRecord::numWorks; ++w)
        if (const auto pieces = blockWork[worstWorkBlock][static_cast<size_t> (w)]; pieces > 0)
            std::fprintf (stderr, " %s %d%s;", AudioWorkRecord::nameOf (static_cast<Work> (w)), pieces, isCountedInUnits (static_cast<Work> (w)) ? " units" : "");
    std::fprintf (stderr, "\nthe most of each work in one block:");
    for (int w = 0; w < AudioWorkRecord::numWorks; ++w)
        std::fprintf (stderr, " %s %d%s;", AudioWorkRecord::nameOf (static_cast<Work> (w)), mostInABlock[static_cast<size_t> (w)], isCountedInUnits (static_cast<Work> (w)) ? " units" : "");
    std::fprintf (stderr, "\n");

    double total = 0.0;
    for (const auto s : seconds)
        total += s;
    auto sorted = seconds;
    std::sort (sorted.begin(), sorted.end());
    const auto quantile = [&sorted] (double q)
    { return sorted[std::min (sorted.size() - 1, static_cast<size_t> (q * static_cast<double> (sorted.size())))]; };
    const auto worst = sorted.back();
    const auto overTenPercent = std::count_if (sorted.begin(), sorted.end(), [budgetSeconds] (double s)
                                               { return s > 0.1 * budgetSeconds; });

    state.counters["mean_us"] = total / static_cast<double> (seconds.size()) * 1.0e6;
    state.counters["p50_us"] = quantile (0.5) * 1.0e6;
    state.counters["p99_us"] = quantile (0.99) * 1.0e6;
    state.counters["p999_us"] = quantile (0.999) * 1.0e6;
    state.counters["p999_pct_budget"] = 100.0 * quantile (0.999) / budgetSeconds;
    state.counters["worst_us"] = worst * 1.0e6;
    state.counters["worst_pct_budget"] = 100.0 * worst / budgetSeconds;
    state.counters["worst_cpu_us"] = worstCpu * 1.0e6;
    state.counters["worst_cpu_ms"] = worstCpu * 1.0e3;
    state.counters["worst_cpu_pct_budget"] = 100.0 * worstCpu / budgetSeconds;
    state.counters["worst_cpu_block"] = static_cast<double> (worstCpuBlock);
    state.counters["worst_cpu_minor_faults"] = static_cast<double> (worstCpuKernel.minorFaults + worstCpuKernel.majorFaults);
    state.counters["worst_cpu_switches"] = static_cast<double> (worstCpuKernel.waits + worstCpuKernel.preemptions);
    state.counters["worst_cpu_moved_core"] = worstCpuMoved ? 1.0 : 0.0;
    state.counters["blocks_over_budget_cpu"] = blocksOverBudgetCpu;
    // Of those, the ones that ran on one core without a context switch.
    state.counters["blocks_over_budget_cpu_in_place"] = blocksOverBudgetCpuInPlace;
    state.counters["worst_cpu_in_place_ms"] = worstCpuInPlace * 1.0e3;
    state.counters["worst_cpu_in_place_pct_budget"] = 100.0 * worstCpuInPlace / budgetSeconds;
    // Of those in place, the ones whose work would have fitted the budget at its usual speed.
    state.counters["blocks_over_budget_cpu_in_place_by_speed"] = overBudgetBySpeed;
    // The block with the most work, at the run's usual speed of each work: what the engine asks of a block.
    state.counters["worst_work_pct_budget"] = 100.0 * worstWork / budgetSeconds;
    state.counters["worst_work_block"] = static_cast<double> (worstWorkBlock);
    state.counters["worst_excess_in_place_ms"] = worstExcess * 1.0e3;
    // Blocks in which a float operand or result was denormal, which can cost a hundred times a normal operation.
    state.counters["blocks_with_denormals"] = blocksWithDenormals;
    state.counters["machine_worst_excess_in_place_ms"] = machineWorstExcess * 1.0e3;
    state.counters["most_frames_compared_in_a_block"] = mostInABlock[static_cast<size_t> (Work::nearestSearch)] + mostInABlock[static_cast<size_t> (Work::grainPick)] + mostInABlock[static_cast<size_t> (Work::transientPick)];
    state.counters["machine_worst_cpu_pct_budget"] = 100.0 * machineWorstCpu / budgetSeconds;
    state.counters["machine_blocks_over_budget_cpu"] = machineBlocksOverBudgetCpu;
    state.counters["machine_worst_cpu_in_place_pct_budget"] = 100.0 * machineWorstCpuInPlace / budgetSeconds;
    state.counters["machine_blocks_over_budget_cpu_in_place"] = machineBlocksOverBudgetCpuInPlace;
    state.counters["machine_mean_cpu_us"] = machineTotalCpu / static_cast<double> (seconds.size()) * 1.0e6;
    if (memoryControl != nullptr)
    {
        const auto memoryMean = memoryTotalCpu / static_cast<double> (seconds.size());
        state.counters["memory_mean_cpu_us"] = memoryMean * 1.0e6;
        state.counters["memory_worst_cpu_in_place_pct_budget"] = 100.0 * memoryWorstCpuInPlace / budgetSeconds;
        state.counters["memory_worst_excess_in_place_ms"] = (memoryWorstCpuInPlace - memoryMean) * 1.0e3;
        state.counters["memory_blocks_over_budget_cpu_in_place"] = memoryBlocksOverBudgetCpuInPlace;
    }
    // The audio thread touches no memory first and never waits once warmed up: both stay 0.
    state.counters["minor_faults"] = static_cast<double> (totalKernel.minorFaults + totalKernel.majorFaults);
    state.counters["waits"] = static_cast<double> (totalKernel.waits);
    state.counters["blocks_over_10pct"] = static_cast<double> (overTenPercent);
    state.counters["realtime_x"] = static_cast<double> (seconds.size()) * budgetSeconds / total;
    // The same from this thread's CPU time: blocks that waited for a CPU on a busy machine count
    // only the time they ran.
    state.counters["cpu_realtime_x"] = static_cast<double> (seconds.size()) * budgetSeconds / totalCpu;
    state.counters["out_rms"] = std::sqrt (sumSquares / (static_cast<double> (seconds.size()) * blockSize));
    state.counters["onsets"] = plugin->getNumOnsets() - onsetsBefore;
    state.counters["build_s"] = plugin->buildSeconds;
    state.counters["load_s"] = plugin->loadSeconds;
    state.counters["media_s"] = plugin->mediaSeconds;
    state.counters["frames"] = static_cast<double> (plugin->getNumFrames());

    // The first block after a prepare against the ones that follow it, for full blocks and for
    // one-sample blocks (whose budget is 1/48000 s): a host re-prepares on every transport
    // restart, and that first block must not do deferred work.
    // The worst CPU time of these full blocks counts against the budget too; a one-sample block
    // that completes a hop does a whole hop's work, so its budget says nothing.
    double worstCpuAroundPrepares = 0.0, worstCpuAroundPreparesInPlace = 0.0;
    const auto timeBlock = [&plugin, blockSize, &worstCpuAroundPrepares, &worstCpuAroundPreparesInPlace] (int numSamples)
    {
        const auto span = measureSpan ([&plugin, blockSize, numSamples]
                                       {
                                           if (numSamples == blockSize)
                                               plugin->process();
                                           else
                                               plugin->processShort (numSamples); });
        if (numSamples == blockSize)
        {
            worstCpuAroundPrepares = std::max (worstCpuAroundPrepares, span.cpu);
            if (span.isInPlace())
                worstCpuAroundPreparesInPlace = std::max (worstCpuAroundPreparesInPlace, span.cpu);
        }
        return span.wall;
    };
    for (const int numSamples : {blockSize, 1})
    {
        constexpr int prepares = 50, followingBlocks = 20;
        std::vector<double> first, following;
        for (int p = 0; p < prepares; ++p)
        {
            pumpPending();
            plugin->prepareAgain();
            plugin->fillNext();
            first.push_back (timeBlock (numSamples));
            for (int b = 0; b < followingBlocks; ++b)
            {
                plugin->fillNext();
                following.push_back (timeBlock (numSamples));
            }
        }
        std::sort (first.begin(), first.end());
        std::sort (following.begin(), following.end());
        const auto median = [] (const std::vector<double>& v)
        { return v[v.size() / 2]; };
        const auto label = numSamples == blockSize ? juce::String ("block") : juce::String ("1smp");
        state.counters[(label + "_first_after_prepare_median_us").toStdString()] = median (first) * 1.0e6;
        state.counters[(label + "_first_after_prepare_worst_us").toStdString()] = first.back() * 1.0e6;
        state.counters[(label + "_following_median_us").toStdString()] = median (following) * 1.0e6;
        state.counters[(label + "_following_worst_us").toStdString()] = following.back() * 1.0e6;
    }
    state.counters["prepares_worst_cpu_pct_budget"] = 100.0 * worstCpuAroundPrepares / budgetSeconds;
    state.counters["prepares_worst_cpu_in_place_pct_budget"] = 100.0 * worstCpuAroundPreparesInPlace / budgetSeconds;
    state.counters["loading_worst_cpu_in_place_pct_budget"] = 100.0 * plugin->loadingWorst.cpu / budgetSeconds;
    state.counters["settling_worst_cpu_in_place_pct_budget"] = 100.0 * plugin->settlingWorst.cpu / budgetSeconds;
}
static void BM_PluginBlockFourVoicesFast (benchmark::State& state)
{
    timePluginBlocks (state, Library::everything);
}

static void BM_PluginBlockFourVoicesFastDrums (benchmark::State& state)
{
    timePluginBlocks (state, Library::drums);
}

BENCHMARK (BM_PluginBlockFourVoicesFast)->UseManualTime()->Arg (256)->Iterations (timedSamples / 256)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PluginBlockFourVoicesFast)->UseManualTime()->Arg (64)->Iterations (timedSamples / 64)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PluginBlockFourVoicesFastDrums)->UseManualTime()->Arg (256)->Iterations (timedSamples / 256)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PluginBlockFourVoicesFastDrums)->UseManualTime()->Arg (64)->Iterations (timedSamples / 64)->Unit (benchmark::kMicrosecond);
