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
// on stderr. With $SONAPLEX_BENCH_DATA_HOME set, the libraries are built there
// once and reused by later runs.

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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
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

    /** On one core without a context switch. Across a switch this machine's thread CPU clock can
        read more than the wall time that passed: such a span's CPU time says nothing. */
    bool isInPlace() const noexcept { return !moved && kernel.waits + kernel.preemptions == 0; }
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
        const auto loadStart = juce::Time::getMillisecondCounterHiRes();
        const auto allPlaying = pumpUntil ([this]
                                           {
                                               loadingWorstCpuInPlace = std::max (loadingWorstCpuInPlace, timeNext());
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
            settlingWorstCpuInPlace = std::max (settlingWorstCpuInPlace, timeNext());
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

    /** processNext, returning its CPU time when it ran on one core without a switch (else 0). */
    double timeNext() noexcept
    {
        fillNext();
        const auto span = measureSpan ([this]
                                       { process(); });
        return span.isInPlace() ? span.cpu : 0.0;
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
    // The longest CPU time of one block run on one core without a switch while the libraries
    // loaded, and in the blocks that followed until timing began.
    double loadingWorstCpuInPlace = 0.0, settlingWorstCpuInPlace = 0.0;
    const int blockSize;

private:
    void setSlot (int slot, float real)
    {
        auto* parameter = processor->getParameters()[slot];
        parameter->setValueNotifyingHost (parameter->getValueForText (juce::String (real)));
    }

    // Declared first so it is shut down last, after every thread and timer of the processor.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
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
    const auto onsetsBefore = plugin->getNumOnsets();
    for (auto _ : state)
    {
        plugin->fillNext();
        const auto span = measureSpan ([&plugin]
                                       { plugin->process(); });
        const auto elapsed = span.wall;
        const auto cpu = span.cpu;
        const auto& kernel = span.kernel;
        {
            const auto control = measureSpan ([&machineSink]
                                              { machineSink = machineControl (machineSink); });
            machineWorstCpu = std::max (machineWorstCpu, control.cpu);
            machineTotalCpu += control.cpu;
            machineBlocksOverBudgetCpu += control.cpu >= budgetSeconds ? 1 : 0;
            if (control.isInPlace())
            {
                machineWorstCpuInPlace = std::max (machineWorstCpuInPlace, control.cpu);
                machineBlocksOverBudgetCpuInPlace += control.cpu >= budgetSeconds ? 1 : 0;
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
        if (cpu >= budgetSeconds)
        {
            if (span.isInPlace())
                ++blocksOverBudgetCpuInPlace;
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
    if (seconds.empty())
        return;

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
    state.counters["machine_worst_cpu_pct_budget"] = 100.0 * machineWorstCpu / budgetSeconds;
    state.counters["machine_blocks_over_budget_cpu"] = machineBlocksOverBudgetCpu;
    state.counters["machine_worst_cpu_in_place_pct_budget"] = 100.0 * machineWorstCpuInPlace / budgetSeconds;
    state.counters["machine_blocks_over_budget_cpu_in_place"] = machineBlocksOverBudgetCpuInPlace;
    state.counters["machine_mean_cpu_us"] = machineTotalCpu / static_cast<double> (seconds.size()) * 1.0e6;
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
    state.counters["loading_worst_cpu_in_place_pct_budget"] = 100.0 * plugin->loadingWorstCpuInPlace / budgetSeconds;
    state.counters["settling_worst_cpu_in_place_pct_budget"] = 100.0 * plugin->settlingWorstCpuInPlace / budgetSeconds;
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
