// Counts heap allocations and frees made on the voices' audio thread, with the malloc family
// where no sanitizer owns it.
#include "AudioTestLibraries.h"
#include "MessagePump.h"
#include "VoiceTestRig.h"

#include <CommonSource/Audio/HopAnalysis.h>
#include <CommonSource/Audio/Library/SharedLibraryAudio.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <gtest/gtest.h>

#include <AllocationCounter.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

using namespace sonaplex::audio;
using namespace sonaplex::audio::test;

TEST (VoiceAllocationTest, AudioThreadNeitherAllocatesNorFreesWhilePlayingOrWhileTheLibraryChanges100Times)
{
    const auto& real = getRealLibrary();
    ASSERT_TRUE (real.database.existsAsFile());
    // A second, small library of one sound.
    const auto media = getLibrariesFolder().getSiblingFile ("media Second");
    media.createDirectory();
    convertWithSox (sonicPiSample ("ambi_glass_rub"), media.getChildFile ("glass.wav"));
    ASSERT_TRUE (buildLibrary (media, "Second", getLibrariesFolder()).existsAsFile());
    const juce::var libraries[2] = {real.libraryFolder.getFullPathName(), getLibrariesFolder().getChildFile ("Second").getFullPathName()};

    // Play states and regions change too: their texts travel to the loader whole, and the ones
    // the audio thread lets go of leave through the message thread.
    const juce::var playStates[2] = {"1,1,1,1", "1,0,1,1"};
    const juce::var regions[2] = {"0-1,0-1,0-1,0-1", "0.25-0.5,0-1,0.1-0.9,0-1"};

    VoiceTestRig rig;
    const juce::Identifier pathKey (kLibraryPropertyIds[0]), playKey (kLibraryPropertyIds[2]), regionsKey (kLibraryPropertyIds[3]);
    rig.libraryNode.setProperty (playKey, playStates[0], nullptr);
    rig.libraryNode.setProperty (regionsKey, regions[0], nullptr);
    ASSERT_TRUE (rig.loadAndPlay (libraries[1].toString()));
    // A second voice plays the real library throughout: each time the first chooses it, the two
    // share one decoded copy, and the first lets go of its share at the next change.
    VoiceTestRig companion;
    ASSERT_TRUE (companion.loadAndPlay (libraries[0].toString()));

    std::atomic<bool> finished{false};
    std::atomic<long> steadyAllocations{-1}, changeAllocations{-1}, steadyFrees{-1}, changeFrees{-1};
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> hop (2, 256);
                           juce::Random random (2024);
                           const auto fill = [&]
                           {
                               for (int i = 0; i < 256; ++i)
                                   hop.setSample (0, i, (random.nextFloat() - 0.5f) * 0.4f);
                               hop.copyFrom (1, 0, hop, 0, 0, 256);
                           };
                           sonaplex::test::resetAllocationCounts();
                           for (int i = 0; i < 400; ++i)
                           {
                               fill();
                               const sonaplex::test::AllocationCountingScope scope;
                               rig.processHop (hop, true);
                               companion.processHop (hop, true);
                           }
                           steadyAllocations = sonaplex::test::getAllocationCounts().allocations;
                           steadyFrees = sonaplex::test::getAllocationCounts().frees;

                           sonaplex::test::resetAllocationCounts();
                           for (int change = 0; change < 100; ++change)
                           {
                               {
                                   const sonaplex::test::AllocationCountingScope scope;
                                   if (change % 3 == 2)
                                   {
                                       rig.libraryNode.setProperty (playKey, playStates[change % 2], nullptr);
                                       rig.libraryNode.setProperty (regionsKey, regions[change % 2], nullptr);
                                   }
                                   rig.libraryNode.setProperty (pathKey, libraries[change % 2], nullptr);
                               }
                               for (int i = 0; i < 8; ++i)
                               {
                                   fill();
                                   const sonaplex::test::AllocationCountingScope scope;
                                   rig.processHop (hop, true);
                                   companion.processHop (hop, true);
                               }
                               std::this_thread::sleep_for (std::chrono::milliseconds (1));
                           }
                           // Play on until the library chosen last sounds.
                           const auto end = juce::Time::getMillisecondCounterHiRes() + sonaplex::test::waitLimitMs;
                           while (rig.voice->getState() != TessivDSP::playing && juce::Time::getMillisecondCounterHiRes() < end)
                           {
                               fill();
                               {
                                   const sonaplex::test::AllocationCountingScope scope;
                                   rig.processHop (hop, true);
                                   companion.processHop (hop, true);
                               }
                               std::this_thread::sleep_for (std::chrono::milliseconds (1));
                           }
                           for (int i = 0; i < 50; ++i)
                           {
                               fill();
                               const sonaplex::test::AllocationCountingScope scope;
                               rig.processHop (hop, true);
                               companion.processHop (hop, true);
                           }
                           changeAllocations = sonaplex::test::getAllocationCounts().allocations;
                           changeFrees = sonaplex::test::getAllocationCounts().frees;
                           finished = true; });
    sonaplex::test::pumpUntil ([&]
                               { return finished.load(); },
                               120000);
    audio.join();

    EXPECT_EQ (steadyAllocations.load(), 0);
    EXPECT_EQ (changeAllocations.load(), 0);
    EXPECT_EQ (steadyFrees.load(), 0);
    EXPECT_EQ (changeFrees.load(), 0);
    EXPECT_EQ (companion.voice->getState(), TessivDSP::playing);
    ASSERT_EQ (rig.voice->getState(), TessivDSP::playing);
    // The latest request wins: the voice plays the library chosen last.
    EXPECT_TRUE (rig.voice->getSearch().getDatabasePath().startsWith (libraries[99 % 2].toString() + "/")) << rig.voice->getSearch().getDatabasePath();
    rig.voice->deliverReports();
    EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
}

TEST (VoiceAllocationTest, FourVoicesOnOneSharedCopyAndOneHopAnalysisNeitherAllocateNorFree)
{
    // As in the plug-in: four voices fed the same hop, lending each other their input's measures,
    // all reading the one decoded copy of the real library.
    const auto& real = getRealLibrary();
    ASSERT_TRUE (real.database.existsAsFile());
    SharedHopAnalysis share;
    share.prepare (512);
    std::array<std::unique_ptr<VoiceTestRig>, 4> rigs;
    for (auto& rig : rigs)
    {
        rig = std::make_unique<VoiceTestRig>();
        rig->voice->setSharedHopAnalysis (&share);
        ASSERT_TRUE (rig->loadAndPlay (real.libraryFolder.getFullPathName()));
    }
    for (auto& rig : rigs)
        EXPECT_EQ (rig->voice->getPlayedAudio(), rigs[0]->voice->getPlayedAudio());
    EXPECT_EQ (SharedLibraryAudio::getInstance().getNumLiveCopies(), 1);

    const auto sharedBefore = share.getNumShared();
    std::atomic<long> allocations{-1}, frees{-1};
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> input (1, 256), hop (2, 256);
                           juce::Random random (11);
                           sonaplex::test::resetAllocationCounts();
                           for (int i = 0; i < 400; ++i)
                           {
                               // A loud burst every 40 hops gives the transient voices onsets to play.
                               const auto level = i % 40 < 2 ? 0.8f : 0.1f;
                               for (int s = 0; s < 256; ++s)
                                   input.setSample (0, s, (random.nextFloat() - 0.5f) * level);
                               const sonaplex::test::AllocationCountingScope scope;
                               for (auto& rig : rigs)
                               {
                                   hop.copyFrom (0, 0, input, 0, 0, 256);
                                   hop.copyFrom (1, 0, input, 0, 0, 256);
                                   rig->processHop (hop, true);
                               }
                           }
                           allocations = sonaplex::test::getAllocationCounts().allocations;
                           frees = sonaplex::test::getAllocationCounts().frees; });
    audio.join();

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (frees.load(), 0);
    // The lending path ran: three of every four voices took what the first measured.
    EXPECT_GT (share.getNumShared(), sharedBefore);
    for (auto& rig : rigs)
        EXPECT_EQ (rig->voice->getState(), TessivDSP::playing);
}
