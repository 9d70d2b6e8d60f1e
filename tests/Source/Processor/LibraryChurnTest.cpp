#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/PluginProcessor.h>
#include <Source/SonaplexProSubProcessor.h>

#include "ProcessorTestSupport.h"

#include <AudioTestLibraries.h>
#include <LoaderStepLog.h>
#include <MessagePump.h>
#include <WaitLimit.h>

#include <CommonSource/Audio/Library/LoadFailureRecord.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
using sonaplex::audio::TessivDSP;
using namespace sonaplex::audio::test;
constexpr int numVoices = SonaplexProSubProcessor::numVoices;

// The time between swaps: 10 to 60 ms, about as long as a load of the library takes, so a
// load meets one swap, several or none; a fixed time when asked (SONAPLEX_CHURN_INTERVAL_MS).
int swapIntervalMs (juce::Random& random)
{
    const auto* asked = std::getenv ("SONAPLEX_CHURN_INTERVAL_MS");
    return asked != nullptr && std::atoi (asked) > 0 ? std::atoi (asked) : 10 + random.nextInt (51);
}

std::vector<float> noiseOf (size_t length, int seed)
{
    juce::Random random (seed);
    std::vector<float> samples (length);
    for (auto& sample : samples)
        sample = (random.nextFloat() - 0.5f) * 0.5f;
    return samples;
}

// Whether voice v alone (the others muted) is heard.
bool voiceSounds (Vesk_templateAudioProcessor& processor, int v, const std::vector<float>& input)
{
    for (int other = 0; other < numVoices; ++other)
        sonaplex::test::setReal (processor, 12 + other, other == v ? 0.0f : 1.0f);
    const auto heard = sonaplex::test::rmsOf (sonaplex::test::renderWet (processor, input), input.size() / 2) > 1.0e-3;
    for (int other = 0; other < numVoices; ++other)
        sonaplex::test::setReal (processor, 12 + other, 0.0f);
    return heard;
}

// A voice whose load has ended: playing, or stopped with nothing more to read.
bool hasSettled (const TessivDSP& voice)
{
    const auto state = voice.getState();
    return voice.getNumLoadsFinished() > 0 && !voice.isLoaderBusy() && !voice.isAwaitingOutcome() && (state == TessivDSP::playing || state == TessivDSP::stopped);
}

juce::String describe (Vesk_templateAudioProcessor& processor, const LibraryFolderSwapper& swapper, const juce::StringArray& records)
{
    juce::String text ("swaps " + juce::String (swapper.getSwaps()));
    for (int v = 0; v < numVoices; ++v)
    {
        juce::StringArray states;
        for (const auto state : sonaplex::test::engineOf (processor).getVoice (v).getStateHistory())
            states.add (juce::String (state));
        const auto& voice = sonaplex::test::engineOf (processor).getVoice (v);
        text << "; voice " << v + 1 << " states " << states.joinIntoString (" ");
        // What it holds: a voice playing silence holds frames naming sounds it has no audio for,
        // or has every sound muted.
        const auto& search = voice.getSearch();
        const auto* audio = voice.getPlayedAudio();
        int heard = 0;
        for (const auto& point : search.getPoints())
            heard += audio != nullptr && audio->sounds.indexOf (point.name) >= 0 ? 1 : 0;
        text << " (frames " << static_cast<int> (search.getPoints().size()) << ", with audio " << heard << ", sounds " << static_cast<int> (search.getSoundIds().size())
             << ", decoded " << (audio != nullptr ? audio->sounds.size() : -1) << (voice.isAllMuted() ? ", all muted" : "") << ")";
    }
    return text + "; reports " + records.joinIntoString (" | ");
}

// Names the swapped library on every voice of a new processor runs times while its folder is
// swapped; after each the swaps stop and the session naming it is opened again.
void loadWhileSwapped (int runs)
{
    const auto& library = getSwappedLibrary();
    ASSERT_TRUE (library.ok);
    const auto path = library.live.getFullPathName();
    // Swapped until the loads end: on a slow machine no read may find it still in between.
    const GiveUpOnAChangingLibraryAtTheSettleLimit givenUpOnAtTheSettleLimit;

    // Each repetition of the test (--gtest_repeat) takes seeds of its own.
    static int repetition = 0;
    const auto firstSeed = 2000 + runs * repetition++;

    for (int run = 0; run < runs; ++run)
    {
        const auto seed = firstSeed + run;
        SCOPED_TRACE ("run " + juce::String (run) + " (seed " + juce::String (seed) + ")");
        juce::Random random (seed);
        const auto input = noiseOf (44100, seed);
        const auto hop = std::vector<float> (input.begin(), input.begin() + 256);
        Vesk_templateAudioProcessor processor;
        sonaplex::test::prepareWith (processor, 44100.0, 256, {{0, 1.0f}, {1, 1.0f}});
        sonaplex::audio::LoadFailureRecord::shared().forget();
        takeRecordTexts();
        auto& engine = sonaplex::test::engineOf (processor);
        juce::StringArray records;
        const auto renderHop = [&]
        {
            sonaplex::test::renderWet (processor, hop);
            records.addArray (takeRecordTexts());
        };

        // The editor names it on every voice, as a tile click does, while its folder is swapped.
        const auto interval = swapIntervalMs (random);
        LibraryFolderSwapper swapper (library, interval, random.nextInt (interval));
        auto customData = processor.getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr);
        for (int v = 0; v < numVoices; ++v)
            customData.getOrCreateChildWithName (kLibraryDataTreeType + juce::String (v), nullptr).setProperty (kLibraryPropertyIds[0], path, nullptr);
        const auto everyVoiceSettled = [&]
        {
            bool allPlaying = true;
            for (int v = 0; v < numVoices; ++v)
            {
                if (!hasSettled (engine.getVoice (v)))
                    return false;
                allPlaying = allPlaying && engine.getVoice (v).getState() == TessivDSP::playing;
            }
            return allPlaying || !records.isEmpty();
        };
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                {
                                                    renderHop();
                                                    return everyVoiceSettled(); },
                                                sonaplex::test::waitLimitMs))
            << "neither sounding nor told: " << describe (processor, swapper, records);

        // Each voice that plays is heard; the others were told of.
        int silentVoices = 0;
        for (int v = 0; v < numVoices; ++v)
        {
            if (engine.getVoice (v).getState() == TessivDSP::playing)
            {
                EXPECT_TRUE (voiceSounds (processor, v, input)) << "voice " << v + 1 << " plays without a sound: " << describe (processor, swapper, records);
            }
            else
            {
                ++silentVoices;
            }
        }
        records.addArray (takeRecordTexts());
        if (silentVoices > 0)
        {
            EXPECT_FALSE (records.isEmpty()) << describe (processor, swapper, records);
        }

        // The swaps stop; the session named again, every voice plays the build in place.
        swapper.stop();
        ASSERT_FALSE (swapper.hasFailed());
        // A read the audio thread began while the folder was swapped may end, and tell what it
        // met, after the swaps stopped: that is the swapped session's report, not the one named
        // again's, which is read once the loaders have ended those reads and told them.
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                {
                                                    for (int v = 0; v < numVoices; ++v)
                                                        if (engine.getVoice (v).isLoaderBusy() || engine.getVoice (v).isAwaitingOutcome())
                                                            return false;
                                                    return true; },
                                                sonaplex::test::waitLimitMs))
            << "the loaders did not end their reads: " << describe (processor, swapper, records);
        for (int v = 0; v < numVoices; ++v)
            engine.getVoice (v).deliverReports();
        records.addArray (takeRecordTexts());
        const auto idsOnDisk = soundIdsOf (library.live);
        ASSERT_FALSE (idsOnDisk.empty());
        records.clear();
        sonaplex::test::restoreStateNamingLibrary (processor, path);
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                {
                                                    renderHop();
                                                    for (int v = 0; v < numVoices; ++v)
                                                    {
                                                        const auto& voice = engine.getVoice (v);
                                                        if (!hasSettled (voice) || voice.getState() != TessivDSP::playing || voice.isPlayedLibraryCheckPending()
                                                            || voice.getSearch().getSoundIds() != idsOnDisk)
                                                            return false;
                                                    }
                                                    return true; },
                                                sonaplex::test::waitLimitMs))
            << "named again, not every voice plays what is on disk: " << describe (processor, swapper, records);
        for (int v = 0; v < numVoices; ++v)
            EXPECT_TRUE (voiceSounds (processor, v, input)) << "named again, voice " << v + 1 << " plays without a sound: " << describe (processor, swapper, records);
        records.addArray (takeRecordTexts());
        EXPECT_TRUE (records.isEmpty()) << records.joinIntoString ("\n");
        if (::testing::Test::HasFailure())
            return;
    }
}
} // namespace

TEST (PluginProcessorLibraryChurn, ALibrarySwappedWithAnotherBuildWhileEveryVoiceLoadsItEndsSoundingOrToldAndPlaysWhenNamedAgain)
{
    loadWhileSwapped (10);
}

// The same at length (run with --gtest_also_run_disabled_tests).
TEST (PluginProcessorLibraryChurn, DISABLED_AHundredSessionsNamingALibrarySwappedWithAnotherBuildEndSoundingOrToldAndPlayWhenNamedAgain)
{
    loadWhileSwapped (100);
}
