// How long the end of sixteen instances takes when each has a setting unsaved (as an editor's
// first opening leaves one): the real processor, made on the message thread, its setting changed,
// then all sixteen deleted there one after another, until the last is destroyed (deletion_ms), and
// the module's end that waits for the saves they handed over (end_ms), as JUCE's shutdown does once
// the last instance has gone. The sum is the iteration's time. The settings file lives in a
// temporary configuration home on the machine's own disk; every setting is checked on it after.

#include <Source/PluginProcessor.h>
#include <vesk_plugin/common/TolvaneInstance.h>
#include <vesk_plugin/store/SettingsFile.h>

#include "BenchmarkLibrary.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using sonaplex::bench::pumpUntil;
using Clock = std::chrono::steady_clock;

constexpr int numInstances = 16;
constexpr int waitMs = 60000;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

void BM_SixteenInstancesEndWithASettingUnsaved (benchmark::State& state)
{
    const sonaplex::bench::TemporaryDataHome home ("sonaplex-settings-end");
    const auto configHome = home.folder.getChildFile ("config");
    ::setenv ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);
    const auto settings = vesk::SettingsFile::getDefaultFile();
    double deletionMs = 0.0, endMs = 0.0;
    int round = 0;

    for (auto _ : state)
    {
        ++round;
        std::vector<std::unique_ptr<Vesk_templateAudioProcessor>> processors;
        for (int i = 0; i < numInstances; ++i)
            processors.push_back (std::make_unique<Vesk_templateAudioProcessor>());

        // Each instance has read the file before its setting changes, as one an editor has opened.
        if (!pumpUntil ([&]
                        {
                            for (auto& processor : processors)
                                if (!processor->getStore().getGlobalConfig().isKnown())
                                    return false;
                            return true; },
                        waitMs))
        {
            state.SkipWithError ("the settings file did not answer");
            break;
        }

        for (int i = 0; i < numInstances; ++i)
            processors[(std::size_t) i]->getStore().getGlobalConfig().setValue ("unsaved_" + juce::String (i), round);

        const auto start = Clock::now();
        for (auto& processor : processors)
            processor.reset();
        const auto gone = pumpUntil ([]
                                     { return vesk::TolvaneInstance::getNumAlive() == 0; },
                                     waitMs);
        const auto deleted = millisecondsSince (start);
        const auto endStart = Clock::now();
        vesk::SettingsFile::finishWrites();
        const auto ended = millisecondsSince (endStart);
        state.SetIterationTime ((deleted + ended) / 1000.0);
        deletionMs += deleted;
        endMs += ended;

        const auto xml = juce::XmlDocument::parse (settings);
        auto isWritten = gone && xml != nullptr;
        for (int i = 0; isWritten && i < numInstances; ++i)
            isWritten = xml->getIntAttribute ("unsaved_" + juce::String (i), -1) == round;
        if (!isWritten)
        {
            state.SkipWithError ("a setting was not written");
            break;
        }
    }

    state.counters["deletion_ms"] = benchmark::Counter (deletionMs, benchmark::Counter::kAvgIterations);
    state.counters["end_ms"] = benchmark::Counter (endMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK (BM_SixteenInstancesEndWithASettingUnsaved)->UseManualTime()->Iterations (20)->Unit (benchmark::kMillisecond);
} // namespace

// The instances run on JUCE's message thread, this one, which lives around every run.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
