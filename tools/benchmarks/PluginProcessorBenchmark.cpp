// The whole plug-in's cost per host block (256 and 64 samples) at 48 kHz: four voices, each on a
// library of over 10^5 frames that the analysis engine builds from every sonic-pi sample
// (forwards, reversed and slowed), grain and transient engines on, Fast response, fed the sonic-pi
// amen loop. The Drums cases play a library of the sonic-pi drum loops and hits alone (forwards
// and slowed), kept at their own 44.1 kHz as a user's recordings come: short sounds with an attack
// in nearly every frame, which keep the transient engine firing and the grains running into the
// ends of their sounds, all of them read between samples by voices at 48 kHz. Only
// processBlock calls are timed, one by one. With $SONAPLEX_BENCH_DATA_HOME set, the libraries are
// built there once and reused by later runs.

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
#include <ctime>
#include <functional>
#include <memory>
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
                                               processNext();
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
            processNext();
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
    double sumSquares = 0.0, worstCpu = 0.0, totalCpu = 0.0;
    const auto onsetsBefore = plugin->getNumOnsets();
    for (auto _ : state)
    {
        plugin->fillNext();
        const auto cpuStart = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        plugin->process();
        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        const auto cpu = threadCpuSeconds() - cpuStart;
        worstCpu = std::max (worstCpu, cpu);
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
    state.counters["worst_cpu_pct_budget"] = 100.0 * worstCpu / budgetSeconds;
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
    const auto timeBlock = [&plugin, blockSize] (int numSamples)
    {
        const auto start = std::chrono::steady_clock::now();
        if (numSamples == blockSize)
            plugin->process();
        else
            plugin->processShort (numSamples);
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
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
