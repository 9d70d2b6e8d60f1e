#include <Source/PluginProcessor.h>
#include <Source/SonaplexProConfigurationTarget.h>
#include <Source/SonaplexProSubProcessor.h>

#include <MessagePump.h>

#include <gtest/gtest.h>

#include <random>

namespace
{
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

vesk::LibraryFile::Ptr userPresetRoot (vesk::ConfigurationTarget& target)
{
    vesk::LibraryFile::List roots;
    target.getSuperRoot()->getChildFolders (roots);
    return roots.isEmpty() ? nullptr : roots.getFirst();
}

juce::ValueTree customData (Vesk_templateAudioProcessor& p)
{
    return p.getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr);
}
} // namespace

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
    EXPECT_FALSE (processor.hasEditor());
}

TEST (PluginProcessor, BypassedAudioPassesUnchangedAndProcessedDryAudioOneHopLate)
{
    Vesk_templateAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    // Dry only at full volume: the engine's output is its input, one hop late.
    processor.getParameters()[0]->setValueNotifyingHost (0.0f);
    processor.getParameters()[1]->setValueNotifyingHost (1.0f);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> first (2, 1);
    first.clear();
    processor.processBlock (first, midi);
    processor.prepareToPlay (48000.0, 512);

    const auto input = makeNoise (512, 7);
    auto bypassed = input;
    processor.processBlockBypassed (bypassed, midi);
    auto processed = input;
    processor.processBlock (processed, midi);
    const auto hop = SonaplexProSubProcessor::hopSize;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
        {
            ASSERT_EQ (bypassed.getSample (ch, i), input.getSample (ch, i));
            ASSERT_EQ (processed.getSample (ch, i), i < hop ? 0.0f : input.getSample (ch, i - hop));
        }

    EXPECT_EQ (processor.getLatencySamples(), hop);
}

TEST (PluginProcessor, EngineReceivesTheEditorCommandsOnTheAudioThread)
{
    Vesk_templateAudioProcessor processor;
    auto& router = processor.getRouter();

    for (const auto id : SonaplexProSubProcessor::commandIds)
        EXPECT_TRUE (router.hasHandlerList (id)) << id;

    auto* engine = dynamic_cast<SonaplexProSubProcessor*> (processor.getSubProcessor());
    ASSERT_NE (engine, nullptr);
    EXPECT_EQ (engine->getInputKeyId(), router.getMessageId ("processorInputKey"));
    EXPECT_EQ (engine->getBufferKeyId(), router.getMessageId ("processorBufferKey"));
    EXPECT_EQ (engine->getPrepareToPlayDataId(), router.getMessageId ("prepareToPlayData"));

    // A command becomes an audio-thread job.
    router.sendMessage (vesk::Msg{8016, 1});
    EXPECT_GT (processor.getJobQueues().audioThreadJobs.getNumQueuedBytes(), 0);
}

TEST (PluginProcessor, PresetSavedFromOneInstanceRestoresAllParametersAndCustomData)
{
    juce::File saved;

    {
        Vesk_templateAudioProcessor source;

        for (int n = 0; n < 50; ++n)
            source.getParameters()[n]->setValue ((float) (n + 1) / 52.0f);

        customData (source).getOrCreateChildWithName ("LibraryData2", nullptr).setProperty ("pLIBRARY_PATH", "/sounds/bells", nullptr);
        source.getParameterDatabase().flushHostValuesToStore();

        auto root = userPresetRoot (source.getPresetTarget());
        ASSERT_NE (root, nullptr);
        ASSERT_TRUE (source.getPresetTarget().savePreset (root->getChild ("roundtrip")).wasOk());
    }

    Vesk_templateAudioProcessor destination;
    auto root = userPresetRoot (destination.getPresetTarget());
    ASSERT_TRUE (destination.getPresetTarget().loadPreset (root->getChild ("roundtrip.preset")).wasOk());

    for (int n = 0; n < 50; ++n)
        EXPECT_NEAR (destination.getParameters()[n]->getValue(), (float) (n + 1) / 52.0f, 1e-5f) << "slot " << n;

    EXPECT_EQ (customData (destination).getChildWithName ("LibraryData2").getProperty ("pLIBRARY_PATH").toString(), "/sounds/bells");
    root->getChild ("roundtrip.preset")->erase();
}

TEST (PluginProcessor, NewInstanceStartsFromTheDefaultPreset)
{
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
        EXPECT_DOUBLE_EQ ((double) fresh.getStore().getParameterValue (1).getValue(), 0.125);
        EXPECT_FLOAT_EQ (fresh.getParameters()[1]->getValue(), 0.125f);
    }

    defaultFile->erase();

    Vesk_templateAudioProcessor withoutDefault;
    EXPECT_DOUBLE_EQ ((double) withoutDefault.getStore().getParameterValue (1).getValue(), 0.5);
}

TEST (PluginProcessor, HostStateRoundTripsIntoASecondInstance)
{
    juce::MemoryBlock state;

    {
        Vesk_templateAudioProcessor first;

        for (int n = 0; n < 50; ++n)
            first.getParameters()[n]->setValue ((float) ((n * 7) % 50) / 49.0f);

        customData (first).setProperty ("marker", "kept", nullptr);
        first.getStateInformation (state);
    }

    Vesk_templateAudioProcessor second;
    second.setStateInformation (state.getData(), (int) state.getSize());
    sonaplex::test::pumpMessages (60);

    for (int n = 0; n < 50; ++n)
        EXPECT_NEAR (second.getParameters()[n]->getValue(), (float) ((n * 7) % 50) / 49.0f, 1e-5f) << "slot " << n;

    EXPECT_EQ (customData (second).getProperty ("marker").toString(), "kept");
}
