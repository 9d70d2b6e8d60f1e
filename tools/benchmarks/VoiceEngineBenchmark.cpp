// One voice's cost per 256-sample hop at 48 kHz: grain and transient engines on, Fast response,
// on a synthetic library of 10^5 frames (ten sounds of 10,000 frames each) built with sqlite3 and sox.

#include <CommonSource/Audio/TessivDSP.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <vesk_plugin/store/CriticalThreadValueTree.h>

#include "BenchmarkLibrary.h"
#include "VoiceLoadReports.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <memory>
#include <thread>

namespace
{
using sonaplex::audio::TessivDSP;

constexpr double sampleRate = 48000.0;
constexpr int hopSize = 256;
constexpr int numSounds = 10;
constexpr int framesPerSound = 10000;
constexpr int loadTimeoutMs = 120000;
constexpr int warmUpHops = 400;
constexpr int inputHops = 40;

/** The voice with its library loaded and playing; built once for every benchmark call. */
class PlayingVoice
{
public:
    PlayingVoice()
        : root (vesk::getCriticalThreadTreeType())
        , libraryPath (root, "/customPresetData/libraryDataTree0")
        , controlPath (root, "/customPresetData/VoiceControlsTree0")
        , library (libraryPath.findOrCreate (false))
        , controls (controlPath.findOrCreate (false))
        , inputs (1, inputHops * hopSize)
    {
        const auto folder = getLibrariesFolder().getChildFile ("Bench");
        const auto startTime = juce::Time::getMillisecondCounterHiRes();
        error = sonaplex::bench::makeSyntheticLibrary (home.folder, folder, numSounds, framesPerSound, hopSize);
        if (error.isNotEmpty())
            return;
        buildSeconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;

        // A burst every 20 hops (just past the detector's 0.1 s hold) peaks near 0.9, above the
        // default -5.8 dB onset threshold, so the transient engine starts voices throughout.
        juce::Random random (7);
        for (int i = 0; i < inputs.getNumSamples(); ++i)
            inputs.setSample (0, i, (random.nextFloat() - 0.5f) * ((i / hopSize) % 20 == 0 ? 1.8f : 0.1f));

        voice = std::make_unique<TessivDSP> (libraryPath, controlPath, 0);
        voice->addListener (&reports);
        voice->prepare (sampleRate, hopSize);
        controls.setProperty (kVoiceControlPropertyIds[0], 2, nullptr); // Fast
        TessivDSP::Parameters parameters;
        parameters.transMainEngMix = 0.5f;
        parameters.sensitivity = 0.9f;
        voice->updateParameters (parameters);
        library.setProperty (kLibraryPropertyIds[0], folder.getFullPathName(), nullptr);

        const auto loadStart = juce::Time::getMillisecondCounterHiRes();
        // Hops keep coming while the loader works, as from a host; bounded so a failed load is reported, not waited on.
        while (voice->getState() != TessivDSP::playing && juce::Time::getMillisecondCounterHiRes() - loadStart < loadTimeoutMs)
        {
            processHop();
            voice->deliverReports();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        loadSeconds = (juce::Time::getMillisecondCounterHiRes() - loadStart) / 1000.0;
        voice->deliverReports();
        if (voice->getState() != TessivDSP::playing)
        {
            error = "the voice did not play within " + juce::String (loadTimeoutMs / 1000) + " s; state " + juce::String (voice->getState())
                    + ", loads finished " + juce::String (voice->getNumLoadsFinished()) + ", reports: " + reports.messages.joinIntoString ("; ");
            return;
        }
        if (voice->getSearch().getPoints().size() < static_cast<size_t> (numSounds * framesPerSound))
        {
            error = "the library loaded only " + juce::String (voice->getSearch().getPoints().size()) + " frames";
            return;
        }
        // Steady state: grain slots and smoothed parameters settle before timing.
        for (int i = 0; i < warmUpHops; ++i)
            processHop();
    }

    /** One hop of input through both engines, as the host's audio callback runs them. */
    void processHop() noexcept
    {
        const auto offset = (hopIndex++ % inputHops) * hopSize;
        for (int channel = 0; channel < 2; ++channel)
        {
            hop.copyFrom (channel, 0, inputs, 0, offset, hopSize);
            input.copyFrom (channel, 0, inputs, 0, offset, hopSize);
        }
        voice->processMainEngine (hop);
        voice->processTransientEngine (hop, input);
        benchmark::DoNotOptimize (hop.getReadPointer (0));
    }

    const TessivDSP& getVoice() const noexcept { return *voice; }

    juce::String error;
    double buildSeconds = 0.0, loadSeconds = 0.0;

private:
    // Declared first so it is shut down last, after the voice's loader thread and timer.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    sonaplex::bench::TemporaryDataHome home { "voice-bench" };
    juce::ValueTree root;
    const vesk::ValueTreePath libraryPath, controlPath;
    juce::ValueTree library, controls;
    sonaplex::bench::VoiceLoadReports reports;
    std::unique_ptr<TessivDSP> voice;
    juce::AudioBuffer<float> inputs, hop{2, hopSize}, input{2, hopSize};
    int hopIndex = 0;
};
} // namespace

static void BM_VoiceHopFastResponse (benchmark::State& state)
{
    // Google Benchmark calls this function several times: the library is built and loaded once.
    static const auto voice = std::make_unique<PlayingVoice>();
    if (voice->error.isNotEmpty())
    {
        state.SkipWithError (voice->error.toRawUTF8());
        return;
    }
    double worstSeconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        voice->processHop();
        worstSeconds = std::max (worstSeconds, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    state.counters["worst_us"] = worstSeconds * 1.0e6;
    state.counters["onsets"] = voice->getVoice().getNumOnsets();
    state.counters["points"] = static_cast<double> (voice->getVoice().getSearch().getPoints().size());
    state.counters["transients"] = static_cast<double> (voice->getVoice().getSearch().getTransients().size());
    state.counters["build_s"] = voice->buildSeconds;
    state.counters["load_s"] = voice->loadSeconds;
}
BENCHMARK (BM_VoiceHopFastResponse)->Unit (benchmark::kMicrosecond);
