#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/PluginProcessor.h>
#include <Source/SonaplexProSubProcessor.h>

#include <MessagePump.h>
#include <platform/ProductFolders.h>
#include <vesk_core/utils/SystemErrorBuffer.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Fully wet at full volume, so anything heard comes from the voices.
void prepareWet (Vesk_templateAudioProcessor& p)
{
    p.prepareToPlay (48000.0, 256);

    for (const int slot : {0, 1})
        p.getParameters()[slot]->setValueNotifyingHost (1.0f);

    juce::AudioBuffer<float> empty (2, 1);
    empty.clear();
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);
    p.prepareToPlay (48000.0, 256);
}

juce::String allRecordTexts()
{
    auto* buffer = vesk::SystemErrorBuffer::getInstance();
    return buffer != nullptr && buffer->getNumRecords() > 0 ? buffer->getFirstRecord().toReportText() : juce::String();
}
} // namespace

TEST (SubProcessorBadInput, AStateNamingAMissingLibraryIsReportedAndTheWetPathStaysSilent)
{
    if (auto* buffer = vesk::SystemErrorBuffer::getInstance())
        buffer->clearRecords();

    Vesk_templateAudioProcessor processor;
    prepareWet (processor);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    auto* other = xml->getChildByName ("other") != nullptr ? xml->getChildByName ("other") : xml->createNewChildElement ("other");
    auto* customData = other->getChildByName ("customPresetData") != nullptr ? other->getChildByName ("customPresetData") : other->createNewChildElement ("customPresetData");
    const auto missing = sonaplex::platform::getLibrariesFolder().getChildFile ("No Such Library");
    missing.deleteRecursively();

    for (int v = 0; v < 4; ++v)
    {
        auto* node = customData->getChildByName (kLibraryDataTreeType + juce::String (v));
        if (node == nullptr)
            node = customData->createNewChildElement (kLibraryDataTreeType + juce::String (v));
        node->setAttribute (kLibraryPropertyIds[0], missing.getFullPathName());
    }

    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    processor.setStateInformation (edited.getData(), (int) edited.getSize());

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    bool silent = true;
    const auto reported = sonaplex::test::pumpUntil ([&]
                                                     {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                block.setSample (ch, i, 0.25f * std::sin (0.05f * (float) i));

        processor.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                silent = silent && block.getSample (ch, i) == 0.0f;

        return allRecordTexts().isNotEmpty(); },
                                                     20000);

    EXPECT_TRUE (silent);
    EXPECT_TRUE (reported) << allRecordTexts();
}
