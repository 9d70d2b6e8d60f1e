/*
 * Chooses a library that is swapped for another build during every read and checks that the choice
 * fails with one report and one false outcome. An observer on the loader does the swapping as a
 * read starts on its tables, while the test pumps messages until the voice has its outcome. Audio
 * then asks for the same path again, and that second load must add neither a report nor an
 * outcome.
 */
#include "AudioTestLibraries.h"
#include "MessagePump.h"
#include "VoiceTestRig.h"

#include <gtest/gtest.h>

using namespace sonaplex::audio;
using namespace sonaplex::audio::test;
using Step = LibraryLoader::Step;

TEST (LibraryLoaderChurnTest, AChoiceThatFailedAsItsLibraryChangedOnEveryReadIsTakenAsItStandsAndToldOnce)
{
    const auto& builds = getSwappedLibrary();
    ASSERT_TRUE (builds.ok);
    const auto path = builds.live.getFullPathName();

    // The other build replaces the library as each read reaches its frame table.
    struct SwapEachRead : LibraryLoader::StepObserver
    {
        explicit SwapEachRead (const SwappedLibrary& toSwap)
            : builds (toSwap)
        {
        }
        void stepStarted (Step step, bool) override
        {
            if (step == Step::readTables && swapBuilds (builds))
                ++swaps;
        }
        const SwappedLibrary& builds;
        // Atomic because the loader's thread adds to it while the test's thread reads it.
        std::atomic<int> swaps{0};
    } observer (builds);

    VoiceTestRig rig;
    rig.voice->getLoader().setStepObserver (&observer);
    rig.voice->chooseLibrary (path, {}, {});
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return !rig.voice->isAwaitingOutcome() && !rig.events.outcomes.empty(); },
                                            sonaplex::test::waitLimitMs));
    // One swap per read: the loader tried three times before it gave up.
    EXPECT_EQ (observer.swaps.load(), 3);

    // Audio starts and asks for the same library, which still changes: the choice's failure
    // stands, told once.
    rig.setLibraryPath (path);
    juce::AudioBuffer<float> hop (2, 256);
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
                                                hop.clear();
                                                rig.processHop (hop);
                                                rig.voice->deliverReports();
                                                return rig.voice->getNumLoadsFinished() > 0 && !rig.voice->isLoaderBusy(); },
                                            sonaplex::test::waitLimitMs));
    rig.voice->getLoader().setStepObserver (nullptr);
    rig.voice->deliverReports();
    // The lines are joined with commas, so a second report of the failure would read 523,523.
    EXPECT_EQ (rig.events.lines.joinIntoString (","), "523") << rig.events.messages.joinIntoString ("\n");
    EXPECT_EQ (rig.events.outcomes, std::vector<bool>{false});
    EXPECT_EQ (rig.voice->getState(), TessivDSP::stopped);
}
