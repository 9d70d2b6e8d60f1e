#include "SonaplexProSubProcessor.h"

#include <vesk_plugin/common/TolvaneProcessor.h>

SonaplexProSubProcessor::SonaplexProSubProcessor (const vesk::TolvaneProcessorInit& initRecord)
    : vesk::TolvaneSubProcessor (initRecord)
{
    auto& processor = *initRecord.processor;

    // Registered for good: the engine lives as long as its processor.
    for (const auto id : commandIds)
        processor.getCriticalThreadRouter().addHandler (id, *this);

    auto& router = processor.getRouter();
    inputKeyId = router.getMessageId ("processorInputKey");
    bufferKeyId = router.getMessageId ("processorBufferKey");
    prepareToPlayDataId = router.getMessageId ("prepareToPlayData");
}

SonaplexProSubProcessor::~SonaplexProSubProcessor() = default;

void SonaplexProSubProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) noexcept
{
}

void SonaplexProSubProcessor::prepareToPlay (double, int, bool)
{
    // Passing through adds no delay.
    init.processor->setLatencySamples (0);
}

void SonaplexProSubProcessor::stateRestored (const juce::String&) {}

void SonaplexProSubProcessor::handleCriticalThreadMessage (const vesk::Msg&) noexcept {}
