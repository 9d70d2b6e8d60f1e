// The level detector's, compressor's and limiter's output for fixed settings and a fixed signal,
// against digests recorded before their speed work: any change to the last bit of a sample, a
// gain readout or an envelope shows here, with and without denormals flushed to zero.
#include <vantric/Compressor.h>
#include <vantric/LevelDetector.h>
#include <vantric/Limiter.h>

#include <gtest/gtest.h>

#include "SampleDigest.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace
{

constexpr double rate = 48000.0;

using Digest = sonaplex::test::SampleDigest;

// A portable generator, so the signal is the same with any standard library.
struct Lcg
{
    uint32_t state;

    float next() noexcept
    {
        // Unsigned arithmetic wraps at 2^32 by definition, which the sequence relies on.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly. Divided by 2^23 they lie from 0 to just under 2,
        // so the result lies from -1 to just under 1: a state of 0x80000000 gives 8388608 /
        // 8388608 - 1 = 0.
        return static_cast<float> (state >> 8) / 8388608.0f - 1.0f;
    }
};

/** Loud noise, a quiet tone, silences, noise near the smallest squares a float holds, a
    non-finite burst and long decays: every branch of the detectors' windows and the gain curve. */
std::vector<float> makeSignal (int channel)
{
    std::vector<float> signal;
    // Channel 0 starts from 12345 and channel 1 from 13322, so the channels carry different noise.
    Lcg noise{static_cast<uint32_t> (12345 + 977 * channel)};
    const auto addNoise = [&] (int n, float amplitude)
    {
        for (int i = 0; i < n; ++i)
            signal.push_back (amplitude * noise.next());
    };
    const auto addSilence = [&] (int n)
    { signal.insert (signal.end(), static_cast<size_t> (n), 0.0f); };

    // All sections draw from one generator in turn, so changing a length or the order here changes
    // the noise after it, and the recorded digests no longer apply.
    addNoise (4096, 1.0f);
    for (int i = 0; i < 4096; ++i)
        signal.push_back (0.05f * std::sin (0.0576f * static_cast<float> (i)));
    addSilence (3000);
    // Squares of at most 1e-38 lie below the smallest normal float, about 1.18e-38, so they
    // survive as denormals or are flushed to zero, depending on the mode. The next two levels
    // square to at most 9e-36 and 3.6e-35, just above that limit.
    addNoise (3000, 1.0e-19f);
    addSilence (2500);
    addNoise (2500, 3.0e-18f);
    addNoise (2500, 6.0e-18f);
    addSilence (2500);
    addNoise (2000, 1.0e-3f);
    addNoise (2000, 0.7f);
    addNoise (3000, 4.0f);
    // Both places are counted from the end of the loud noise, so these lines must stay ahead of
    // the next section. The NaN falls in the middle of the noise and the infinity 800 samples
    // later, with 699 ordinary samples after it.
    signal[signal.size() - 1500] = std::numeric_limits<float>::quiet_NaN();
    signal[signal.size() - 700] = std::numeric_limits<float>::infinity();
    // 9000 samples are 187.5 ms, which gives the envelopes room to decay after the burst.
    addSilence (9000);
    // Here the samples themselves lie on both sides of the smallest normal float, and their
    // squares vanish to zero in either mode.
    addNoise (1000, 2.0e-38f);
    addSilence (1000);
    return signal;
}

// Block sizes a host may use, including one longer than the effects' slices.
const int blockSizes[] = {256, 64, 1, 300, 4200, 17, 256};

/** Runs process over the signal in blocks of changing size; each call gets the block's index. */
void runBlocks (int channels, const std::function<void (juce::AudioBuffer<float>&, int)>& process, Digest& digest)
{
    std::vector<std::vector<float>> signals;
    for (int c = 0; c < channels; ++c)
        signals.push_back (makeSignal (c));
    const auto total = static_cast<int> (signals[0].size());
    // Must hold the longest entry of blockSizes, 4200.
    juce::AudioBuffer<float> buffer (channels, 4200);

    for (int start = 0, index = 0; start < total; ++index)
    {
        // The list repeats until the signal ends, and the last block is cut to what is left. With
        // 42192 samples, eight rounds of 5094 leave 1440; 256, 64, 1 and 300 follow, and the next
        // block gets 819 instead of 4200.
        const auto n = std::min (blockSizes[index % std::size (blockSizes)], total - start);
        // The view refers to buffer's memory and copies nothing, so process works in place on a
        // block of exactly n samples.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, n);
        // Filled from the signal each time, so the output of one block is never the input of the
        // next.
        for (int c = 0; c < channels; ++c)
            view.copyFrom (c, 0, signals[(size_t) c].data() + start, n);
        process (view, index);
        // What process adds to the digest itself comes before the block's samples, which follow
        // channel by channel. The recorded digests hold for this order.
        for (int c = 0; c < channels; ++c)
            digest.add (view.getReadPointer (c), n);
        start += n;
    }
}

struct CompressorCase
{
    const char* name;
    float thresholdDb, ratio, attackMs, releaseMs, kneeDb, postDb, mixPercent;
    bool autoGain, limiterOn;
    int detectorMode;
    bool averaging;
    int window;
};

const CompressorCase compressorCases[] = {
    {"defaults", 0.0f, 2.0f, 0.1f, 1.0f, 0.0f, 0.0f, 100.0f, false, false, 1, false, 128},
    {"as the plug-in sets it", 0.0f, 2.0f, 0.5f, 1.0f, 6.5f, 0.0f, 100.0f, false, false, 1, false, 128},
    {"deep with a knee", -24.0f, 4.0f, 5.0f, 80.0f, 6.0f, 3.0f, 100.0f, false, false, 1, false, 128},
    {"auto gain, limiter, mix", -18.0f, 6.0f, 2.0f, 120.0f, 3.0f, -2.0f, 60.0f, true, true, 1, false, 128},
    {"peak averaged", -12.0f, 8.0f, 0.1f, 30.0f, 0.0f, 0.0f, 100.0f, false, false, 0, true, 64},
    {"rms averaged, full history", -30.0f, 3.0f, 1.0f, 10.0f, 12.0f, 6.0f, 35.0f, true, true, 1, true, 1024},
};

uint64_t compressorDigest (const CompressorCase& c)
{
    vantric::Compressor compressor;
    // Switches and detector settings are made once, before prepare; the numbered parameters are
    // set again on each block below.
    compressor.setParameter (juce::String ("auto_gain"), juce::var (c.autoGain));
    compressor.setParameter (juce::String ("limiter"), juce::var (c.limiterOn));
    compressor.setDetectorMode (c.detectorMode);
    compressor.setDetectorAveraging (c.averaging);
    compressor.setDetectorWindow (c.window);
    compressor.prepare (rate, 256);
    Digest digest;

    runBlocks (
        1,
        [&] (juce::AudioBuffer<float>& buffer, int index)
        {
                   // Set on every block as the plug-in does; every fifth block moves them.
                   const auto moved = index % 10 >= 5 ? 1.5f : 1.0f;
                   // Blocks 0 to 4 use the values as listed and 5 to 9 use them times 1.5, so a
                   // threshold of -24 becomes -36. Ten steps against seven block sizes bring the
                   // moves to blocks of different lengths. Knee and mix stay fixed; a mix of 100
                   // percent would otherwise become 150.
                   const float values[] = {c.thresholdDb * moved, c.ratio * moved, c.attackMs * moved, c.releaseMs * moved, c.kneeDb, c.postDb * moved, c.mixPercent};
                   for (int k = 0; k < 4; ++k)
                       compressor.setParameter (k, values[k]);
                   // The knee has its own setter here, which is why the loop stops at 3 and index
                   // 4 is not used.
                   compressor.setKnee (values[4]);
                   compressor.setParameter (5, values[5]);
                   compressor.setParameter (6, values[6]);
                   compressor.process (buffer);
                   // These three values show a change in the gain computation even when the
                   // samples happen to agree. The readout is narrowed to float, so a difference
                   // below float precision does not count.
                   digest.add (static_cast<float> (static_cast<double> (compressor.getReadout())));
                   digest.add (compressor.getMakeUpGain());
                   digest.add (compressor.getLimiter().getLastGain()); },
        digest);
    return digest.hash;
}

uint64_t limiterDigest (int channels, float thresholdDb, float attackMs, float releaseMs, float outputDb)
{
    vantric::Limiter limiter;
    limiter.prepare (rate, 256);
    Digest digest;

    runBlocks (
        channels,
        [&] (juce::AudioBuffer<float>& buffer, int index)
        {
                   // Halves attack, release and threshold for five blocks in ten, so -20 dB moves
                   // to -10; the output gain stays as given.
                   const auto moved = index % 10 >= 5 ? 0.5f : 1.0f;
                   limiter.setParameter (0, attackMs * moved);
                   limiter.setParameter (1, releaseMs * moved);
                   limiter.setParameter (2, thresholdDb * moved);
                   limiter.setParameter (3, outputDb);
                   limiter.process (buffer);
                   digest.add (limiter.getLastGain()); },
        digest);
    return digest.hash;
}

uint64_t detectorDigest (int mode, bool averaging, float attackSeconds, float releaseSeconds)
{
    vantric::LevelDetector detector;
    detector.setMode (mode);
    detector.setAveraging (averaging);
    detector.setHistoryWindow (100);
    detector.setAttack (attackSeconds);
    detector.setRelease (releaseSeconds);
    detector.prepare (static_cast<float> (rate));
    Digest digest;
    // As long as the longest block. It is reused, and only the first n values written for a block
    // enter the digest.
    std::vector<float> envelope (4200);

    runBlocks (
        1,
        [&] (juce::AudioBuffer<float>& buffer, int)
        {
                   const auto n = buffer.getNumSamples();
                   // The detector's input must be finite-checked by it, not by the caller.
                   detector.process (buffer.getReadPointer (0), envelope.data(), n);
                   digest.add (envelope.data(), n);
                   // The envelope after the block's last sample. The detector gets only a read
                   // pointer, so what runBlocks adds afterwards is the unchanged input.
                   digest.add (detector.getEnvelope()); },
        digest);
    return digest.hash;
}

/** Runs body twice, with denormals kept and flushed, and returns both results. */
std::pair<uint64_t, uint64_t> bothDenormalModes (const std::function<uint64_t()>& body)
{
    // Must come before the next line: flushing starts when that object is made and lasts until the
    // function returns, which covers the second run. Made earlier, it would flush both runs. The
    // setting belongs to the thread, so body has to do its work on this one.
    const auto kept = body();
    juce::ScopedNoDenormals flushed;
    return {kept, body()};
}

TEST (EffectDigestTest, CompressorOutputIsUnchanged)
{
    // Matched to compressorCases by position, first the digest with denormals kept and then the
    // one with them flushed. A new or moved case needs its pair at the same place.
    const std::pair<uint64_t, uint64_t> expected[] = {
        {0x8a0dcba2a20a6583ull, 0xca937a1592ece4c9ull},
        {0xea3f7f390afb0483ull, 0x2ac52dabfbdd83c9ull},
        {0x4288903b3be559d6ull, 0x1d4f65e02782fbf5ull},
        {0x44b700047793e562ull, 0xc5f98f9c1b542e10ull},
        {0x63ccb8f49abfdc60ull, 0xe0119938cfacf1eeull},
        {0xb07f086f9f6f8e9ull, 0x110925868b32cf29ull},
    };
    for (size_t i = 0; i < std::size (compressorCases); ++i)
    {
        const auto& c = compressorCases[i];
        // compressorDigest builds the signal and the compressor anew, so the second run starts
        // from the same state as the first and differs only in how denormals are treated.
        const auto got = bothDenormalModes ([&c]
                                            { return compressorDigest (c); });
        // EXPECT lets the loop go on, so one run shows which settings and which mode changed.
        EXPECT_EQ (got.first, expected[i].first) << c.name << ", denormals kept";
        EXPECT_EQ (got.second, expected[i].second) << c.name << ", denormals flushed";
    }
}

TEST (EffectDigestTest, LimiterOutputIsUnchanged)
{
    struct LimiterCase
    {
        int channels;
        float thresholdDb, attackMs, releaseMs, outputDb;
        // Kept beside the settings here, so a case and its digests move together.
        std::pair<uint64_t, uint64_t> expected;
    };
    const LimiterCase cases[] = {
        {2, -0.3f, 0.01f, 0.1f, 0.0f, {0x8b8e8c05a8d9d7daull, 0xc431896d3e04f345ull}},
        {2, -6.0f, 1.0f, 50.0f, -1.0f, {0xe4a1a36b4a263878ull, 0x8e9670e4564a617eull}},
        {4, -20.0f, 0.0f, 300.0f, 4.0f, {0x98df070efe9b48fcull, 0xee6c610059c55d5full}},
    };
    for (const auto& c : cases)
    {
        // The cases cover two and four channels, and the last one has an attack of zero.
        const auto got = bothDenormalModes ([&c]
                                            { return limiterDigest (c.channels, c.thresholdDb, c.attackMs, c.releaseMs, c.outputDb); });
        EXPECT_EQ (got.first, c.expected.first) << c.thresholdDb << " dB, denormals kept";
        EXPECT_EQ (got.second, c.expected.second) << c.thresholdDb << " dB, denormals flushed";
    }
}

TEST (EffectDigestTest, LevelDetectorEnvelopeIsUnchanged)
{
    struct DetectorCase
    {
        // Mode 2 is tried only here; the compressor cases above use modes 0 and 1.
        int mode;
        bool averaging;
        // One case has a zero attack and another a zero release, so a time constant of no length
        // is covered on either side.
        float attackSeconds, releaseSeconds;
        std::pair<uint64_t, uint64_t> expected;
    };
    const DetectorCase cases[] = {
        {0, false, 0.001f, 0.001f, {0x88cc44ef347bbd20ull, 0x11a7903558912fb2ull}},
        {1, false, 0.0005f, 0.05f, {0xda759a8c535e6155ull, 0xecad7ff9dbc90dbbull}},
        {1, true, 0.0f, 0.2f, {0xbe3ede8c24ccbdd9ull, 0x23208e995a022393ull}},
        {0, true, 0.01f, 0.0f, {0xbb38e619bfbe1423ull, 0x12142c37b1b956a1ull}},
        {2, true, 0.001f, 0.01f, {0xbd5dfbaff133846aull, 0xbda136731cdbe82cull}},
    };
    for (const auto& c : cases)
    {
        const auto got = bothDenormalModes ([&c]
                                            { return detectorDigest (c.mode, c.averaging, c.attackSeconds, c.releaseSeconds); });
        EXPECT_EQ (got.first, c.expected.first) << "mode " << c.mode << ", denormals kept";
        EXPECT_EQ (got.second, c.expected.second) << "mode " << c.mode << ", denormals flushed";
    }
}

} // namespace
