// The whole plug-in's output for fixed settings, input and seeds, on the real library, against
// digests recorded from the engine before its speed work: every voice must choose the same
// sounds and render the same samples, bit for bit, whatever its inner workings became.
#include "DigestTestSupport.h"
#include "ProcessorTestSupport.h"

#include <AudioTestLibraries.h>
#include <MessagePump.h>
#include <SampleDigest.h>
#include <Source/Constants/LibraryFolders.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace
{
using sonaplex::audio::test::getRealLibrary;
using sonaplex::test::withEveryVoice;

// Both numbers shape the render: the engine is prepared with them and the input is cut into blocks
// of this size. The digests in the table hold only for this pair.
constexpr double rate = 44100.0;
constexpr int block = 256;

// Slots as the parameter table numbers them.
constexpr int slotDryWet = 0, slotMaster = 1, slotSpeed = 2, slotPadX = 10, slotPadY = 11, slotVariation = 16, slotFrequency = 17;
// Sensitivity, transient variation, threshold, attack, decay and mix start four slots apart
// because each voice has a slot of its own: the number here is the first voice's, and a case gives
// four values for it. Bandwidth and amplitude are single slots, set directly in the map.
constexpr int slotBandwidth = 18, slotAmplitude = 19, slotSensitivity = 20, slotTransientVariation = 24, slotThreshold = 28;
constexpr int slotAttack = 32, slotDecay = 36, slotMix = 40;

// One row of the table: the settings of a render and the hash it must end in. The two belong
// together, so altering any setting of a row makes its digest meaningless.
struct Case
{
    const char* name;
    // Keyed by slot, in the parameters' own ranges and not normalised to 0..1: thresholds such as
    // -20 and a frequency of -0.4 appear below.
    std::map<int, float> values;
    // Per voice: response mode, transient engine on.
    std::array<int, 4> response;
    std::array<bool, 4> transients;
    bool dynamicInput;
    bool continuous;
    // Covers the left channel followed by the right. A literal with 15 hex digits has merely
    // dropped a leading zero.
    uint64_t digest;
};

// The digest of both output channels, one after the other.
uint64_t digestOf (const std::vector<float>& left, const std::vector<float>& right)
{
    sonaplex::test::SampleDigest digest;
    digest.add (left);
    digest.add (right);
    return digest.hash;
}

/** Restores a state naming the real library for every voice, then renders input offline from a
    freshly prepared engine (an offline render waits for the loads, so it starts deterministic). */
std::pair<std::vector<float>, std::vector<float>> render (const Case& c, const std::vector<float>& input)
{
    // A new processor for each case, so no engine state or random sequence carries over from the
    // row before.
    Vesk_templateAudioProcessor processor;
    sonaplex::test::prepareWith (processor, rate, block, c.values);

    auto customData = processor.getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr);
    for (int v = 0; v < 4; ++v)
    {
        // Each voice's node is named by the type followed by its index, 0 to 3, and is created if
        // the tree lacks it. The null arguments mean that the edits go to no undo manager.
        auto controls = customData.getOrCreateChildWithName (kVoiceControlsTreeType + juce::String (v), nullptr);
        controls.setProperty (kVoiceControlPropertyIds[0], c.response[(size_t) v], nullptr);
        controls.setProperty (kVoiceControlPropertyIds[1], c.transients[(size_t) v], nullptr);
        controls.setProperty (kVoiceControlPropertyIds[2], true, nullptr);
    }
    auto switches = customData.getOrCreateChildWithName (kNonAutomatableParamTreeType, nullptr);
    switches.setProperty (kNonAutomatablePropertyIds[0], c.dynamicInput, nullptr);
    switches.setProperty (kNonAutomatablePropertyIds[1], c.continuous, nullptr);
    switches.setProperty (kNonAutomatablePropertyIds[2], false, nullptr);

    sonaplex::test::restoreStateNamingLibrary (processor, getRealLibrary().libraryFolder.getFullPathName());
    // The offline flag has to be set before the first block, since that is the block that waits
    // for the loads. The prepare comes after the restore so that rendering starts from a reset
    // engine.
    processor.setNonRealtime (true);
    processor.prepareToPlay (rate, block);

    // Both start as zeros, and the loop renders whole blocks only. An input of 1000 samples would
    // give three blocks, 768 samples, and leave 232 zeros that still count in the digest.
    std::vector<float> left (input.size()), right (input.size());
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, block);
    for (size_t position = 0; position + block <= input.size(); position += block)
    {
        // processBlock overwrites the buffer in place, so both channels are refilled on each pass.
        // They get the same mono input.
        buffer.copyFrom (0, 0, input.data() + position, block);
        buffer.copyFrom (1, 0, input.data() + position, block);
        processor.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + block, left.begin() + (long) position);
        std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + block, right.begin() + (long) position);
    }
    // A voice that failed to load would also change the digest; checking its state names the voice
    // and the case, which a wrong hash cannot do.
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ (sonaplex::test::engineOf (processor).getVoice (v).getState(), sonaplex::audio::TessivDSP::playing) << c.name << ", voice " << v;
    // The voices measured the hops once and lent the measures to one another.
    const auto& shared = sonaplex::test::engineOf (processor).getHopAnalysis();
    // One measure taken and lent to the three other voices gives 3 shared against 1 computed, and
    // 3 > 2 passes. Two taken and two lent would give 2 against 4 and fail.
    EXPECT_GT (shared.getNumShared(), 2 * shared.getNumComputed()) << c.name;
    return {left, right};
}
} // namespace

TEST (OutputDigest, FourVoicesOnARealLibrarySoundAsTheyDidBeforeTheEngineWasMadeFaster)
{
    ASSERT_TRUE (getRealLibrary().libraryFolder.isDirectory());
    const auto input = sonaplex::test::amenDigestInput (block);
    // More than 44100 samples, thus over a second of sound at the test's rate.
    ASSERT_GT (input.size(), (size_t) rate);

    // Fully wet at full volume keeps the dry input out of the digest, so the hash depends on what
    // the voices play.
    const std::map<int, float> wetOnly{{slotDryWet, 1.0f}, {slotMaster, 1.0f}};
    // Nested withEveryVoice calls read from the inside out: each adds one parameter's four values
    // to the map it is given.
    const std::vector<Case> cases{
        {"grains and transients, Fast, as the benchmark plays",
         withEveryVoice (withEveryVoice (wetOnly, slotSensitivity, {0.9f, 0.9f, 0.9f, 0.9f}), slotMix, {0.5f, 0.5f, 0.5f, 0.5f}),
         {2, 2, 2, 2},
         {true, true, true, true},
         false,
         false,
         0x8e09a6cbd5b786ddull},
        {"Slow, slower playback, wide transient variation, shaped envelopes",
         withEveryVoice (withEveryVoice (withEveryVoice (withEveryVoice (withEveryVoice (wetOnly, slotSpeed, {0.3f, 0.3f, 0.7f, 0.7f}), slotTransientVariation, {1.0f, 1.0f, 1.0f, 1.0f}), slotMix, {0.3f, 0.3f, 0.3f, 0.3f}), slotAttack, {0.5f, 0.2f, 0.5f, 0.2f}), slotDecay, {0.4f, 0.4f, 0.8f, 0.8f}),
         {0, 0, 0, 0},
         {true, true, true, true},
         false,
         false,
         0x2b6931f25756a865ull},
        {"each voice its own response, speed and threshold, one without transients, pad off centre",
         withEveryVoice (withEveryVoice (withEveryVoice (withEveryVoice ([&]
                                                                         {
                                                                             // A copy, because wetOnly is the common base of the
                                                                             // other cases. The lambda is called on the spot and
                                                                             // hands its extended map to the innermost
                                                                             // withEveryVoice.
                                                                             auto values = wetOnly;
                                                                             values[slotPadX] = 0.2f;
                                                                             values[slotPadY] = 0.7f;
                                                                             return values; }(),
                                                                         slotSpeed,
                                                                         {0.5f, 0.6f, 0.4f, 0.5f}),
                                                         slotThreshold,
                                                         {-20.0f, -5.8f, -12.0f, -30.0f}),
                                         slotSensitivity,
                                         {0.9f, 0.5f, 0.7f, 1.0f}),
                         slotMix,
                         {0.5f, 0.2f, 0.8f, 1.0f}),
         {0, 1, 2, 1},
         {true, true, false, true},
         false,
         false,
         0x363a0f1904e5b95ull},
        {"dynamic input, continuous, wide variation",
         withEveryVoice ([&]
                         {
                             auto values = wetOnly;
                             values[slotAmplitude] = 0.7f;
                             values[slotFrequency] = 0.3f;
                             values[slotBandwidth] = 0.4f;
                             values[slotVariation] = 0.8f;
                             return values; }(),
                         slotMix,
                         {0.4f, 0.4f, 0.4f, 0.4f}),
         {1, 2, 0, 2},
         {true, true, true, true},
         true,
         true,
         0x38e374c3cce145edull},
        {"dynamic input held only after the amplitude moves, Slow and Medium, slowed and sped up",
         withEveryVoice ([&]
                         {
                             auto values = wetOnly;
                             values[slotAmplitude] = 0.9f;
                             values[slotFrequency] = -0.4f;
                             values[slotBandwidth] = 0.8f;
                             values[slotVariation] = 0.3f;
                             return values; }(),
                         slotSpeed,
                         {0.5f, 0.35f, 0.8f, 0.5f}),
         {0, 1, 0, 1},
         {true, false, true, true},
         true,
         false,
         0xeaa44a5797b129cdull},
    };

    for (const auto& c : cases)
    {
        const auto [left, right] = render (c, input);
        double sum = 0.0;
        for (const auto sample : left)
            sum += (double) sample * sample;
        // The level check keeps a silent render from passing on its digest alone.
        EXPECT_GT (std::sqrt (sum / (double) left.size()), 1.0e-3) << c.name;
        // On a mismatch the message gives the hash in hex, the form the table uses, next to the
        // name of the case.
        EXPECT_EQ (digestOf (left, right), c.digest) << c.name << ": 0x" << std::hex << digestOf (left, right);
    }
}
