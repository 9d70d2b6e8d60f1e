/*
 * Drives the plug-in processor block by block, as a host does, and checks its output, its engine's
 * state and the messages it sends through its router. Settings enter two ways: host parameters
 * through prepareWith or setReal, and library paths and switches as properties written into the
 * store's value tree. Tree changes take effect later, so the tests wait for them in pumpUntil,
 * mostly while feeding blocks. Once a processor is prepared, run streams a signal through it and
 * returns both channels for comparison. It does not prepare again, so a second run on the same
 * processor carries on from the state the first one left.
 */
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/PluginProcessor.h>
#include <Source/SonaplexProSubProcessor.h>

#include "ProcessorTestSupport.h"

#include <AudioTestLibraries.h>
#include <MessagePump.h>

#include <CommonSource/Audio/Library/LoadFailureRecord.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

namespace
{
// The expected delay comes from the engine's own hop size, so the tests hold the reported latency
// and the real delay to the same constant.
constexpr int latency = SonaplexProSubProcessor::hopSize;

// Repeatable white noise between -0.5 and 0.5. Different seeds for left and right make swapped or
// mixed channels show up as a mismatch.
std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> sample (-0.5f, 0.5f);
    std::vector<float> v ((size_t) n);

    for (auto& x : v)
        x = sample (random);

    return v;
}

using sonaplex::test::engineOf;
using sonaplex::test::prepareWith;
using sonaplex::test::setReal;

// Output of one run, each channel as long as the left input. The last samples fed in are still
// inside the delay when the run ends, so they are absent here.
struct Render
{
    std::vector<float> left, right;
};

// Streams the input through the processor, cycling through sizes for the block lengths. inR must
// be at least as long as inL, and sizes must hold positive numbers: an empty list would divide by
// zero and a 0 would never advance. With firstMidi, its events go into the first block and the
// later blocks get none.
Render run (Vesk_templateAudioProcessor& p, const std::vector<float>& inL, const std::vector<float>& inR, const std::vector<int>& sizes, juce::MidiBuffer* firstMidi = nullptr)
{
    Render out{std::vector<float> (inL.size()), std::vector<float> (inL.size())};
    size_t position = 0, turn = 0;

    while (position < inL.size())
    {
        // The last block is cut to what is left. 4096 samples with sizes {128, 77, 300} make eight
        // rounds of 505, which is 4040, and then a block of 56.
        const auto n = (int) std::min ((size_t) sizes[turn++ % sizes.size()], inL.size() - position);
        juce::AudioBuffer<float> block (2, n);
        block.copyFrom (0, 0, inL.data() + position, n);
        block.copyFrom (1, 0, inR.data() + position, n);
        juce::MidiBuffer midi;

        if (firstMidi != nullptr && position == 0)
            midi = *firstMidi;

        // processBlock works in place, so the block holds the input before this call and the
        // output after it. That is why each turn fills a fresh one.
        p.processBlock (block, midi);
        std::copy (block.getReadPointer (0), block.getReadPointer (0) + n, out.left.begin() + (long) position);
        std::copy (block.getReadPointer (1), block.getReadPointer (1) + n, out.right.begin() + (long) position);
        position += (size_t) n;
    }

    return out;
}

// Demands exact equality, so even a tiny gain change or interpolation in the dry path fails. The
// first latency samples must be zero, and sample t must then equal input sample t - latency. A
// failed ASSERT leaves this helper but not the calling test.
void expectDelayedCopy (const Render& out, const std::vector<float>& inL, const std::vector<float>& inR, const juce::String& label)
{
    for (size_t t = 0; t < inL.size(); ++t)
    {
        const auto wantL = t < (size_t) latency ? 0.0f : inL[t - (size_t) latency];
        const auto wantR = t < (size_t) latency ? 0.0f : inR[t - (size_t) latency];
        ASSERT_EQ (out.left[t], wantL) << label << " sample " << t;
        ASSERT_EQ (out.right[t], wantR) << label << " sample " << t;
    }
}
} // namespace

// Slot 0 at 0 takes the wet signal out and slot 1 at 1 keeps the level unchanged, which leaves the
// pure delay. The sizes include 100 and 300, so that block edges fall at shifting places within
// the hops.
TEST (SubProcessorAudioRoad, DryPathIsTheInputDelayedByTheReportedLatencyForEveryBlockSize)
{
    const auto inL = noise (48000 / 4, 1), inR = noise (48000 / 4, 2);

    for (const int size : {32, 64, 100, 192, 256, 300, 512})
    {
        // A new processor for each size keeps one round's delayed samples out of the next.
        Vesk_templateAudioProcessor processor;
        prepareWith (processor, 48000.0, size, {{0, 0.0f}, {1, 1.0f}});
        EXPECT_EQ (processor.getLatencySamples(), latency) << size;
        // The smoothed values must already sit on their targets before the first sample. A ramp
        // still running here would scale the start of the signal and break the exact comparison.
        EXPECT_EQ (engineOf (processor).getSmoothedValue (0), 0.0f);
        EXPECT_EQ (engineOf (processor).getSmoothedValue (1), 1.0f);
        expectDelayedCopy (run (processor, inL, inR, {size}), inL, inR, "block " + juce::String (size));
    }
}

// Block lengths change on each call here, so a delay that depended on a steady block size would
// slip. At about 750 samples on average, the 24000 samples take some 32 blocks.
TEST (SubProcessorAudioRoad, DryPathStaysAlignedOverARandomSequenceOfBlockSizes)
{
    const auto inL = noise (48000 / 2, 3), inR = noise (48000 / 2, 4);
    // The seed fixes the generator, but the standard leaves the distribution's arithmetic open, so
    // the sizes can differ between standard libraries. The test must hold for any sequence.
    std::mt19937 random (11);
    std::uniform_int_distribution<int> size (1, 1500);
    std::vector<int> sizes;

    for (int i = 0; i < 200; ++i)
        sizes.push_back (size (random));

    Vesk_templateAudioProcessor processor;
    // Prepared for 512: blocks both shorter and longer than that arrive.
    prepareWith (processor, 48000.0, 512, {{0, 0.0f}, {1, 1.0f}});
    EXPECT_EQ (processor.getLatencySamples(), latency);
    expectDelayedCopy (run (processor, inL, inR, sizes), inL, inR, "random");
}

// The same processor is prepared again and again, so the latency must not pile up or depend on the
// block size before it.
TEST (SubProcessorAudioRoad, LatencyIsTheSameForEveryPreparedBlockSize)
{
    Vesk_templateAudioProcessor processor;

    for (const int size : {32, 256, 512, 4096})
    {
        processor.prepareToPlay (44100.0, size);
        EXPECT_EQ (processor.getLatencySamples(), latency) << size;
    }
}

// Puts NaN on the left and infinities on the right, at spacings of 7 and 5, so bad samples fall at
// varying places in the blocks. No parameters are set, which leaves the processor at its defaults.
TEST (SubProcessorAudioRoad, NonFiniteInputNeverReachesTheOutput)
{
    Vesk_templateAudioProcessor processor;
    prepareWith (processor, 48000.0, 128, {});
    auto inL = noise (4096, 5), inR = noise (4096, 6);

    for (size_t i = 0; i < inL.size(); i += 7)
        inL[i] = std::numeric_limits<float>::quiet_NaN();

    // i is a multiple of 5, so its parity flips at each step: index 0 gets plus infinity, 5 minus,
    // 10 plus. Both signs matter because adding them gives NaN.
    for (size_t i = 0; i < inR.size(); i += 5)
        inR[i] = (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity();

    const auto out = run (processor, inL, inR, {128, 77, 300});

    for (size_t t = 0; t < out.left.size(); ++t)
    {
        ASSERT_TRUE (std::isfinite (out.left[t])) << t;
        ASSERT_TRUE (std::isfinite (out.right[t])) << t;
    }
}

// Notes 48 to 84 map linearly to y from 0 to 1, and velocity over 127 gives x. Note 60 gives (60 -
// 48) / 36 = 1/3.
TEST (SubProcessorAudioRoad, MidiNotesInsideTheRangeSteerTheTargetAndOthersChangeNothing)
{
    Vesk_templateAudioProcessor processor;
    prepareWith (processor, 48000.0, 256, {});
    auto& store = processor.getStore();
    // A ValueTree is a handle to shared data, so setting a property on this local object changes
    // the store itself.
    auto switches = store.getCurrent().getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr).getOrCreateChildWithName (kNonAutomatableParamTreeType, nullptr);
    switches.setProperty (kNonAutomatablePropertyIds[2], true, nullptr);
    auto& engine = engineOf (processor);
    const auto input = noise (256, 9);

    // The switch does not reach the audio side at once. Blocks run until the engine's target shows
    // it, since notes played earlier could be missed.
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
        juce::AudioBuffer<float> block (2, 256);
        block.copyFrom (0, 0, input.data(), 256);
        block.copyFrom (1, 0, input.data(), 256);
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        return engine.getTarget().midiTriggering; },
                                            sonaplex::test::waitLimitMs));

    // Sends one message at the start of a silent block. The checks read the target straight after,
    // so a note must take effect within the block that carries it.
    const auto play = [&] (juce::MidiMessage message)
    {
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        juce::AudioBuffer<float> block (2, 256);
        block.clear();
        processor.processBlock (block, midi);
    };

    // The cast picks the overload with velocities from 0 to 127. A plain int would be ambiguous
    // between that one and the float one.
    play (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127));
    EXPECT_NEAR (engine.getTarget().y, 1.0f / 3.0f, 1e-6f);
    EXPECT_FLOAT_EQ (engine.getTarget().x, 1.0f);
    EXPECT_TRUE (engine.getTarget().triggered);
    EXPECT_TRUE (engine.getTarget().holdActive);

    // One note below the range and one above it. Their velocity of 64 would move x to about 0.504,
    // so an unchanged x of 1 shows that the whole note is ignored, not just its pitch.
    play (juce::MidiMessage::noteOn (1, 47, (juce::uint8) 64));
    play (juce::MidiMessage::noteOn (1, 85, (juce::uint8) 64));
    EXPECT_NEAR (engine.getTarget().y, 1.0f / 3.0f, 1e-6f);
    EXPECT_FLOAT_EQ (engine.getTarget().x, 1.0f);

    // The top of the range is included: (84 - 48) / 36 = 1.
    play (juce::MidiMessage::noteOn (1, 84, (juce::uint8) 64));
    EXPECT_FLOAT_EQ (engine.getTarget().y, 1.0f);
    EXPECT_NEAR (engine.getTarget().x, 64.0f / 127.0f, 1e-6f);

    // The bottom of the range is included too, and gives y = 0.
    play (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 32));
    EXPECT_FLOAT_EQ (engine.getTarget().y, 0.0f);
}

// A voice's weight is tanh ((0.8 - d) * 3 / 0.8), with d the distance from the pad point to its
// corner, and 0 once d reaches 0.8. Slots 10 and 11 are x and y. At (0, 1) voice 0 has d = 0 and
// gets tanh (3), about 0.995, while the nearest other corner is 1 away.
TEST (SubProcessorAudioRoad, PadWeightsFollowTheCornersAndTheCentre)
{
    Vesk_templateAudioProcessor processor;
    prepareWith (processor, 48000.0, 256, {{10, 0.0f}, {11, 1.0f}});
    auto& engine = engineOf (processor);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    block.clear();
    processor.processBlock (block, midi);
    processor.processBlock (block, midi);
    EXPECT_NEAR (engine.getPadWeight (0), std::tanh (3.0f), 1e-5f);
    EXPECT_EQ (engine.getPadWeight (1), 0.0f);
    EXPECT_EQ (engine.getPadWeight (2), 0.0f);
    EXPECT_EQ (engine.getPadWeight (3), 0.0f);

    setReal (processor, 10, 0.5f);
    setReal (processor, 11, 0.5f);

    // The weights glide to a new pad position, so several blocks pass before they are read.
    for (int i = 0; i < 20; ++i)
        processor.processBlock (block, midi);

    // From the centre each corner is sqrt (0.5), about 0.707, away. That gives tanh (0.348), about
    // 0.335, for all four voices.
    for (int v = 0; v < 4; ++v)
        EXPECT_NEAR (engine.getPadWeight (v), std::tanh ((0.8f - std::sqrt (0.5f)) * 3.0f / 0.8f), 1e-4f) << v;
}

namespace
{
// One host block of the input, looped, on both channels.
void processLooped (Vesk_templateAudioProcessor& processor, const std::vector<float>& input, size_t& position)
{
    juce::AudioBuffer<float> block (2, 256);
    block.copyFrom (0, 0, input.data() + position, 256);
    block.copyFrom (1, 0, input.data() + position, 256);
    // Keeps position below size - 256, so the next block fits without a split; the input must be
    // longer than 256 samples. With 44100 samples, 43776 + 256 = 44032 wraps to 188, so later
    // rounds start at other offsets.
    position = (position + 256) % (input.size() - 256);
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
}

// The first second of the real library's first sound; empty when it is missing or shorter.
std::vector<float> firstSecondOfTheLibrary()
{
    auto files = sonaplex::audio::test::getRealLibrary().mediaFolder.findChildFiles (juce::File::findFiles, false, "*.wav");
    // The order in which a folder lists its files is not fixed. Sorting makes each run pick the
    // same sound.
    files.sort();
    if (files.isEmpty())
        return {};
    double rate = 0.0;
    const auto audio = sonaplex::audio::test::readAudio (files.getFirst(), rate);
    // A sound of exactly 44100 samples counts as too short as well. Callers check for an empty
    // result before they use it.
    if (audio.getNumSamples() <= 44100)
        return {};
    // Copies the first channel into the vector, so the result outlives the audio buffer.
    return {audio.getReadPointer (0), audio.getReadPointer (0) + 44100};
}

// Four voices on the real library, wet only at full volume; false when they never came to play.
bool loadRealLibraryOnEveryVoice (Vesk_templateAudioProcessor& processor, const std::vector<float>& input)
{
    const auto& library = sonaplex::audio::test::getRealLibrary();
    auto customData = processor.getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr);

    for (int v = 0; v < 4; ++v)
        customData.getOrCreateChildWithName (kLibraryDataTreeType + juce::String (v), nullptr)
            .setProperty (kLibraryPropertyIds[0], library.libraryFolder.getFullPathName(), nullptr);

    auto& engine = engineOf (processor);
    size_t position = 0;

    // One block is processed per turn, then the voices are checked. The first voice that is not
    // playing ends the turn, so success means that all four were playing after the same block.
    return sonaplex::test::pumpUntil ([&]
                                      {
        processLooped (processor, input, position);

        for (int v = 0; v < 4; ++v)
            if (engine.getVoice (v).getState() != sonaplex::audio::TessivDSP::playing)
                return false;

        return true; },
                                      60000);
}

double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;

    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];

    // The length is tested before the subtraction is used: with from past the end, the unsigned
    // difference would wrap to a huge number. No samples give 0.
    return x.size() > from ? std::sqrt (sum / (double) (x.size() - from)) : 0.0;
}
} // namespace

// At a pad corner a single voice has weight. Soloing it must therefore give sound, and muting just
// that voice must give silence even though the other three are unmuted.
TEST (SubProcessorAudioRoad, RealLibrariesSoundBoundedAndFollowThePad)
{
    ASSERT_TRUE (sonaplex::audio::test::getRealLibrary().libraryFolder.isDirectory());
    const auto input = firstSecondOfTheLibrary();
    ASSERT_FALSE (input.empty());

    Vesk_templateAudioProcessor processor;
    prepareWith (processor, 44100.0, 256, {{0, 1.0f}, {1, 1.0f}});
    ASSERT_TRUE (loadRealLibraryOnEveryVoice (processor, input));

    // Slots 12 to 15 mute voices 0 to 3. The position and mutes are set in mid-stream, so the
    // start of each result still holds the change from the previous setting.
    const auto render = [&] (float x, float y, int mutedVoice, bool muteOthers)
    {
        setReal (processor, 10, x);
        setReal (processor, 11, y);

        // With muteOthers true, the named voice gets 0 and the rest get 1; with false, the named
        // voice alone gets 1. A mutedVoice of -1 with false matches no voice, so none is muted.
        for (int v = 0; v < 4; ++v)
            setReal (processor, 12 + v, (v == mutedVoice) != muteOthers ? 1.0f : 0.0f);

        return run (processor, input, input, {256});
    };

    // Corners by voice: 0 at (0, 1), 1 at (1, 1), 2 at (0, 0) and 3 at (1, 0).
    const float cornerX[] = {0.0f, 1.0f, 0.0f, 1.0f};
    const float cornerY[] = {1.0f, 1.0f, 0.0f, 0.0f};

    for (int v = 0; v < 4; ++v)
    {
        const auto alone = render (cornerX[v], cornerY[v], v, true);
        const auto without = render (cornerX[v], cornerY[v], v, false);
        // The first renders let the smoothing and the pad settle; the last half counts.
        EXPECT_GT (rms (alone.left, input.size() / 2), 1.0e-3) << "voice " << v;
        EXPECT_LT (rms (without.left, input.size() / 2), 1.0e-6) << "voice " << v;

        // The peak limit covers the whole render, including the part where the settings are still
        // moving. The extra 0.0001 leaves room for rounding.
        for (const auto s : alone.left)
            ASSERT_LE (std::abs (s), 1.0001f) << "voice " << v;
    }

    const auto centre = render (0.5f, 0.5f, -1, false);
    EXPECT_GT (rms (centre.left, input.size() / 2), 1.0e-3);

    for (int v = 0; v < 4; ++v)
        EXPECT_NEAR (engineOf (processor).getPadWeight (v), engineOf (processor).getPadWeight (0), 1e-6f);

    for (const auto s : centre.left)
        ASSERT_LE (std::abs (s), 1.0001f);
}

namespace
{
// Four voices on the real library, loaded on silent blocks (no pick before the sound starts).
bool loadRealLibraryOnSilence (Vesk_templateAudioProcessor& processor, int blockSize)
{
    const auto& library = sonaplex::audio::test::getRealLibrary();
    auto customData = processor.getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr);

    for (int v = 0; v < 4; ++v)
        customData.getOrCreateChildWithName (kLibraryDataTreeType + juce::String (v), nullptr)
            .setProperty (kLibraryPropertyIds[0], library.libraryFolder.getFullPathName(), nullptr);

    auto& engine = engineOf (processor);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    return sonaplex::test::pumpUntil ([&]
                                      {
        // processBlock leaves its output in the block. Without clearing, that output would be the
        // next input and the voices would no longer load on silence.
        block.clear();
        processor.processBlock (block, midi);

        for (int v = 0; v < 4; ++v)
            if (engine.getVoice (v).getState() != sonaplex::audio::TessivDSP::playing)
                return false;

        return true; },
                                      60000);
}
} // namespace

// Plays the same sound after about two seconds of silence and compares the wet results between
// cases. Hops counted from the start of the stream would cut the sound differently for each
// offset, and the results would not match.
TEST (SubProcessorAudioRoad, AfterASilenceTheVoicesHopsStartAtTheFirstAudibleSample)
{
    const auto burst = firstSecondOfTheLibrary();
    ASSERT_FALSE (burst.empty());

    // The same sound after a silence, reaching the road at other places of its blocks and hops.
    struct Case
    {
        int offset, blockSize;
    };
    const Case cases[] = {{0, 256}, {37, 256}, {200, 64}, {129, 500}, {5, 1024}};
    const size_t heard = 22050;
    std::vector<std::vector<float>> wet;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "offset " << c.offset << ", blocks of " << c.blockSize);
        Vesk_templateAudioProcessor processor;
        prepareWith (processor, 44100.0, c.blockSize, {{0, 1.0f}, {1, 1.0f}});
        ASSERT_TRUE (loadRealLibraryOnSilence (processor, c.blockSize));

        // The offset moves the onset within the blocks: 88200 falls at sample 136 of a 256-sample
        // block, and 88237 at 173.
        const size_t onset = 2 * 44100 + (size_t) c.offset;
        // The extra latency samples at the end push the whole sound out of the delay, so each case
        // leaves exactly heard samples to compare.
        std::vector<float> input (onset + heard + latency, 0.0f);
        std::copy (burst.begin(), burst.begin() + (long) heard, input.begin() + (long) onset);
        const auto out = run (processor, input, input, {c.blockSize});

        // The wet path must give exact zeros through the silence and the delay after it. Any sound
        // here would mean that a voice answered before the onset.
        for (size_t t = 0; t < onset + latency; ++t)
            ASSERT_EQ (out.left[t], 0.0f) << t;

        // Every sample still leaves one hop late: the wet answer to the sound starts there.
        wet.emplace_back (out.left.begin() + (long) (onset + latency), out.left.end());
        EXPECT_GT (rms (wet.back(), 0), 1.0e-3);
    }

    // The first case is the reference. The small tolerance allows for rounding, as gains and
    // buffers are worked through in different block lengths.
    for (size_t i = 1; i < wet.size(); ++i)
        for (size_t t = 0; t < heard; ++t)
            ASSERT_NEAR (wet[i][t], wet[0][t], 1.0e-6f) << "case " << i << " sample " << t;
}

// Adding unrelated properties to the preset data must not make a voice reload or fall silent.
TEST (SubProcessorAudioRoad, ASettingSetForTheFirstTimeKeepsTheLibrariesPlaying)
{
    const auto input = firstSecondOfTheLibrary();
    ASSERT_FALSE (input.empty());

    Vesk_templateAudioProcessor processor;
    prepareWith (processor, 44100.0, 256, {{0, 1.0f}, {1, 1.0f}});
    ASSERT_TRUE (loadRealLibraryOnEveryVoice (processor, input));
    auto& engine = engineOf (processor);
    int loadsBefore[4];

    // A count is kept as well as the state, because a quick reload could begin and end between two
    // looks at the state.
    for (int v = 0; v < 4; ++v)
        loadsBefore[v] = engine.getVoice (v).getNumLoadsFinished();

    // A fresh instance has none of these yet: each one is a new property, which hands every
    // watcher of the audio copy a fresh tree.
    auto customData = processor.getStore().getCurrent().getChildWithName ("other").getChildWithName ("customPresetData");
    customData.getOrCreateChildWithName (kNonAutomatableParamTreeType, nullptr).setProperty (kNonAutomatablePropertyIds[4], 1, nullptr);
    customData.getOrCreateChildWithName (kVisualiserVisibilityTreeType, nullptr).setProperty (kVisualiserPropertyIds[0], true, nullptr);

    bool alwaysPlaying = true;
    size_t position = 0;
    // The condition returns false on purpose, so the wait lasts its full 1500 ms and its result is
    // not used. alwaysPlaying stays false once a voice has dropped out, even if that voice plays
    // again later.
    sonaplex::test::pumpUntil ([&]
                               {
        processLooped (processor, input, position);

        for (int v = 0; v < 4; ++v)
            alwaysPlaying = alwaysPlaying && engine.getVoice (v).getState() == sonaplex::audio::TessivDSP::playing;

        return false; },
                               1500);

    EXPECT_TRUE (alwaysPlaying);

    for (int v = 0; v < 4; ++v)
        EXPECT_EQ (engine.getVoice (v).getNumLoadsFinished(), loadsBefore[v]) << "voice " << v;
}

namespace
{
// Keeps a copy of each message in order of arrival. A test registers it for chosen ids, so an
// empty list means that none of those ids was sent.
struct Recorder : vesk::VeskMessageHandler
{
    void handleMessage (const vesk::Msg& m) override { messages.push_back (m); }
    void handleRequest (const vesk::Msg&, void*) override {}
    std::vector<vesk::Msg> messages;
};
} // namespace

// After message 8008 each voice owes one report, with the voice number as its value: 8023 when it
// loaded a library, 8024 when it kept the one it had.
TEST (SubProcessorMessages, ReadyReportWaitsForEveryLoadingVoice)
{
    const auto& real = sonaplex::audio::test::getRealLibrary();
    const auto second = sonaplex::audio::test::copyOfRealLibrary ("Second Kit");
    ASSERT_TRUE (real.libraryFolder.isDirectory() && second.isDirectory());

    // No audio runs: the voices read what the store names on their own.
    Vesk_templateAudioProcessor processor;
    auto& router = processor.getRouter();
    Recorder recorder;
    router.addHandler (8023, recorder);
    router.addHandler (8024, recorder);
    // A failed load would also be recorded, and would then break the expected ids below instead of
    // passing unnoticed.
    router.addHandler (router.getMessageId (kVoiceLibraryFailedKey), recorder);
    auto& engine = engineOf (processor);

    // A load begins and the editor names libraries for voices 0 and 2, as a tile click does.
    router.sendMessage ({8008, true});
    const auto customData = processor.getStore().getCurrent().getChildWithName ("other").getChildWithName ("customPresetData");
    // getChildWithName creates nothing, so this relies on a new processor already having a node
    // for each voice.
    customData.getChildWithName (kLibraryDataTreeType + "0").setProperty (kLibraryPropertyIds[0], real.libraryFolder.getFullPathName(), nullptr);
    customData.getChildWithName (kLibraryDataTreeType + "2").setProperty (kLibraryPropertyIds[0], second.getFullPathName(), nullptr);
    // Checked before any messages are pumped: the engine must count the two loads as pending as
    // soon as the paths are set.
    EXPECT_TRUE (engine.isWaitingForOutcomes());
    EXPECT_TRUE (engine.getVoice (0).isAwaitingOutcome() && engine.getVoice (2).isAwaitingOutcome());

    // Every voice reports once: the two that kept theirs, and each loading one after its load.
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return !engine.isWaitingForOutcomes(); },
                                            60000));
    ASSERT_EQ (recorder.messages.size(), 4u);
    std::map<int, int> idOfVoice;

    // The order of arrival depends on how long the loads take, so reports are sorted by voice.
    // Four messages that fill four keys prove that each voice reported once.
    for (const auto& m : recorder.messages)
        idOfVoice[(int) m.value] = m.id;

    EXPECT_EQ (idOfVoice, (std::map<int, int>{{0, 8023}, {1, 8024}, {2, 8023}, {3, 8024}}));
    EXPECT_FALSE (engine.getVoice (0).isAwaitingOutcome() || engine.getVoice (2).isAwaitingOutcome());

    // The next load that changes nothing reports every voice kept.
    recorder.messages.clear();
    router.sendMessage ({8008, true});
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return !engine.isWaitingForOutcomes(); },
                                            60000));
    ASSERT_EQ (recorder.messages.size(), 4u);

    // With nothing to load, the reports must come in voice order as well.
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_EQ (recorder.messages[(size_t) v].id, 8024);
        EXPECT_EQ ((int) recorder.messages[(size_t) v].value, v);
    }

    // The recorder is declared after the processor and so is destroyed first. It leaves the router
    // before that.
    router.removeHandler (recorder);
}

TEST (SubProcessorMessages, AVoicesFailureIsToldOnceByItsOwnReportWithoutTheMissingDatabaseWindow)
{
    Vesk_templateAudioProcessor processor;
    processor.prepareToPlay (44100.0, 256);
    auto& router = processor.getRouter();
    Recorder recorder;
    router.addHandler (8007, recorder);
    router.addHandler (router.getMessageId ("toggleOsc"), recorder);
    auto& engine = engineOf (processor);
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    juce::MidiBuffer midi;

    // A library folder that is gone, on all four voices: one failure, told once by its own
    // report; the window is not opened for it as well.
    processor.processBlock (block, midi);
    // Takes out what earlier tests recorded, so that the single record expected below can only
    // come from this one.
    sonaplex::audio::test::takeRecordTexts();
    sonaplex::audio::LoadFailureRecord::shared().forget();
    auto customData = processor.getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr);
    // getSiblingFile just builds a path beside the real library and creates nothing on disk.
    const auto gone = sonaplex::audio::test::getRealLibrary().libraryFolder.getSiblingFile ("Never Installed").getFullPathName();
    // Sums finished loads over the four voices. The wait below relies on a failed load counting as
    // finished too.
    const auto finishedBefore = [&]
    {
        int finished = 0;
        for (int v = 0; v < 4; ++v)
            finished += engine.getVoice (v).getNumLoadsFinished();
        return finished;
    };
    const auto before = finishedBefore();

    for (int v = 0; v < 4; ++v)
        customData.getOrCreateChildWithName (kLibraryDataTreeType + juce::String (v), nullptr).setProperty (kLibraryPropertyIds[0], gone, nullptr);

    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
        processor.processBlock (block, midi);
        return finishedBefore() >= before + 4; },
                                            sonaplex::test::waitLimitMs));
    // Allows more time after the last load, so a second record or a late window message would
    // arrive before the checks.
    sonaplex::test::pumpMessages (200);
    const auto records = sonaplex::audio::test::takeRecordTexts();
    ASSERT_EQ (records.size(), 1) << records.joinIntoString ("\n");
    EXPECT_TRUE (records[0].contains ("/521]")) << records[0];
    EXPECT_TRUE (recorder.messages.empty());
    router.removeHandler (recorder);
}

// Audio blocks only leave posts behind; deliverPosts turns them into router messages. Calling it
// directly spares the test from waiting for a timer.
TEST (SubProcessorMessages, SignalPostsAndSampleRateArriveAsMessagesFromTheTimer)
{
    Vesk_templateAudioProcessor processor;
    processor.prepareToPlay (48000.0, 100);
    auto& router = processor.getRouter();
    Recorder recorder;
    auto& engine = engineOf (processor);
    router.addHandler (engine.getInputKeyId(), recorder);
    router.addHandler (engine.getBufferKeyId(), recorder);
    router.addHandler (engine.getPrepareToPlayDataId(), recorder);

    const auto input = noise (100, 3);
    juce::AudioBuffer<float> block (2, 100);
    block.copyFrom (0, 0, input.data(), 100);
    block.copyFrom (1, 0, input.data(), 100);
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    router.sendMessage ({8021, {}});
    processor.processBlock (block, midi);
    engine.deliverPosts();

    int inputs = 0, buffers = 0, rates = 0;

    for (const auto& m : recorder.messages)
    {
        if (m.id == engine.getInputKeyId())
        {
            // A fatal check, because the size and the elements read next make sense only for an
            // array.
            ASSERT_TRUE (m.value.isArray());
            ASSERT_EQ (m.value.size(), 100);
            // Just the first input post is compared. The block is reused without refilling, so the
            // second call is fed the output of the first.
            if (inputs == 0)
            {
                // Matching the input shows that the post was taken before processing overwrote the
                // block in place.
                for (int i = 0; i < 100; ++i)
                    EXPECT_FLOAT_EQ ((float) (double) m.value[i], input[(size_t) i]);
            }
            ++inputs;
        }
        else if (m.id == engine.getBufferKeyId())
        {
            ASSERT_TRUE (m.value.isArray());
            EXPECT_EQ (m.value.size(), 100);
            ++buffers;
        }
        else if (m.id == engine.getPrepareToPlayDataId())
        {
            EXPECT_EQ ((double) m.value, 48000.0);
            ++rates;
        }
    }

    EXPECT_EQ (inputs, 2);
    EXPECT_EQ (buffers, 2);
    // The sample rate may be sent more than once, so one delivery is enough; each one must carry
    // the prepared rate.
    EXPECT_GE (rates, 1);
    router.removeHandler (recorder);
}
