/*
 * Drives whole plug-in instances the way a host does: constructing, preparing, restoring and
 * saving state, rendering blocks, and switching bypass. Most tests write values through the host
 * parameters or the store's tree, carry them through a preset file or state chunk, and then read
 * them back or listen to the render. Library loading runs beside the test on loader threads, so
 * those tests pump the message loop and render blocks until the voices report the awaited state.
 * Load failure records and preset files outlive an instance, so tests that use them empty or erase
 * them to stay independent of one another.
 */
#include <Source/PluginProcessor.h>
#include <Source/SonaplexProConfigurationTarget.h>
#include <Source/SonaplexProSubProcessor.h>

#include "ProcessorTestSupport.h"

#include <AudioTestLibraries.h>
#include <LoaderStepLog.h>
#include <MessagePump.h>
#include <vesk_plugin/common/HostStateChunk.h>

#include <CommonSource/Audio/Library/LoadFailureRecord.h>
#include <Source/Constants/AppMessageId.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <corpusmaker/engine/LibraryBuilder.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <thread>

using sonaplex::test::renderWet;
using sonaplex::test::rmsOf;

namespace
{
// The same seed gives the same noise on each run. One generator fills the channels in turn, so
// channel 1 continues the sequence where channel 0 stopped and the two differ. Values lie between
// -0.5 and 0.5.
juce::AudioBuffer<float> makeNoise (int numSamples, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> sample (-0.5f, 0.5f);
    juce::AudioBuffer<float> buffer (2, numSamples);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, sample (random));

    return buffer;
}

// Takes the first child folder of the super root, so it relies on the order in which the target
// lists its roots. Returns null if there is none.
vesk::LibraryFile::Ptr userPresetRoot (vesk::ConfigurationTarget& target)
{
    vesk::LibraryFile::List roots;
    target.getSuperRoot()->getChildFolders (roots);
    return roots.isEmpty() ? nullptr : roots.getFirst();
}

// Looks the node up in the store's own tree and creates the levels that are missing, so even a
// read can add nodes. Properties set on the result change the store itself, since a ValueTree is a
// handle to shared data.
juce::ValueTree customData (Vesk_templateAudioProcessor& p)
{
    return p.getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr);
}
} // namespace

// The answers come from an instance that was never prepared, so none of them may depend on
// prepareToPlay.
TEST (PluginProcessor, DeclaresStereoInputAndOutputBuses)
{
    Vesk_templateAudioProcessor processor;
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
}

TEST (PluginProcessor, LatencyIsReportedFromConstructionAndNeverChanges)
{
    Vesk_templateAudioProcessor processor;
    EXPECT_EQ (processor.getLatencySamples(), SonaplexProSubProcessor::hopSize);

    // One instance is prepared again and again, with blocks from a single sample to many hops and
    // with 1000, which is no power of two: the latency comes from the hop and not from the host's
    // block.
    for (const int block : {1, 64, 256, 1000, 4096})
    {
        processor.prepareToPlay (48000.0, block);
        EXPECT_EQ (processor.getLatencySamples(), SonaplexProSubProcessor::hopSize) << block;
    }
}

TEST (PluginProcessor, BypassOnAndOffDelaysTheInputByTheReportedLatency)
{
    // Impulses every 37 samples, so that every switch of the bypass lands near one.
    constexpr int length = 6000;
    // The impulses alternate in sign and size: sample 5 has 0.5, sample 42 has -0.25, sample 79
    // has 0.5 again. A delay wrong by exactly one spacing would therefore still be noticed.
    std::vector<float> input (length, 0.0f);

    for (int i = 5; i < length; i += 37)
        input[(size_t) i] = (i / 37) % 2 == 0 ? 0.5f : -0.25f;

    for (const int blockSize : {1, 64, 100, 256, 1000})
    {
        SCOPED_TRACE (blockSize);
        Vesk_templateAudioProcessor processor;
        // Dry only at full volume: processing, too, gives the input back one hop late.
        sonaplex::test::prepareWith (processor, 48000.0, blockSize, {{0, 0.0f}, {1, 1.0f}});
        const auto latency = processor.getLatencySamples();
        ASSERT_GT (latency, 0);

        std::vector<float> output[2] = {std::vector<float> (length), std::vector<float> (length)};
        juce::MidiBuffer midi;
        int bypassedBlocks = 0, processedBlocks = 0;

        // Runs of one, two and three blocks in each state, in turn.
        constexpr int runs[] = {1, 2, 3, 2};
        // The state flips with each step through the four runs, which gives one processed block,
        // two bypassed, three processed, two bypassed, and round again. With blocks of 1000 the
        // six blocks are one processed, two bypassed and three processed, so both directions of
        // the switch occur even there.
        int run = 0, blocksLeft = runs[0];
        bool bypassed = false;

        for (int position = 0; position < length; position += blockSize)
        {
            // The last block may be short: with 256 samples a block, 23 blocks reach 5888 and the
            // last one holds 112.
            const auto n = std::min (blockSize, length - position);
            juce::AudioBuffer<float> buffer (2, n);

            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, input.data() + position, n);

            if (bypassed)
            {
                processor.processBlockBypassed (buffer, midi);
                ++bypassedBlocks;
            }
            else
            {
                processor.processBlock (buffer, midi);
                ++processedBlocks;
            }

            // Counted after the block has run, so a switch takes effect at the next block
            // boundary.
            if (--blocksLeft == 0)
            {
                bypassed = !bypassed;
                run = (run + 1) % 4;
                blocksLeft = runs[run];
            }

            for (int ch = 0; ch < 2; ++ch)
                std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n, output[ch].begin() + position);
        }

        // Had only one of the two paths run, the comparison below would say nothing about the
        // switching.
        ASSERT_GT (bypassedBlocks, 0);
        ASSERT_GT (processedBlocks, 0);

        // Equality is exact, so no fade, gap or repeated sample is allowed at a switch. With a
        // latency of 256, the impulse at sample 5 has to appear at 261, and the samples before 256
        // have to be zero.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (output[ch][(size_t) i], i < latency ? 0.0f : input[(size_t) (i - latency)]) << "channel " << ch << " sample " << i;
    }
}

TEST (PluginProcessor, EngineReceivesTheEditorCommandsOnTheAudioThread)
{
    Vesk_templateAudioProcessor processor;
    auto& router = processor.getRouter();

    for (const auto id : SonaplexProSubProcessor::commandIds)
        EXPECT_TRUE (router.hasHandlerList (id)) << id;

    // The cast gives null if the plug-in was built around another sub-processor; the assertion
    // then ends the test before the pointer is used.
    auto* engine = dynamic_cast<SonaplexProSubProcessor*> (processor.getSubProcessor());
    ASSERT_NE (engine, nullptr);
    EXPECT_EQ (engine->getInputKeyId(), router.getMessageId ("processorInputKey"));
    EXPECT_EQ (engine->getBufferKeyId(), router.getMessageId ("processorBufferKey"));
    EXPECT_EQ (engine->getPrepareToPlayDataId(), router.getMessageId ("prepareToPlayData"));

    // A command becomes an audio-thread job, which the next block runs (what the preview player
    // then plays is heard in SubProcessorCommands); a payload of the wrong type is dropped there.
    processor.prepareToPlay (44100.0, 256);
    // No message loop runs between the send and the check, so the job has to be queued by the time
    // sendMessage returns.
    router.sendMessage (vesk::Msg{8016, 1});
    EXPECT_GT (processor.getJobQueues().audioThreadJobs.getNumQueuedBytes(), 0);

    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    // An empty queue shows that the block took the job. Silent input and silent output show that
    // the dropped command left no sound behind.
    EXPECT_EQ (processor.getJobQueues().audioThreadJobs.getNumQueuedBytes(), 0);
    EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);
}

TEST (PluginProcessor, PresetSavedFromOneInstanceRestoresAllParametersAndCustomData)
{
    // Declared outside the block below but not otherwise part of the round trip: the source
    // instance is gone before the destination exists, so only the preset file can carry the
    // values.
    juce::File saved;

    {
        Vesk_templateAudioProcessor source;

        // The values run from 1/52 to 50/52, all different and clear of both ends. Neighbouring
        // slots lie about 0.019 apart, far more than the tolerance of the check, so values that
        // changed places are noticed.
        for (int n = 0; n < 50; ++n)
            source.getParameters()[n]->setValue ((float) (n + 1) / 52.0f);

        customData (source).getOrCreateChildWithName ("LibraryData2", nullptr).setProperty ("pLIBRARY_PATH", "/sounds/bells", nullptr);
        // The values were set on the host's parameters, while the preset is saved from the store;
        // this carries them across first.
        source.getParameterDatabase().flushHostValuesToStore();

        auto root = userPresetRoot (source.getPresetTarget());
        ASSERT_NE (root, nullptr);
        // Saved under the bare name; the file found afterwards has the extension .preset added.
        ASSERT_TRUE (source.getPresetTarget().savePreset (root->getChild ("roundtrip")).wasOk());
    }

    Vesk_templateAudioProcessor destination;
    auto root = userPresetRoot (destination.getPresetTarget());
    ASSERT_TRUE (destination.getPresetTarget().loadPreset (root->getChild ("roundtrip.preset")).wasOk());

    for (int n = 0; n < 50; ++n)
        EXPECT_NEAR (destination.getParameters()[n]->getValue(), (float) (n + 1) / 52.0f, 1e-5f) << "slot " << n;

    EXPECT_EQ (customData (destination).getChildWithName ("LibraryData2").getProperty ("pLIBRARY_PATH").toString(), "/sounds/bells");
    // The file is on disk in the preset folder and would otherwise stay there for later runs.
    root->getChild ("roundtrip.preset")->erase();
}

TEST (PluginProcessor, NewInstanceStartsFromTheDefaultPreset)
{
    // Held outside the scopes so that the file can still be erased once the instances that wrote
    // and read it are gone.
    vesk::LibraryFile::Ptr defaultFile;

    {
        Vesk_templateAudioProcessor source;
        source.getStore().getParameterValue (1).setValue (0.125);
        auto root = userPresetRoot (source.getPresetTarget());
        ASSERT_TRUE (source.getPresetTarget().savePreset (root->getChild ("Default")).wasOk());
        defaultFile = root->getChild ("Default.preset");
    }

    {
        Vesk_templateAudioProcessor fresh;
        // The store and the host's parameter are checked separately, since either could miss the
        // preset. These are expectations rather than assertions, so a failure still reaches the
        // erase below.
        EXPECT_DOUBLE_EQ ((double) fresh.getStore().getParameterValue (1).getValue(), 0.125);
        EXPECT_FLOAT_EQ (fresh.getParameters()[1]->getValue(), 0.125f);
    }

    // Has to come before the next instance, which must find no default preset and fall back to
    // 0.5. A file left behind would also set the starting values of instances in other tests.
    defaultFile->erase();

    Vesk_templateAudioProcessor withoutDefault;
    EXPECT_DOUBLE_EQ ((double) withoutDefault.getStore().getParameterValue (1).getValue(), 0.5);
}

TEST (PluginProcessor, HostStateRoundTripsIntoASecondInstance)
{
    juce::MemoryBlock state;

    {
        Vesk_templateAudioProcessor first;

        // Since 7 and 50 have no common factor, n * 7 % 50 takes each value from 0 to 49 once:
        // slot 0 gets 0, slot 1 gets 7/49, slot 7 gets 49/49. Both ends of the range are covered
        // and no two slots share a value.
        for (int n = 0; n < 50; ++n)
            first.getParameters()[n]->setValue ((float) ((n * 7) % 50) / 49.0f);

        customData (first).setProperty ("marker", "kept", nullptr);
        // Nothing flushes the host values to the store here, unlike in the preset test: saving the
        // state has to pick them up by itself.
        first.getStateInformation (state);
    }

    Vesk_templateAudioProcessor second;
    second.setStateInformation (state.getData(), (int) state.getSize());
    // Lets the message loop run whatever the restore left to it before the values are read.
    sonaplex::test::pumpMessages (60);

    for (int n = 0; n < 50; ++n)
        EXPECT_NEAR (second.getParameters()[n]->getValue(), (float) ((n * 7) % 50) / 49.0f, 1e-5f) << "slot " << n;

    EXPECT_EQ (customData (second).getProperty ("marker").toString(), "kept");
}

namespace
{
// A chunk that cannot be read becomes an invalid tree. Looking up a child of an invalid tree gives
// another invalid one, so callers can chain lookups and test the end with isValid.
juce::ValueTree treeOf (const juce::MemoryBlock& chunk)
{
    const auto tree = vesk::HostStateChunk::read (chunk.getData(), (int) chunk.getSize());
    return tree.has_value() ? *tree : juce::ValueTree();
}

// A state the plug-in itself saved, once restored: what the plug-in completes on a restore is
// already there, so restoring it changes nothing but what the test puts in.
juce::ValueTree completedState (Vesk_templateAudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    // The restore fills in what the first save lacked, and the second save then captures it. The
    // processor itself is left in that completed state.
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    processor.getStateInformation (chunk);
    return treeOf (chunk);
}

// Random values in all 50 slots and a random response mode on each voice (the random engine's seed is the caller's).
juce::MemoryBlock randomState (Vesk_templateAudioProcessor& processor, const juce::ValueTree& base, std::mt19937& random, std::vector<float>& normalised)
{
    // A deep copy, since assigning a ValueTree would only share it and the base has to stay
    // unchanged for the trials that follow.
    auto tree = base.createCopy();
    auto params = tree.getChildWithName ("params");
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    normalised.assign (50, 0.0f);

    for (int n = 0; n < 50; ++n)
    {
        const auto* r = processor.getParameterDatabase().getRepresentation (n);
        const auto real = r->fromNormalisedPrecise (unit (random));
        // A parameter's value lies at params, then the slot number as a name, then a child "value"
        // with a property of the same name. The number stored is the real one, not the normalised
        // one the host sees.
        params.getChildWithName (juce::String (n)).getChildWithName ("value").setProperty ("value", real, nullptr);
        // What the host must read is the value as the chunk's text carries it.
        normalised[(size_t) n] = r->toNormalised (juce::var (real).toString().getDoubleValue());
    }

    // Hides the function of the same name and, unlike it, creates nothing: a voice without a
    // controls node stays without one and is passed over below.
    auto customData = tree.getChildWithName ("other").getChildWithName ("customPresetData");

    for (int v = 0; v < 4; ++v)
    {
        auto controls = customData.getChildWithName (kVoiceControlsTreeType + juce::String (v));

        if (controls.isValid())
            controls.setProperty (kVoiceControlPropertyIds[0], (int) (random() % 3), nullptr);
    }

    return vesk::HostStateChunk::write (tree);
}

// JUCE marks getParameter as deprecated. The warning is turned off around this one function, and
// the closing macro must stay paired with this one because together they save and restore the
// compiler's warning settings.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
// The index-based read some hosts still use.
float legacyParameterValue (juce::AudioProcessor& processor, int index)
{
    return processor.getParameter (index);
}
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
} // namespace

TEST (PluginProcessor, EveryRestoreIsCompleteForTheHostOnReturnFromAnyThread)
{
    Vesk_templateAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    const auto base = completedState (processor);
    ASSERT_TRUE (base.isValid());
    // randomState skips voices that have no controls node, so without this check the response
    // modes could silently go untested.
    ASSERT_TRUE (base.getChildWithName ("other").getChildWithName ("customPresetData").getChildWithName (kVoiceControlsTreeType + "0").isValid());

    // Each thread gets its own seed, and so its own hundred states. The traces name thread, seed
    // and trial, which is enough to repeat a failing state.
    for (const auto onMessageThread : {true, false})
    {
        const unsigned seed = onMessageThread ? 101u : 202u;
        SCOPED_TRACE (juce::String (onMessageThread ? "message thread" : "another thread") + ", seed " + juce::String (seed));
        std::mt19937 random (seed);

        // Two hundred states in all, half restored on each thread.
        for (int trial = 0; trial < 100; ++trial)
        {
            SCOPED_TRACE (trial);
            std::vector<float> expected;
            const auto chunk = randomState (processor, base, random, expected);
            // The expected tree is read back from the chunk, so both sides of the comparisons
            // below have been through the same written form.
            const auto restored = treeOf (chunk);
            std::vector<float> values, legacyValues;
            juce::MemoryBlock savedAtOnce;

            // Restoring, reading and saving follow one another on a single thread with nothing
            // between them, so a value that arrives later is caught as missing. The results are
            // only collected here and are checked once the thread has ended.
            const auto restoreAndRead = [&]
            {
                processor.setStateInformation (chunk.getData(), (int) chunk.getSize());

                for (int n = 0; n < 50; ++n)
                {
                    values.push_back (processor.getParameters()[n]->getValue());
                    legacyValues.push_back (legacyParameterValue (processor, n));
                }

                processor.getStateInformation (savedAtOnce);
            };

            // While join blocks the message thread, its loop cannot run, so a restore on the other
            // thread has to be complete without any help from it.
            if (onMessageThread)
                restoreAndRead();
            else
                std::thread (restoreAndRead).join();

            for (int n = 0; n < 50; ++n)
            {
                ASSERT_NEAR (values[(size_t) n], expected[(size_t) n], 1.0e-6f) << "slot " << n;
                ASSERT_NEAR (legacyValues[(size_t) n], expected[(size_t) n], 1.0e-6f) << "slot " << n;
            }

            // Equivalent means the same types, properties and children throughout, so this also
            // catches something added to the state, not just a lost value.
            ASSERT_TRUE (treeOf (savedAtOnce).isEquivalentTo (restored));

            // Prepared and saved before the message thread has run anything else.
            processor.prepareToPlay (48000.0, 256);
            // The loop is not pumped anywhere in this test, so a difference at this point would
            // come from the prepare or from the trial's own restore.
            juce::MemoryBlock savedLater;
            processor.getStateInformation (savedLater);
            ASSERT_TRUE (treeOf (savedLater).isEquivalentTo (restored));
        }
    }
}

TEST (PluginProcessor, AStateSavedOffTheMessageThreadRightAfterARestoreIsTheOneTheRestoreMade)
{
    Vesk_templateAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    // A state of an earlier version: its voices' library nodes lack what a restore completes.
    auto tree = completedState (processor).createCopy();
    auto custom = tree.getChildWithName ("other").getChildWithName ("customPresetData");
    for (int v = 0; v < 4; ++v)
    {
        auto node = custom.getChildWithName (kLibraryDataTreeType + juce::String (v));
        ASSERT_TRUE (node.isValid()) << "voice " << v;
        // Checked before the removal: if the property were not there, the chunk would not be
        // incomplete and the test would prove nothing.
        ASSERT_TRUE (node.hasProperty (kLibraryPropertyIds[6])) << "voice " << v;
        node.removeProperty (kLibraryPropertyIds[6], nullptr);
    }
    const auto chunk = vesk::HostStateChunk::write (tree);

    // Restored on the message thread, which applies it at once; saved by a host's other thread
    // before the message loop has run anything else.
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    // The other thread is joined before this one saves, so the two saves never overlap, and the
    // first is the one made with no message loop run since the restore.
    juce::MemoryBlock savedElsewhere;
    std::thread ([&]
                 { processor.getStateInformation (savedElsewhere); })
        .join();
    juce::MemoryBlock savedHere;
    processor.getStateInformation (savedHere);

    const auto saved = treeOf (savedElsewhere);
    for (int v = 0; v < 4; ++v)
        EXPECT_TRUE (saved.getChildWithName ("other").getChildWithName ("customPresetData").getChildWithName (kLibraryDataTreeType + juce::String (v)).hasProperty (kLibraryPropertyIds[6]))
            << "voice " << v;
    // The save made here is the reference: both threads have to see the same completed state,
    // beyond the one property checked above.
    EXPECT_TRUE (saved.isEquivalentTo (treeOf (savedHere)));
}

TEST (PluginProcessor, HostValuesSetStraightAfterARestoreAreKeptAndHeard)
{
    Vesk_templateAudioProcessor source;
    // The restored values, 0.5 and 0.5, differ from the 0 and 1 set afterwards, so a restore that
    // wrote its values again later would show.
    source.getParameters()[0]->setValue (0.5f);
    source.getParameters()[1]->setValue (0.5f);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    for (const auto onMessageThread : {true, false})
    {
        SCOPED_TRACE (onMessageThread ? "message thread" : "another thread");
        Vesk_templateAudioProcessor processor;
        // The restore and the two changes run on the same thread without a pause, as when a host
        // sends automation straight after opening a state.
        const auto restoreThenSet = [&]
        {
            processor.setStateInformation (state.getData(), (int) state.getSize());
            sonaplex::test::setReal (processor, 0, 0.0f); // dry only
            sonaplex::test::setReal (processor, 1, 1.0f); // full volume
        };

        if (onMessageThread)
            restoreThenSet();
        else
            std::thread (restoreThenSet).join();

        // Gives late work of the restore time to overwrite the new values before they are checked.
        sonaplex::test::pumpMessages (200);
        EXPECT_FLOAT_EQ (processor.getParameters()[0]->getValue(), 0.0f);
        EXPECT_FLOAT_EQ (processor.getParameters()[1]->getValue(), 1.0f);

        // Heard: the render is the input, one hop late, at the level it came in.
        processor.prepareToPlay (48000.0, 512);
        auto block = makeNoise (1024, 5);
        // processBlock writes its output over its input, so a copy is kept to compare with.
        const auto input = block;
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        const auto latency = processor.getLatencySamples();

        // Starts one latency in, where the first input sample comes out. Exact equality needs both
        // values: any wet share or a lower volume would alter the samples.
        for (int i = latency; i < 1024; ++i)
            ASSERT_EQ (block.getSample (0, i), input.getSample (0, i - latency)) << "sample " << i;
    }
}

namespace
{
// Not the opposite of noVoicePlays: while some voices play and others do not, both return false.
bool everyVoicePlays (Vesk_templateAudioProcessor& processor)
{
    for (int v = 0; v < 4; ++v)
        if (sonaplex::test::engineOf (processor).getVoice (v).getState() != sonaplex::audio::TessivDSP::playing)
            return false;

    return true;
}
bool noVoicePlays (Vesk_templateAudioProcessor& processor)
{
    for (int v = 0; v < 4; ++v)
        if (sonaplex::test::engineOf (processor).getVoice (v).getState() == sonaplex::audio::TessivDSP::playing)
            return false;

    return true;
}
} // namespace

TEST (PluginProcessor, OfflineRenderRightAfterARestoreHasTheVoicesFromItsFirstBlock)
{
    const auto& library = sonaplex::audio::test::getRealLibrary();
    ASSERT_TRUE (library.libraryFolder.isDirectory());
    auto files = library.mediaFolder.findChildFiles (juce::File::findFiles, false, "*.wav");
    // The order in which a folder lists its files depends on the file system; sorting makes the
    // first file the same one everywhere.
    files.sort();
    ASSERT_FALSE (files.isEmpty());
    double rate = 0.0;
    const auto audio = sonaplex::audio::test::readAudio (files.getFirst(), rate);
    ASSERT_GE (audio.getNumSamples(), 44100);
    const std::vector<float> input (audio.getReadPointer (0), audio.getReadPointer (0) + 44100);

    // Restored, prepared and rendered at once: offline, real time, and real time once loaded;
    // and in real time once the restore's choices were read, with no block before (a host that
    // renders faster than real time without calling it offline, once the session has opened).
    bool loadsPendingAfterFirstRealtimeBlock = false;
    // The flags give four kinds of render: offline, real time at once, real time after the loads,
    // and real time after the choices only. Each makes its own processor and returns the whole
    // output, so the results can be compared sample by sample.
    const auto renderAfterRestore = [&] (bool offline, bool waitForTheLoads, bool waitForTheChoices = false)
    {
        // In real time at once, the loaders are held at the start of their reads until the first
        // block has returned: whatever the machine's speed, that block comes while they load.
        const auto holdTheLoads = !offline && !waitForTheLoads && !waitForTheChoices;
        // Locals are destroyed in reverse order, so standing above the processor is what makes the
        // logs last longer than it. Moving this line below it would break that.
        std::array<sonaplex::audio::test::StepLog, 4> steps; // outlive the voices, whose loaders call them
        Vesk_templateAudioProcessor processor;
        sonaplex::test::prepareWith (processor, 44100.0, 256, {{0, 1.0f}, {1, 1.0f}});
        // The loop does nothing unless loads are held. The observers have to be in place before
        // the restore, which starts the loads they are to stop.
        for (int v = 0; v < 4 && holdTheLoads; ++v)
        {
            steps[(size_t) v].holdAt (sonaplex::audio::LibraryLoader::Step::locate);
            sonaplex::test::engineOf (processor).getVoice (v).getLoader().setStepObserver (&steps[(size_t) v]);
        }
        sonaplex::test::restoreStateNamingLibrary (processor, library.libraryFolder.getFullPathName());

        if (waitForTheChoices)
        {
            // Waits on the message loop without rendering anything, so that the next block is the
            // first to come after the restore.
            sonaplex::test::pumpUntil ([&]
                                       {
                                           for (int v = 0; v < 4; ++v)
                                               if (sonaplex::test::engineOf (processor).getVoice (v).isAwaitingOutcome())
                                                   return false;
                                           return true; },
                                       60000);
        }

        if (waitForTheLoads)
        {
            // Blocks are rendered while waiting because the voices take up a loaded library as
            // blocks run. What this does to the engine is undone by the prepare further down,
            // which lets this render match the offline one.
            sonaplex::test::pumpUntil ([&]
                                       {
                                           renderWet (processor, std::vector<float> (input.begin(), input.begin() + 256));
                                           return everyVoicePlays (processor); },
                                       60000);
        }

        // Read before any block, the first block comes with no prepare before it either (an LV2
        // instance is prepared as it is made, and its state comes after).
        processor.setNonRealtime (offline);
        if (!waitForTheChoices)
            processor.prepareToPlay (44100.0, 256);

        if (holdTheLoads)
        {
            // The first block alone, then whether any voice could have sounded in its hop.
            auto output = renderWet (processor, std::vector<float> (input.begin(), input.begin() + 256));
            loadsPendingAfterFirstRealtimeBlock = noVoicePlays (processor);
            // Each voice's loader has to be let go, or it would still be waiting at its first step
            // for the rest of the render. This comes only after the pending state has been read
            // above.
            for (int v = 0; v < 4; ++v)
            {
                sonaplex::test::engineOf (processor).getVoice (v).getLoader().setStepObserver (nullptr);
                steps[(size_t) v].letGo();
            }
            // The remaining samples are appended to the first block, so this render is as long as
            // the others and covers the same input.
            const auto rest = renderWet (processor, std::vector<float> (input.begin() + 256, input.end()));
            output.insert (output.end(), rest.begin(), rest.end());
            return output;
        }

        return renderWet (processor, input);
    };

    const auto offline = renderAfterRestore (true, false);
    const auto realtime = renderAfterRestore (false, false);
    const auto loaded = renderAfterRestore (false, true);
    const auto chosen = renderAfterRestore (false, false, true);
    // The first 256 samples are latency and silent in any render, so the range from 256 to 512 is
    // the earliest in which a voice can be heard.
    const size_t firstHop = 256;

    // Real time never waits: its first block returns while the libraries still load (a load
    // takes far longer than one block), so the hop it ran, heard one hop later, is dry.
    EXPECT_TRUE (loadsPendingAfterFirstRealtimeBlock);
    EXPECT_EQ (rmsOf (realtime, firstHop, 2 * firstHop), 0.0);
    // Offline, the voices sound from the first hop after the latency, exactly as in a render
    // started once they had loaded (both start from a freshly prepared engine).
    EXPECT_GT (rmsOf (offline, firstHop, 2 * firstHop), 0.0);
    EXPECT_GT (rmsOf (offline, firstHop, offline.size()), 1.0e-3);
    // Compares the float vectors exactly: waiting inside the first block must not shift or change
    // a single sample.
    EXPECT_EQ (offline, loaded);
    // Read before the first block, the libraries are taken by it: no wall-clock time is needed
    // after it, and the render is the offline one.
    EXPECT_EQ (chosen, loaded);
}

TEST (PluginProcessor, VoicesWhoseLibraryCannotLoadAreSilentFromTheFirstBlockWhetherTheStateComesBeforeOrAfterThePrepare)
{
    // A library without analysis data on every voice, fully wet: nothing may sound. JUCE's LV2
    // client prepares an instance as it is made and the state comes after (JUCE's LV2 hosting
    // makes a new instance at every prepare); a VST3 host restores, then prepares.
    const auto library = sonaplex::audio::test::copyOfRealLibrary ("Without Analysis Data");
    // Done on the copy, so the real library stays whole for the other tests.
    ASSERT_TRUE (library.getChildFile ("Clustering").deleteRecursively());
    const std::vector<float> input = [&]
    {
        juce::Random random (13);
        std::vector<float> samples (256);
        for (auto& sample : samples)
            sample = (random.nextFloat() - 0.5f) * 1.5f;
        return samples;
    }();

    for (const auto prepareFirst : {true, false})
    {
        SCOPED_TRACE (prepareFirst ? "prepared, then restored" : "restored, then prepared");
        // Both the texts and the record of failures are shared by the whole process. They are
        // emptied on each pass because the second one names the same library and must see its
        // failure reported afresh.
        sonaplex::audio::test::takeRecordTexts();
        sonaplex::audio::LoadFailureRecord::shared().forget();
        juce::MemoryBlock state;
        {
            // Another instance makes the state and is gone before the tested one exists, so the
            // tested one meets the library for the first time through setStateInformation.
            Vesk_templateAudioProcessor source;
            sonaplex::test::prepareWith (source, 48000.0, 256, {{0, 1.0f}, {1, 1.0f}});
            state = sonaplex::test::stateNamingLibrary (source, library.getFullPathName());
        }
        ASSERT_GT (state.getSize(), 0u);

        Vesk_templateAudioProcessor processor;
        if (prepareFirst)
            processor.prepareToPlay (48000.0, 256);
        processor.setStateInformation (state.getData(), (int) state.getSize());
        if (!prepareFirst)
            processor.prepareToPlay (48000.0, 256);

        // From the first block until the failure has been told, and a moment after.
        float loudest = 0.0f;
        juce::StringArray records;
        // Renders one block, keeps the largest peak so far and collects the reports, so each step
        // of the two waits below also checks for sound.
        const auto block = [&]
        {
            const auto output = renderWet (processor, input);
            for (const auto sample : output)
                loudest = std::max (loudest, std::abs (sample));
            records.addArray (sonaplex::audio::test::takeRecordTexts());
        };
        EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                                {
                                                    block();
                                                    return !records.isEmpty(); },
                                                sonaplex::test::waitLimitMs));
        // The condition never holds, so this runs for its full time. It catches a sound or a
        // second report that comes after the first one.
        sonaplex::test::pumpUntil ([&]
                                   {
                                       block();
                                       return false; },
                                   300);
        EXPECT_EQ (loudest, 0.0f) << "the voices sounded although their library could not be loaded";
        // Four voices fail on the same library, yet one report is expected. An assertion, because
        // the next line reads the first entry.
        ASSERT_EQ (records.size(), 1) << records.joinIntoString ("\n");
        EXPECT_TRUE (records[0].contains ("/162]")) << records[0];
    }
}

TEST (PluginProcessor, ASessionRestoredBeforeTheHostPreparesLoadsAtTheHostsRateOrReportsItMissingOnce)
{
    const auto library = sonaplex::audio::test::realLibraryAtRates ("Restored At 48000", {48000});
    ASSERT_TRUE (library.isDirectory());
    const std::vector<float> input = [&]
    {
        juce::Random random (9);
        std::vector<float> samples (48000);
        for (auto& sample : samples)
            sample = (random.nextFloat() - 0.5f) * 0.5f;
        return samples;
    }();

    // The library has analysis data for 48000 Hz only, so the first pass has to play and the
    // second has to report the missing rate.
    for (const auto hostRate : {48000.0, 44100.0})
    {
        SCOPED_TRACE (hostRate);
        sonaplex::audio::test::takeRecordTexts();
        sonaplex::audio::LoadFailureRecord::shared().forget();
        Vesk_templateAudioProcessor processor;

        // As a DAW opens a session: the state first, a moment of its message loop (it opens its
        // device meanwhile), then the rate.
        sonaplex::test::restoreStateNamingLibrary (processor, library.getFullPathName());
        sonaplex::test::pumpMessages (300);
        // Until the host has prepared the plug-in there is no rate to judge the library by, so a
        // report at this point would be premature.
        EXPECT_TRUE (sonaplex::audio::test::takeRecordTexts().isEmpty()) << "a report before the host gave a rate";
        processor.prepareToPlay (hostRate, 256);
        // Fully wet at full volume: only the voices sound.
        sonaplex::test::setReal (processor, 0, 1.0f);
        sonaplex::test::setReal (processor, 1, 1.0f);

        juce::StringArray records;
        const auto settled = sonaplex::test::pumpUntil ([&]
                                                        {
                                                            renderWet (processor, std::vector<float> (input.begin(), input.begin() + 256));
                                                            records.addArray (sonaplex::audio::test::takeRecordTexts());
                                                            // Each pass waits for its own outcome, playing
                                                            // voices or a report, and the assertion below fails
                                                            // if it does not come in time.
                                                            return hostRate == 48000.0 ? everyVoicePlays (processor) : !records.isEmpty(); },
                                                        sonaplex::test::waitLimitMs);
        ASSERT_TRUE (settled);
        sonaplex::test::pumpUntil ([&]
                                   {
                                       renderWet (processor, std::vector<float> (input.begin(), input.begin() + 256));
                                       return false; },
                                   300);
        // The wait above renders but collects nothing, so reports that came during it are gathered
        // here. A repeated one would raise the count above one.
        records.addArray (sonaplex::audio::test::takeRecordTexts());

        if (hostRate == 48000.0)
        {
            EXPECT_TRUE (records.isEmpty()) << records.joinIntoString ("\n");
            const auto output = renderWet (processor, input);
            // Measured from sample 256 on, which leaves out the latency at the start.
            EXPECT_GT (rmsOf (output, 256, output.size()), 1.0e-3);
        }
        else
        {
            ASSERT_EQ (records.size(), 1) << records.joinIntoString ("\n");
            EXPECT_TRUE (records[0].contains ("/325] The library \"Restored At 48000\" has no analysis data for 44100 Hz, the rate the host plays at: it has analysis data for 48000 Hz only."))
                << records[0];
        }
    }
}

TEST (PluginProcessor, ASessionNamingALibraryRebuiltSinceItWasLoadedPlaysTheRebuiltSoundsAndAnUnchangedOneIsKept)
{
    const auto library = sonaplex::audio::test::copyOfRealLibrary ("Rebuilt Between Sessions");
    ASSERT_TRUE (library.isDirectory());
    const auto path = library.getFullPathName();
    // The ids are read from the folder itself, apart from the plug-in, and are later compared with
    // what each voice holds.
    const auto before = sonaplex::audio::test::soundIdsOf (library);
    ASSERT_FALSE (before.empty());
    const std::vector<float> input = [&]
    {
        juce::Random random (11);
        std::vector<float> samples (44100);
        for (auto& sample : samples)
            sample = (random.nextFloat() - 0.5f) * 0.5f;
        return samples;
    }();
    const auto hop = std::vector<float> (input.begin(), input.begin() + 256);
    // Both parts are needed: a voice can go on playing its old library while the new one loads,
    // and only the ids tell the two apart.
    const auto everyVoiceHolds = [] (Vesk_templateAudioProcessor& p, const std::vector<int32_t>& ids)
    {
        for (int v = 0; v < 4; ++v)
        {
            const auto& voice = sonaplex::test::engineOf (p).getVoice (v);
            if (voice.getState() != sonaplex::audio::TessivDSP::playing || voice.getSearch().getSoundIds() != ids)
                return false;
        }
        return true;
    };

    Vesk_templateAudioProcessor processor;
    sonaplex::test::prepareWith (processor, 44100.0, 256, {{0, 1.0f}, {1, 1.0f}});
    sonaplex::audio::test::takeRecordTexts();
    sonaplex::test::restoreStateNamingLibrary (processor, path);
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
                                                renderWet (processor, hop);
                                                return everyVoiceHolds (processor, before); },
                                            sonaplex::test::waitLimitMs));

    // Corpusmaker rebuilds it with other sounds (its new folder replaces the old in one step),
    // and the session is opened again, naming the same library.
    corpusmaker::DBManager manager (getLibrariesFolder());
    // Builds under the same name and in the same folder but from other media, so the path stored
    // in the session now leads to different sounds.
    ASSERT_EQ (corpusmaker::LibraryBuilder (manager).build ({sonaplex::audio::test::getOtherRealMedia(), "Rebuilt Between Sessions", {44100}, getLibrariesFolder(), 5151}).outcome,
               corpusmaker::LibraryBuilder::Outcome::done);
    const auto after = sonaplex::audio::test::soundIdsOf (library);
    ASSERT_FALSE (after.empty());
    // Were the ids the same, a voice that kept the old library could not be told from one that
    // took the new.
    ASSERT_NE (after, before);
    struct Counter : vesk::VeskMessageHandler
    {
        void handleMessage (const vesk::Msg&) override { ++count; }
        void handleRequest (const vesk::Msg&, void*) override {}
        int count = 0;
    } ready;
    // Added after the first load has been taken, so that the count is about the rebuilt library.
    // Only expectations follow, no assertions, so the removal at the end is reached even after a
    // failure.
    processor.getRouter().addHandler (AppMessageId::voiceLibraryReady, ready);
    sonaplex::test::restoreStateNamingLibrary (processor, path);
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
                                                renderWet (processor, hop);
                                                // Asks for at least four messages, one for each
                                                // voice, besides the new sounds being in place.
                                                return everyVoiceHolds (processor, after) && ready.count >= 4; },
                                            sonaplex::test::waitLimitMs))
        << "voice 1 holds " << sonaplex::test::engineOf (processor).getVoice (0).getSearch().getSoundIds().size() << " sounds, " << ready.count << " voices told ready";
    EXPECT_GT (rmsOf (renderWet (processor, input), 256, input.size()), 1.0e-3) << "the rebuilt sounds are heard";

    // Opened again unchanged: kept by every voice once its loader looked at it, nothing read again.
    int finished[4];
    // The number of finished loads is noted before the third restore; a library that was kept
    // leaves it unchanged.
    for (int v = 0; v < 4; ++v)
        finished[v] = sonaplex::test::engineOf (processor).getVoice (v).getNumLoadsFinished();
    sonaplex::test::restoreStateNamingLibrary (processor, path);
    // The voices play throughout, so their state cannot show that the restore was dealt with; the
    // end of the awaited outcome does.
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
                                                for (int v = 0; v < 4; ++v)
                                                    if (sonaplex::test::engineOf (processor).getVoice (v).isAwaitingOutcome())
                                                        return false;
                                                return true; },
                                            sonaplex::test::waitLimitMs));
    // A second of blocks gives a wrongly repeated load the chance to be taken up before the counts
    // are compared.
    renderWet (processor, input);
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ (sonaplex::test::engineOf (processor).getVoice (v).getNumLoadsFinished(), finished[v]) << "voice " << v + 1;
    EXPECT_TRUE (everyVoiceHolds (processor, after));
    // The router was given a reference to a local that is destroyed before the processor, so it
    // has to be withdrawn here.
    processor.getRouter().removeHandler (ready);
    // The texts were emptied before the first restore, so this covers all three: none may have
    // reported a failure.
    EXPECT_TRUE (sonaplex::audio::test::takeRecordTexts().isEmpty());
}
