// Run with --benchmark_repetitions=5 for min, median and max of five builds.
// Building a library from over ten minutes of real recordings at 48,000 Hz, next to the floor of
// the work: sox decoding the same files and resampling their first channel to 44,100 Hz. Builds
// at one rate (44,100 Hz, resampled) on 1, 2, 4 and 8 threads and on every core, and at two
// (44,100 and 48,000 Hz) on one thread and every core; cores_busy is the process' CPU time over the
// wall time. The analysis of the folder and the rebuild of the library databases are also timed
// alone. Last, the peak resident memory of a build of one two-hour file at 44,100 and 48,000 Hz,
// next to the size of that file decoded at one rate (--benchmark_filter=twoHour for it alone).

#include <corpusmaker/engine/LibraryBuilder.h>

#include "BenchmarkLibrary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace
{
// Every sonic-pi sample as a 48 kHz WAV, forwards and reversed: a little over ten minutes of sound.
struct Corpus
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("corpus-bench", {}, false);
    juce::File media = folder.getChildFile ("media");
    juce::File root = folder.getChildFile ("libraries");
    double seconds = 0.0;
    juce::StringArray files = sonaplex::bench::makeSonicPiMedia (media, seconds);

    ~Corpus() { folder.deleteRecursively(); }
};

bool runQuietly (const juce::StringArray& arguments)
{
    juce::String output;
    return sonaplex::bench::runTool (arguments, output);
}

Corpus& corpus()
{
    static Corpus instance;
    return instance;
}

// CPU seconds of the whole process (every thread) since the last call: with every core, what the
// build's threads used in all; next to the wall time it shows how much of the machine it had.
double processCpuSeconds()
{
    struct rusage usage
    {
    };
    ::getrusage (RUSAGE_SELF, &usage);
    return static_cast<double> (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1.0e-6 * static_cast<double> (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

double wallSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct ProcessCpu
{
    const double start = processCpuSeconds();
    const double wallStart = wallSeconds();

    void report (benchmark::State& state) const
    {
        const auto iterations = static_cast<double> (std::max<benchmark::IterationCount> (1, state.iterations()));
        const auto cpu = processCpuSeconds() - start;
        state.counters["process_cpu_s"] = cpu / iterations;
        state.counters["cores_busy"] = cpu / std::max (1.0e-9, wallSeconds() - wallStart);
    }
};

// The process' resident memory now and at its peak since the peak was last reset, in MB (Linux).
double statusMegabytes (const char* field)
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind (field, 0) == 0)
            return std::stod (line.substr (line.find_first_of ("0123456789"))) / 1024.0;
    return 0.0;
}

bool resetPeakResidentMemory()
{
    std::ofstream clearRefs ("/proc/self/clear_refs");
    clearRefs << "5";
    return static_cast<bool> (clearRefs.flush());
}

void reportRealTime (benchmark::State& state)
{
    state.counters["audio_s"] = corpus().seconds;
    state.counters["x_realtime"] = benchmark::Counter (corpus().seconds * static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}

// Arguments: threads (0: every core) and the number of rates (1: 44,100 Hz; 2: and 48,000 Hz).
std::vector<int> ratesOf (const benchmark::State& state)
{
    return state.range (1) == 1 ? std::vector<int>{44100} : std::vector<int>{44100, 48000};
}

void soxDecodeAndResampleFloor (benchmark::State& state)
{
    // One sox process concatenates all files, so no process start-up is counted per file.
    juce::StringArray arguments{"sox", "-q"};
    arguments.addArray (corpus().files);
    arguments.addArray ({"-t", "f32", "/dev/null", "remix", "1", "rate", "-v", "44100"});
    for (auto _ : state)
        if (!runQuietly (arguments))
            state.SkipWithError ("sox failed");
    reportRealTime (state);
}

void buildLibrary (benchmark::State& state)
{
    corpusmaker::DBManager manager (corpus().root);
    corpusmaker::LibraryBuilder builder (manager);
    corpusmaker::LibraryBuilder::Settings settings{corpus().media, "Benchmark", ratesOf (state), corpus().root, 1};
    settings.threads = static_cast<int> (state.range (0));
    const ProcessCpu cpu;
    for (auto _ : state)
        if (builder.build (settings).outcome != corpusmaker::LibraryBuilder::Outcome::done)
            state.SkipWithError ("build failed");
    cpu.report (state);
    manager.setThreadCount (settings.threads);
    state.counters["threads"] = manager.getThreadCount();
    reportRealTime (state);
}

// The two parts of a build: the analysis of the folder into the working databases (parallel) and
// the rebuild of the library databases from them (the rates side by side, each on its share of
// the threads; one rate on eight threads shows how far the rebuild of one database scales).
struct StagedLibrary
{
    corpusmaker::DBManager manager{corpus().root};

    explicit StagedLibrary (int threads)
    {
        manager.setLibraryName ("Staged");
        manager.setIdSeed (1);
        manager.setThreadCount (threads);
        manager.deleteExistingLibrary();
        manager.createLibraryFolder();
        manager.countUsableFiles (corpus().media);
    }

    ~StagedLibrary() { manager.deleteExistingLibrary(); }
};

void analyseFolder (benchmark::State& state)
{
    StagedLibrary staged (static_cast<int> (state.range (0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        staged.manager.removeWorkingFolders ("Staged"); // each pass starts from empty working databases
        state.ResumeTiming();
        if (staged.manager.analyseFolder (corpus().media.getFullPathName(), ratesOf (state)) != corpusmaker::DBManager::PassResult::completed)
            state.SkipWithError ("analysis failed");
    }
    state.counters["threads"] = staged.manager.getThreadCount();
    reportRealTime (state);
}

void rebuildLibraryDatabases (benchmark::State& state)
{
    StagedLibrary staged (static_cast<int> (state.range (0)));
    if (staged.manager.analyseFolder (corpus().media.getFullPathName(), ratesOf (state)) != corpusmaker::DBManager::PassResult::completed)
        state.SkipWithError ("analysis failed");
    for (auto _ : state)
        if (!staged.manager.buildClusteredDatabases (ratesOf (state)))
            state.SkipWithError ("rebuild failed");
    state.counters["threads"] = staged.manager.getThreadCount();
    reportRealTime (state);
}

// One recording of two hours at 48,000 Hz, built at 44,100 and 48,000 Hz. Decoded at one rate it
// holds 1.38 GB of samples; the build decodes so long a file once per rate, so its peak stays well
// under the two rates' samples together.
void twoHourBuildPeakMemory (benchmark::State& state)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("corpus-two-hours", {}, false);
    const auto media = folder.getChildFile ("media");
    const auto root = folder.getChildFile ("libraries");
    media.createDirectory();
    juce::String output;
    constexpr int seconds = 2 * 3600;
    constexpr int fileRate = 48000;
    if (!sonaplex::bench::runTool ({"sox", "-n", "-r", juce::String (fileRate), "-c", "1", "-b", "16", media.getChildFile ("two hours.wav").getFullPathName(), "synth", juce::String (seconds), "pinknoise", "tremolo", "2", "90"}, output))
    {
        state.SkipWithError ("sox failed");
        folder.deleteRecursively();
        return;
    }

    corpusmaker::DBManager manager (root);
    corpusmaker::LibraryBuilder builder (manager);
    const corpusmaker::LibraryBuilder::Settings settings{media, "Two Hours", {44100, 48000}, root, 1};
    const auto residentBefore = statusMegabytes ("VmRSS:");
    if (!resetPeakResidentMemory())
        state.SkipWithError ("the peak resident memory cannot be reset here");
    for (auto _ : state)
        if (builder.build (settings).outcome != corpusmaker::LibraryBuilder::Outcome::done)
            state.SkipWithError ("build failed");
    const auto peak = statusMegabytes ("VmHWM:");
    const auto oneRate = static_cast<double> (seconds) * fileRate * sizeof (float) / (1024.0 * 1024.0);
    state.counters["peak_rss_mb"] = peak;
    state.counters["rss_before_mb"] = residentBefore;
    state.counters["one_rate_decoded_mb"] = oneRate;
    state.counters["peak_per_one_rate"] = (peak - residentBefore) / oneRate;
    folder.deleteRecursively();
}

// With --benchmark_repetitions=N the figures come as min, median and max of the N runs.
double smallest (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element (values.begin(), values.end());
}

double largest (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end());
}
} // namespace

BENCHMARK (soxDecodeAndResampleFloor)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime()->ComputeStatistics ("min", smallest)->ComputeStatistics ("max", largest);
BENCHMARK (buildLibrary)->ArgNames ({"threads", "rates"})->Args ({1, 1})->Args ({2, 1})->Args ({4, 1})->Args ({8, 1})->Args ({0, 1})->Args ({1, 2})->Args ({0, 2})->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime()->ComputeStatistics ("min", smallest)->ComputeStatistics ("max", largest);
BENCHMARK (analyseFolder)->ArgNames ({"threads", "rates"})->Args ({1, 1})->Args ({2, 1})->Args ({4, 1})->Args ({0, 1})->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime()->ComputeStatistics ("min", smallest)->ComputeStatistics ("max", largest);
BENCHMARK (rebuildLibraryDatabases)->ArgNames ({"threads", "rates"})->Args ({1, 1})->Args ({8, 1})->Args ({0, 2})->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime()->ComputeStatistics ("min", smallest)->ComputeStatistics ("max", largest);
BENCHMARK (twoHourBuildPeakMemory)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
