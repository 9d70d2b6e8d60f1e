#include <Source/Constants/SharedIdentifiers.h>
#include <Source/PluginProcessor.h>
#include <Source/SonaplexProSubProcessor.h>

#include "ProcessorTestSupport.h"

#include <AllocationCounter.h>
#include <AudioTestLibraries.h>
#include <MessagePump.h>
#include <WaitLimit.h>

#include <gtest/gtest.h>
#include <vesk_core/diagnostics/AudioWorkRecord.h>

namespace
{
using sonaplex::audio::TessivDSP;
constexpr int numVoices = SonaplexProSubProcessor::numVoices;
constexpr int blockSize = 256;

// One host block of noise, counting what this thread asks of the heap and of mutexes in it alone.
struct CountedBlocks
{
    explicit CountedBlocks (Vesk_templateAudioProcessor& p)
        : processor (p)
    {
        juce::Random random (17);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                noise.setSample (c, i, (random.nextFloat() - 0.5f) * 0.5f);
    }

    void play()
    {
        buffer.makeCopyOf (noise, true);
        sonaplex::test::resetAllocationCounts();
        {
            const sonaplex::test::AllocationCountingScope counting;
            processor.processBlock (buffer, midi);
        }
        const auto counts = sonaplex::test::getAllocationCounts();
        auto& sum = blocks == 0 ? first : later;
        sum.allocations += counts.allocations;
        sum.frees += counts.frees;
        sum.locks += counts.locks;
        ++blocks;
    }

    Vesk_templateAudioProcessor& processor;
    juce::AudioBuffer<float> noise{2, blockSize}, buffer{2, blockSize};
    juce::MidiBuffer midi;
    sonaplex::test::AllocationCounts first, later; // the instance's first block, and all after it
    int blocks = 0;
};

// The locks JUCE's telling of all 50 values takes (0 where the counter counts no locks): what the
// first block of an instance's life may take for its one push, and all it may take.
long locksToTellAllValues()
{
    Vesk_templateAudioProcessor twin;
    sonaplex::test::resetAllocationCounts();
    {
        const sonaplex::test::AllocationCountingScope counting;
        for (auto* parameter : twin.getParameters())
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
    }
    return sonaplex::test::getAllocationCounts().locks;
}
} // namespace

// What a host's audio thread meets from an instance made after another one and its library went:
// the blocks from the very first one, through the load of the library on every voice and its
// playing, and again from the first block after a second prepare. Only the first block locks, as
// often as telling the host all 50 values takes and no more.
TEST (AudioThreadWork, NoBlockOfAnInstanceMadeAfterAnotherWentAllocatesFreesOrLocksBeyondTheFirstBlocksTelling)
{
    const auto tellingLocks = locksToTellAllValues();
    const auto& library = sonaplex::audio::test::getRealLibrary();
    ASSERT_TRUE (library.database.existsAsFile());
    const auto path = library.libraryFolder.getFullPathName();

    for (int instance = 0; instance < 2; ++instance)
    {
        SCOPED_TRACE ("instance " + juce::String (instance));
        Vesk_templateAudioProcessor processor;
        auto& engine = sonaplex::test::engineOf (processor);
        processor.prepareToPlay (44100.0, blockSize);
        CountedBlocks counted (processor);
        counted.play();

        auto customData = processor.getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr);
        for (int v = 0; v < numVoices; ++v)
            customData.getOrCreateChildWithName (kLibraryDataTreeType + juce::String (v), nullptr).setProperty (kLibraryPropertyIds[0], path, nullptr);

        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                {
                                                    counted.play();
                                                    for (int v = 0; v < numVoices; ++v)
                                                        if (engine.getVoice (v).getState() != TessivDSP::playing)
                                                            return false;
                                                    return true; },
                                                sonaplex::test::waitLimitMs));

        for (int block = 0; block < 200; ++block)
            counted.play();

        processor.prepareToPlay (44100.0, blockSize);
        for (int block = 0; block < 50; ++block)
            counted.play();

        EXPECT_EQ (counted.first.allocations + counted.later.allocations, 0) << "in " << counted.blocks << " blocks";
        EXPECT_EQ (counted.first.frees + counted.later.frees, 0) << "in " << counted.blocks << " blocks";
        EXPECT_EQ (counted.first.locks, tellingLocks) << "in the first block";
        EXPECT_EQ (counted.later.locks, 0) << "in the " << counted.blocks - 1 << " blocks after the first";
    }
}

// The work record a benchmark reads names the work of each block: at 64 samples the hop, with each
// playing voice's grains and onset analysis and the effects, lands whole in every fourth block.
TEST (AudioThreadWork, ARecordNamesEachHopsWorkInTheBlockThatCompletesIt)
{
    using vesk::AudioWorkRecord;
    using Work = AudioWorkRecord::Work;
    constexpr int smallBlock = 64;
    const auto& library = sonaplex::audio::test::getRealLibrary();
    ASSERT_TRUE (library.database.existsAsFile());

    Vesk_templateAudioProcessor processor;
    auto& engine = sonaplex::test::engineOf (processor);
    processor.prepareToPlay (44100.0, smallBlock);
    auto customData = processor.getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr);
    for (int v = 0; v < numVoices; ++v)
        customData.getOrCreateChildWithName (kLibraryDataTreeType + juce::String (v), nullptr).setProperty (kLibraryPropertyIds[0], library.libraryFolder.getFullPathName(), nullptr);

    juce::Random random (23);
    juce::AudioBuffer<float> buffer (2, smallBlock);
    juce::MidiBuffer midi;
    const auto play = [&]
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < smallBlock; ++i)
                buffer.setSample (c, i, (random.nextFloat() - 0.5f) * 0.5f);
        processor.processBlock (buffer, midi);
    };
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
                                                play();
                                                for (int v = 0; v < numVoices; ++v)
                                                    if (engine.getVoice (v).getState() != TessivDSP::playing)
                                                        return false;
                                                return true; },
                                            sonaplex::test::waitLimitMs));

    AudioWorkRecord record;
    record.start();
    int hops = 0, restarts = 0;
    int64_t framesSearched = 0;
    constexpr int blocks = 400;
    for (int block = 0; block < blocks; ++block)
    {
        record.clear();
        play();
        SCOPED_TRACE ("block " + juce::String (block));
        if (record.get (Work::hop).count == 0)
        {
            EXPECT_EQ (record.get (Work::grains).count, 0);
            EXPECT_EQ (record.get (Work::effects).count, 0);
            continue;
        }
        ++hops;
        EXPECT_EQ (record.get (Work::hop).count, 1);
        EXPECT_EQ (record.get (Work::grains).count, numVoices);
        EXPECT_EQ (record.get (Work::effects).count, 1);
        EXPECT_GT (record.get (Work::grains).ownSeconds, 0.0);
        restarts += record.get (Work::slotRestart).count;
        framesSearched += record.get (Work::nearestSearch).units;
    }
    record.stop();

    EXPECT_EQ (hops, blocks * smallBlock / SonaplexProSubProcessor::hopSize);
    EXPECT_GT (restarts, 0);
    EXPECT_GT (framesSearched, 0);
}
