// How long deleting a voice blocks the deleting thread when the voice is early in loading a large
// library: 5,000 sounds (links to one two-second sound) with 1,000 frames each, 5 million frame
// rows, deleted 50 to 100 ms into the load while hops come as from a host.

#include <CommonSource/Audio/TessivDSP.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <vesk_plugin/store/CriticalThreadValueTree.h>

#include "BenchmarkLibrary.h"

#include <benchmark/benchmark.h>
#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

namespace
{
using sonaplex::audio::TessivDSP;

constexpr int numSounds = 5000;
constexpr int framesPerSound = 1000;
constexpr int hopSize = 256;

/** The large library, made once (kept with $SONAPLEX_BENCH_DATA_HOME). */
class LargeLibrary
{
public:
    LargeLibrary()
    {
        folder = getLibrariesFolder().getChildFile ("Five Thousand Sounds");
        const auto database = folder.getChildFile ("Clustering/44100/Clustered_44100_256.db");
        if (home.isKept() && database.existsAsFile())
            return;
        folder.deleteRecursively();
        database.getParentDirectory().createDirectory();

        juce::String output;
        const auto sound = folder.getChildFile ("sound.wav");
        if (!sonaplex::bench::runTool ({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", sound.getFullPathName(), "synth", "2", "pinknoise", "vol", "0.3"}, output))
        {
            error = "sox failed: " + output;
            return;
        }
        for (int i = 1; i < numSounds; ++i)
            ::link (sound.getFullPathName().toRawUTF8(), folder.getChildFile ("sound" + juce::String (i) + ".wav").getFullPathName().toRawUTF8());

        // The file list and the frames made by SQLite itself: a sound's rows repeat its frame pattern.
        const auto digest = juce::MD5 (sound).toHexString();
        const auto sql = "CREATE TABLE hashcodeTOfilename (hashcodeInt INT, hashcode INT, filename TEXT, fileURL TEXT);"
                         "CREATE TABLE AllTablesSC (ID INT, name INT, x REAL, y REAL, z REAL, w TEXT, p REAL, q INT, r REAL, s INT);"
                         "BEGIN;"
                         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
                         + juce::String (numSounds - 1) + ") INSERT INTO hashcodeTOfilename SELECT 1000000 + i, '" + digest + "', CASE i WHEN 0 THEN 'sound.wav' ELSE 'sound' || i || '.wav' END, '"
                         + folder.getFullPathName() + "/' || CASE i WHEN 0 THEN 'sound.wav' ELSE 'sound' || i || '.wav' END FROM n;"
                                                      "WITH RECURSIVE f(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM f WHERE j < "
                         + juce::String (framesPerSound - 1) + ") INSERT INTO AllTablesSC SELECT f.j * 256, h.hashcodeInt, 0.2 + (f.j % 7) * 0.1, 200 + (f.j * 37) % 9000, (f.j % 11) / 11.0, '', 0.1, -1, 0, 0 FROM hashcodeTOfilename h, f;"
                                                               "INSERT INTO hashcodeTOfilename VALUES (1111111, '11111111111111111111111111111111', 'silence', '');"
                                                               "INSERT INTO AllTablesSC VALUES (0, 1111111, 0, 0, 0, '', 0, -1, 0, 0);"
                                                               "COMMIT;";
        if (!sonaplex::bench::runTool ({"sqlite3", database.getFullPathName(), sql}, output))
            error = "sqlite3 failed: " + output;
    }

    juce::File folder;
    juce::String error;

private:
    sonaplex::bench::TemporaryDataHome home{"voice-deletion-bench"};
};
} // namespace

static void BM_VoiceDeletedEarlyInALargeLoad (benchmark::State& state)
{
    static const auto library = std::make_unique<LargeLibrary>();
    if (library->error.isNotEmpty())
    {
        state.SkipWithError (library->error.toRawUTF8());
        return;
    }

    juce::Random random (3);
    double worstMs = 0.0;
    for (auto _ : state)
    {
        juce::ValueTree root (vesk::getCriticalThreadTreeType());
        const vesk::ValueTreePath libraryPath (root, "/customPresetData/libraryDataTree0"), controlPath (root, "/customPresetData/VoiceControlsTree0");
        auto voice = std::make_unique<TessivDSP> (libraryPath, controlPath, 0);
        voice->prepare (44100.0, hopSize);
        libraryPath.findOrCreate (false).setProperty (kLibraryPropertyIds[0], library->folder.getFullPathName(), nullptr);

        // Hops as from a host for 50 to 100 ms, then the host deletes the instance.
        juce::AudioBuffer<float> hop (2, hopSize);
        const auto deleteAt = std::chrono::steady_clock::now() + std::chrono::milliseconds (50 + random.nextInt (51));
        while (std::chrono::steady_clock::now() < deleteAt)
        {
            hop.clear();
            voice->processMainEngine (hop);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        const auto start = std::chrono::steady_clock::now();
        voice.reset();
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime (seconds);
        worstMs = std::max (worstMs, seconds * 1000.0);
    }
    state.counters["worst_ms"] = worstMs;
}
BENCHMARK (BM_VoiceDeletedEarlyInALargeLoad)->UseManualTime()->Iterations (8)->Unit (benchmark::kMillisecond);

// The voice reports through a timer, so the message manager lives around every run. It is made in
// main, not as a static: a static made before JUCE's own shutdown list went after that list at
// exit and crashed the program once its figures were out.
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
