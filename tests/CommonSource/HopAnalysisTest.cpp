// The grain engine's frame measures, taken once per push and lent between voices, against the
// library builder's frame analyser itself: bit for bit, through pushes, clears and silence.
#include "AudioTestLibraries.h"
#include "VoiceTestRig.h"

#include <CommonSource/Audio/HopAnalysis.h>
#include <CommonSource/Audio/TessivOnsetDetector.h>
#include <corpusmaker/analysis/FrameAnalyser.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace sonaplex::audio;

namespace
{
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}
} // namespace

TEST (HopAnalysis, MeasuresEqualTheFrameAnalysersThroughPushesClearsAndSharing)
{
    ASSERT_TRUE (sonaplex::audio::test::getRealLibrary().libraryFolder.isDirectory());
    const auto amen = sonaplex::audio::test::loadMono44100 (sonaplex::test::sonicPiSample ("loop_amen"));
    ASSERT_GT (amen.size(), (size_t) 256 * 200);

    // Each step: push the next hop (of the amen loop, or silence), clear, or only ask.
    enum Step
    {
        push,
        pushSilence,
        clear,
        ask
    };
    const std::vector<Step> steps{push, ask, push, push, clear, ask, push, clear, clear, pushSilence, ask, push, pushSilence, pushSilence, ask, push, clear, push, ask};

    for (const int rate : {44100, 48000})
    {
        corpusmaker::FrameAnalyser reference (256, 512, rate);
        reference.setSampleRate (rate);
        reference.setFrameSizes (256, 512);
        SharedHopAnalysis share;
        share.prepare (512);
        HopFeatureMeter lender, borrower;
        lender.configure (rate, 256, 512);
        borrower.configure (rate, 256, 512);
        const std::vector<float> silence (256, 0.0f);

        size_t position = 0;
        for (int round = 0; round < 40; ++round)
            for (size_t s = 0; s < steps.size(); ++s)
            {
                const auto step = steps[s];
                if (step == push || step == pushSilence)
                {
                    const auto* samples = step == push ? amen.data() + position : silence.data();
                    position = (position + 256) % (amen.size() - 256);
                    reference.pushSamples (samples);
                    lender.push (samples, &share);
                    borrower.push (samples, &share);
                }
                else if (step == clear)
                {
                    reference.clear();
                    lender.clear();
                    borrower.clear();
                }
                // Asked as the chooser asks: the RMS only of a frame whose peak is silent.
                const auto peak = reference.peak();
                for (auto* meter : {&lender, &borrower})
                {
                    EXPECT_TRUE (sameBits (meter->getPeak(), peak)) << rate << " round " << round << " step " << s;
                    EXPECT_TRUE (sameBits (meter->getCentroid(), reference.spectralCentroid())) << rate << " round " << round << " step " << s;
                    EXPECT_TRUE (sameBits (meter->getFlatness(), reference.spectralFlatness())) << rate << " round " << round << " step " << s;
                }
                if (step == ask || peak <= 1.5848931e-5f)
                {
                    const auto rms = reference.rms();
                    EXPECT_TRUE (sameBits (lender.getMeasures().rms, rms)) << rate << " round " << round << " step " << s;
                    EXPECT_TRUE (sameBits (borrower.getMeasures().rms, rms)) << rate << " round " << round << " step " << s;
                }
            }
        // The borrower measured nothing itself.
        EXPECT_GT (share.getNumShared(), 0);
        EXPECT_EQ (share.getNumShared(), share.getNumComputed());
    }
}

TEST (HopAnalysis, OnsetDetectorsSharingTheirFluxFindTheOnsetsEachFindsAlone)
{
    ASSERT_TRUE (sonaplex::audio::test::getRealLibrary().libraryFolder.isDirectory());
    const auto amen = sonaplex::audio::test::loadMono44100 (sonaplex::test::sonicPiSample ("loop_amen"));
    ASSERT_GT (amen.size(), (size_t) 256 * 200);

    // Four detectors on one share with their own settings, one of them starting late (its peak
    // memory differs, so it must not borrow), against four alone.
    SharedHopAnalysis share;
    share.prepare (512);
    std::array<TessivOnsetDetector, 4> sharing, alone;
    const float sensitivities[4] = {0.9f, 0.5f, 1.0f, 0.9f};
    for (size_t d = 0; d < 4; ++d)
    {
        sharing[d].prepare (44100.0, 256);
        alone[d].prepare (44100.0, 256);
        sharing[d].setSharedHopAnalysis (&share);
        for (auto* detector : {&sharing[d], &alone[d]})
        {
            detector->setSensitivity (sensitivities[d]);
            detector->setThreshold (-12.0f);
        }
    }
    int onsets = 0;
    for (size_t hop = 0; hop + 1 < amen.size() / 256; ++hop)
        for (size_t d = 0; d < 4; ++d)
        {
            if (d == 3 && hop < 37)
                continue;
            sharing[d].processHop (amen.data() + hop * 256, 256);
            alone[d].processHop (amen.data() + hop * 256, 256);
            ASSERT_EQ (sharing[d].isOnset(), alone[d].isOnset()) << "detector " << d << " hop " << hop;
            ASSERT_TRUE (sameBits (sharing[d].getLastFlux(), alone[d].getLastFlux())) << "detector " << d << " hop " << hop;
            onsets += alone[d].isOnset() ? 1 : 0;
        }
    EXPECT_GT (onsets, 8);
    EXPECT_GT (share.getNumShared(), share.getNumComputed());
}

TEST (HopAnalysis, ARampIsLentOnlyToASmootherInTheSameStateAndEqualsItsOwn)
{
    SharedHopAnalysis share;
    share.prepare (512);
    LinearRamp lender, borrower, other;
    for (auto* smoother : {&lender, &borrower, &other})
    {
        smoother->reset (48000.0, 0.02);
        smoother->setCurrentAndTargetValue (0.0f);
    }
    std::vector<float> lent (256), own (256);
    juce::Random random (3);
    for (int hop = 0; hop < 40; ++hop)
    {
        // The same targets for two smoothers; a third set apart now and then.
        const auto target = random.nextFloat();
        lender.setTargetValue (target);
        borrower.setTargetValue (target);
        other.setTargetValue (hop % 7 == 0 ? target * 0.5f : target);

        const auto before = lender;
        for (auto& value : own)
            value = lender.getNextValue();
        share.storeRamp (before, 256, own.data(), lender);

        auto reference = borrower;
        ASSERT_TRUE (share.findRamp (borrower, 256, lent.data(), borrower)) << "hop " << hop;
        for (size_t i = 0; i < own.size(); ++i)
            ASSERT_TRUE (sameBits (lent[i], reference.getNextValue())) << "hop " << hop << " sample " << i;
        EXPECT_TRUE (sameBits (borrower.getCurrentValue(), reference.getCurrentValue()));
        EXPECT_EQ (borrower.isSmoothing(), reference.isSmoothing());

        // A smoother in another state, or asked for another length, works its own ramp.
        LinearRamp unchanged = other;
        if (std::memcmp (&other, &before, sizeof (other)) != 0)
        {
            EXPECT_FALSE (share.findRamp (other, 256, lent.data(), unchanged)) << "hop " << hop;
        }
        EXPECT_FALSE (share.findRamp (reference, 255, lent.data(), unchanged));
        for (int i = 0; i < 256; ++i)
            other.getNextValue();
    }
}
