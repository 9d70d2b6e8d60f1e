// One voice's cost per 256-sample hop at 48 kHz: grain and transient engines on, Fast response,
// on a synthetic library of 10^5 frames (ten one-second sounds) built with sqlite3 and sox.

#include <CommonSource/Audio/TessivDSP.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <vesk_plugin/store/CriticalThreadValueTree.h>

#include <benchmark/benchmark.h>
#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <thread>

namespace
{
juce::String run (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    if (!process.start (arguments))
        return {};
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return output;
}

// Ten sounds of 48,000 samples, 10,000 frames each, every tenth frame a transient.
juce::File makeLibrary()
{
    const auto home = juce::File::createTempFile ("voice-bench");
    home.createDirectory();
    setenv ("XDG_DATA_HOME", home.getFullPathName().toRawUTF8(), 1);
    const auto folder = getLibrariesFolder().getChildFile ("Bench");
    const auto database = folder.getChildFile ("Clustering/48000/Clustered_48000_256.db");
    database.getParentDirectory().createDirectory();
    juce::String sql = "CREATE TABLE hashcodeTOfilename (hashcodeInt INT, hashcode INT, filename TEXT, fileURL TEXT);"
                       "CREATE TABLE AllTablesSC (ID INT, name INT, x REAL, y REAL, z REAL, w TEXT, p REAL, q INT, r REAL, s INT);"
                       "INSERT INTO AllTablesSC VALUES (0, 1111111, 0, 0, 0, '', 0, 0, 0, 0);";
    juce::Random random (42);
    juce::String rows;
    for (int sound = 0; sound < 10; ++sound)
    {
        const auto id = 1000000 + sound;
        const auto file = folder.getChildFile ("sound" + juce::String (sound) + ".wav");
        run ({"sox", "-n", "-r", "48000", "-c", "1", "-b", "16", file.getFullPathName(), "synth", "1", "pinknoise", "vol", "0.3"});
        const auto md5 = juce::MD5 (file).toHexString();
        sql << "INSERT INTO hashcodeTOfilename VALUES (" << id << ", '" << md5 << "', '" << file.getFileName() << "', '" << file.getFullPathName() << "');";
        for (int frame = 0; frame < 10000; ++frame)
        {
            const auto start = (frame * 4) % 47000;
            rows << "(" << start << "," << id << "," << random.nextFloat() << "," << 200 + random.nextInt (10000) << "," << random.nextFloat()
                 << ",''," << 0 << "," << (frame % 10 == 0 ? start : 0) << "," << (frame % 10 == 0 ? 1.0 : 0.0) << "," << (frame % 10 == 0 ? 20000 : 0) << "),";
        }
    }
    sql << "INSERT INTO AllTablesSC VALUES " << rows.dropLastCharacters (1) << ";";
    sql << "CREATE TABLE sorted AS SELECT * FROM AllTablesSC ORDER BY y; DROP TABLE AllTablesSC; ALTER TABLE sorted RENAME TO AllTablesSC;";
    const auto script = home.getChildFile ("make.sql");
    script.replaceWithText (sql);
    run ({"sqlite3", database.getFullPathName(), ".read " + script.getFullPathName()});
    return folder;
}
} // namespace

static void BM_VoiceHopFastResponse (benchmark::State& state)
{
    // Google Benchmark calls this function several times: the library is made once.
    static juce::ScopedJuceInitialiser_GUI juce;
    static const auto folder = makeLibrary();
    juce::ValueTree root (vesk::getCriticalThreadTreeType());
    const vesk::ValueTreePath libraryPath (root, "/customPresetData/libraryDataTree0");
    const vesk::ValueTreePath controlPath (root, "/customPresetData/VoiceControlsTree0");
    auto library = libraryPath.findOrCreate (false);
    auto controls = controlPath.findOrCreate (false);
    sonaplex::audio::TessivDSP voice (libraryPath, controlPath, 0);
    voice.prepare (48000.0, 256);
    controls.setProperty (kVoiceControlPropertyIds[0], 2, nullptr); // Fast
    sonaplex::audio::TessivDSP::Parameters parameters;
    parameters.transMainEngMix = 0.5f;
    parameters.sensitivity = 0.9f;
    voice.updateParameters (parameters);
    library.setProperty (kLibraryPropertyIds[0], folder.getFullPathName(), nullptr);

    juce::AudioBuffer<float> hop (2, 256), input (2, 256);
    juce::Random random (7);
    const auto fill = [&] (int hopIndex)
    {
        // Bursts every 20 hops give the transient engine onsets.
        const auto level = hopIndex % 20 == 0 ? 0.8f : 0.1f;
        for (int i = 0; i < 256; ++i)
            hop.setSample (0, i, (random.nextFloat() - 0.5f) * level);
        hop.copyFrom (1, 0, hop, 0, 0, 256);
        input.makeCopyOf (hop, true);
    };
    for (int i = 0; i < 60000 && voice.getState() != sonaplex::audio::TessivDSP::playing; ++i)
    {
        fill (i);
        voice.processMainEngine (hop);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    if (voice.getState() != sonaplex::audio::TessivDSP::playing || voice.getSearch().getPoints().size() < 100000)
    {
        state.SkipWithError ("the library did not load");
        return;
    }
    int hopIndex = 0;
    for (auto _ : state)
    {
        fill (hopIndex++);
        voice.processMainEngine (hop);
        voice.processTransientEngine (hop, input);
        benchmark::DoNotOptimize (hop.getReadPointer (0));
    }
    state.counters["onsets"] = voice.getNumOnsets();
    state.counters["points"] = static_cast<double> (voice.getSearch().getPoints().size());
}
BENCHMARK (BM_VoiceHopFastResponse)->Unit (benchmark::kMicrosecond);
