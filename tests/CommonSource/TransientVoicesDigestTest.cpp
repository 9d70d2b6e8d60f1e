// The transient engine alone (mix fully to transients), with many of its voices sounding at once,
// against digests recorded before its voices were rendered side by side: every sample the same.
#include "AudioTestLibraries.h"
#include "SampleDigest.h"
#include "VoiceTestRig.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace sonaplex::audio;
using namespace sonaplex::audio::test;

namespace
{
uint64_t digestOf (const std::vector<float>& samples)
{
    sonaplex::test::SampleDigest digest;
    digest.add (samples);
    return digest.hash;
}
} // namespace

TEST (TransientVoicesDigest, ManyVoicesAtOnceSoundAsTheyDidOneByOne)
{
    const auto& library = getRealLibrary();
    ASSERT_TRUE (library.libraryFolder.isDirectory());
    const auto amen = loadMono44100 (sonaplex::test::sonicPiSample ("loop_amen"));
    ASSERT_GT (amen.size(), (size_t) 44100);
    std::vector<float> input;
    for (int repeat = 0; repeat < 2; ++repeat)
        input.insert (input.end(), amen.begin(), amen.end());

    struct Case
    {
        float speed, attack, decay;
        uint64_t digest;
    };
    // Slowed down (interpolated, and long enough to overlap), with short and long envelopes; the
    // slow attack keeps several voices audible at once, so the order of their sum shows.
    const Case cases[] = {{0.04f, 1.0f, 1.0f, 0xef710828387ca070ull}, {0.04f, 0.0f, 1.0f, 0x81ff6033ae198ff2ull}, {0.1f, 0.0f, 1.0f, 0x1d2fb887412a7e55ull}, {0.15f, 0.3f, 0.6f, 0x1aaa69c0ed4ce556ull}, {0.25f, 0.05f, 1.0f, 0x742e162cf53f2a71ull}};
    for (const auto& c : cases)
    {
        VoiceTestRig rig;
        TessivDSP::Parameters parameters;
        parameters.playbackSpeed = c.speed;
        parameters.sensitivity = 1.0f;
        parameters.thresholdDb = -40.0f;
        parameters.attack = c.attack;
        parameters.decay = c.decay;
        parameters.transMainEngMix = 1.0f;
        rig.voice->updateParameters (parameters);
        ASSERT_TRUE (rig.loadAndPlay (library.libraryFolder.getFullPathName()));
        // Prepared again so that the render starts from the same state however long the load took.
        rig.voice->prepare (rig.rate, 256);

        std::vector<float> output (input.size() / 256 * 256, 0.0f);
        juce::AudioBuffer<float> hop (2, 256);
        int mostVoices = 0;
        for (size_t start = 0; start + 256 <= input.size(); start += 256)
        {
            for (int channel = 0; channel < 2; ++channel)
                hop.copyFrom (channel, 0, input.data() + start, 256);
            rig.processHop (hop, true);
            mostVoices = std::max (mostVoices, rig.voice->getNumTransientVoices());
            std::copy (hop.getReadPointer (0), hop.getReadPointer (0) + 256, output.begin() + static_cast<long> (start));
        }
        // Two or more at once, so that voices are worked in pairs and (three) one alone as well.
        EXPECT_GE (mostVoices, 2) << "speed " << c.speed;
        EXPECT_GT (rmsOf (output, 0, output.size()), 1.0e-4) << "speed " << c.speed;
        EXPECT_EQ (digestOf (output), c.digest) << "speed " << c.speed << ": 0x" << std::hex << digestOf (output);
    }
}
