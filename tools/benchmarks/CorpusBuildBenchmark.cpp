// Run with --benchmark_repetitions=5 for min, median and max of five builds.
// Building a library from over ten minutes of real recordings at 48,000 Hz, next to the floor of
// the work: sox decoding the same files and resampling their first channel to 44,100 Hz. Builds
// at one rate (44,100 Hz, resampled) and at two (44,100 and 48,000 Hz), on one thread and on every
// core; the analysis of the folder and the rebuild of the library databases are also timed alone.

#include <corpusmaker/engine/LibraryBuilder.h>

#include "BenchmarkLibrary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

struct ProcessCpu
{
    const double start = processCpuSeconds();

    void report (benchmark::State& state) const
    {
        state.counters["process_cpu_s"] = (processCpuSeconds() - start) / static_cast<double> (std::max<benchmark::IterationCount> (1, state.iterations()));
    }
};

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
// the rebuild of the library databases from them (one thread per rate).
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
BENCHMARK (buildLibrary)->ArgNames ({"threads", "rates"})->Args ({1, 1})->Args ({0, 1})->Args ({1, 2})->Args ({0, 2})->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime()->ComputeStatistics ("min", smallest)->ComputeStatistics ("max", largest);
BENCHMARK (analyseFolder)->ArgNames ({"threads", "rates"})->Args ({1, 1})->Args ({0, 1})->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime()->ComputeStatistics ("min", smallest)->ComputeStatistics ("max", largest);
BENCHMARK (rebuildLibraryDatabases)->ArgNames ({"threads", "rates"})->Args ({1, 1})->Args ({0, 2})->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime()->ComputeStatistics ("min", smallest)->ComputeStatistics ("max", largest);
