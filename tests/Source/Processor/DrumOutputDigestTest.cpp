// The whole plug-in on a library of drum hits and loops, fed a drum loop: short sounds whose ends
// the grains and the transient voices run into, onsets on nearly every beat, many transient
// voices at once. Played at the library's own rate (whole sample positions) and at another rate
// (interpolated positions), against digests recorded from the engine before its grain and
// transient rendering were made faster: every sample the same, bit for bit.
#include "DigestTestSupport.h"
#include "ProcessorTestSupport.h"

#include <AudioTestLibraries.h>
#include <SampleDigest.h>
#include <Source/Constants/LibraryFolders.h>
#include <corpusmaker/engine/LibraryBuilder.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using sonaplex::audio::test::convertWithSox;
using sonaplex::test::withEveryVoice;

constexpr int block = 256;

// Slots as the parameter table numbers them.
constexpr int slotDryWet = 0, slotMaster = 1, slotSpeed = 2, slotTransientVariation = 24, slotSensitivity = 20;
constexpr int slotThreshold = 28, slotAttack = 32, slotDecay = 36, slotMix = 40;

// Kicks, snares, cymbals, toms and hand drums as one-shots, and three drum loops: 44100 Hz files
// in a library analysed at 44100 and 48000 Hz.
const juce::File& drumLibrary()
{
    static const juce::File folder = []
    {
        const auto media = getLibrariesFolder().getSiblingFile ("drum media");
        media.createDirectory();
        for (const auto* sound : {"bd_haus", "bd_fat", "bd_zum", "sn_dolf", "sn_dub", "drum_snare_soft", "drum_cymbal_closed", "drum_cymbal_open", "drum_tom_mid_hard", "drum_tom_lo_soft", "elec_hi_snare", "elec_soft_kick", "perc_snap", "tabla_na", "tabla_tun1", "loop_breakbeat", "loop_amen", "loop_tabla"})
            if (!convertWithSox (sonaplex::test::sonicPiSample (sound), media.getChildFile (juce::String (sound) + ".wav")))
                return juce::File();
        corpusmaker::DBManager manager (getLibrariesFolder());
        const auto report = corpusmaker::LibraryBuilder (manager).build ({media, "Drum Kit", {44100, 48000}, getLibrariesFolder(), 4343});
        return report.outcome == corpusmaker::LibraryBuilder::Outcome::done ? getLibrariesFolder().getChildFile ("Drum Kit") : juce::File();
    }();
    return folder;
}

struct Case
{
    const char* name;
    double rate;
    std::map<int, float> values;
    std::array<int, 4> response;
    int mostTransientVoices; // at least this many sounding at once in some voice
    uint64_t digest;
};

/** Restores a state naming the drum library for every voice, transients on, then renders the
    input offline from a freshly prepared engine (offline renders wait for the loads). */
std::vector<float> render (const Case& c, const std::vector<float>& input, int& mostTransientVoices)
{
    Vesk_templateAudioProcessor processor;
    sonaplex::test::prepareWith (processor, c.rate, block, c.values);

    auto customData = processor.getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr);
    for (int v = 0; v < 4; ++v)
    {
        auto controls = customData.getOrCreateChildWithName (kVoiceControlsTreeType + juce::String (v), nullptr);
        controls.setProperty (kVoiceControlPropertyIds[0], c.response[(size_t) v], nullptr);
        controls.setProperty (kVoiceControlPropertyIds[1], true, nullptr);
        controls.setProperty (kVoiceControlPropertyIds[2], true, nullptr);
    }
    sonaplex::test::restoreStateNamingLibrary (processor, drumLibrary().getFullPathName());
    processor.setNonRealtime (true);
    processor.prepareToPlay (c.rate, block);

    std::vector<float> output;
    output.reserve (2 * input.size());
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, block);
    mostTransientVoices = 0;
    for (size_t position = 0; position + block <= input.size(); position += block)
    {
        buffer.copyFrom (0, 0, input.data() + position, block);
        buffer.copyFrom (1, 0, input.data() + position, block);
        processor.processBlock (buffer, midi);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        output.insert (output.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + block);
        for (int v = 0; v < 4; ++v)
            mostTransientVoices = std::max (mostTransientVoices, sonaplex::test::engineOf (processor).getVoice (v).getNumTransientVoices());
    }
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ (sonaplex::test::engineOf (processor).getVoice (v).getState(), sonaplex::audio::TessivDSP::playing) << c.name << ", voice " << v;
    return output;
}
} // namespace

TEST (DrumOutputDigest, FourVoicesOnADrumLibrarySoundAsTheyDidBeforeTheRenderingWasMadeFaster)
{
    ASSERT_TRUE (drumLibrary().isDirectory());
    const auto input = sonaplex::test::amenDigestInput (block);
    ASSERT_GT (input.size(), (size_t) 44100);

    const std::map<int, float> wetOnly{{slotDryWet, 1.0f}, {slotMaster, 1.0f}};
    const auto asTheBenchmarkPlays = withEveryVoice (withEveryVoice (wetOnly, slotSensitivity, {0.9f, 0.9f, 0.9f, 0.9f}), slotMix, {0.5f, 0.5f, 0.5f, 0.5f});
    // Low thresholds, slow attacks and long decays keep many transient voices sounding at once;
    // speeds off 0.5 make every read interpolate.
    const auto crowded = withEveryVoice (withEveryVoice (withEveryVoice (withEveryVoice (withEveryVoice (withEveryVoice (withEveryVoice (wetOnly, slotSensitivity, {1.0f, 0.95f, 1.0f, 0.9f}), slotThreshold, {-30.0f, -25.0f, -35.0f, -20.0f}), slotAttack, {0.3f, 0.6f, 0.05f, 0.9f}), slotDecay, {1.0f, 0.7f, 1.0f, 0.4f}), slotMix, {0.8f, 0.6f, 1.0f, 0.7f}), slotSpeed, {0.3f, 0.45f, 0.5f, 0.7f}), slotTransientVariation, {1.0f, 0.2f, 0.6f, 0.0f});

    const std::vector<Case> cases{
        {"Fast, at the library's rate, as the benchmark plays", 44100.0, asTheBenchmarkPlays, {2, 2, 2, 2}, 2, 0xc705d19fdd524151ull},
        {"Fast, at another rate", 48000.0, asTheBenchmarkPlays, {2, 2, 2, 2}, 2, 0x3595e1e0761aaa5dull},
        {"crowded transients, each voice its own response, at the library's rate", 44100.0, crowded, {0, 1, 2, 1}, 3, 0x4c77aba8c98d0019ull},
        {"crowded transients, each voice its own response, at another rate", 48000.0, crowded, {2, 0, 1, 2}, 3, 0xf94626d3f7f88339ull},
    };

    for (const auto& c : cases)
    {
        int mostTransientVoices = 0;
        const auto output = render (c, input, mostTransientVoices);
        double sum = 0.0;
        for (const auto sample : output)
            sum += (double) sample * sample;
        EXPECT_GT (std::sqrt (sum / (double) output.size()), 1.0e-3) << c.name;
        EXPECT_GE (mostTransientVoices, c.mostTransientVoices) << c.name;
        sonaplex::test::SampleDigest digest;
        digest.add (output);
        EXPECT_EQ (digest.hash, c.digest) << c.name << ": 0x" << std::hex << digest.hash;
    }
}
