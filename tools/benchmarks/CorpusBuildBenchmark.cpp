// Building a library at 44,100 Hz from over ten minutes of real recordings at 48,000 Hz, next to
// the floor of the work: sox decoding the same files and resampling their first channel to 44,100 Hz.

#include <corpusmaker/engine/LibraryBuilder.h>

#include "BenchmarkLibrary.h"

#include <benchmark/benchmark.h>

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

void reportRealTime (benchmark::State& state)
{
    state.counters["audio_s"] = corpus().seconds;
    state.counters["x_realtime"] = benchmark::Counter (corpus().seconds * static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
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

void buildLibraryAt44100 (benchmark::State& state)
{
    corpusmaker::DBManager manager (corpus().root);
    corpusmaker::LibraryBuilder builder (manager);
    const corpusmaker::LibraryBuilder::Settings settings{corpus().media, "Benchmark", {44100}, corpus().root, 1};
    for (auto _ : state)
        if (builder.build (settings).outcome != corpusmaker::LibraryBuilder::Outcome::done)
            state.SkipWithError ("build failed");
    reportRealTime (state);
}
} // namespace

BENCHMARK (soxDecodeAndResampleFloor)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
BENCHMARK (buildLibraryAt44100)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
