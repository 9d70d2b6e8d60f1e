#include "TolvaneSubProcessor.h"

namespace vesk
{
TolvaneSubProcessor::TolvaneSubProcessor (const TolvaneProcessorInit& initRecord)
    : init (initRecord)
    , parameterTable (initRecord.parameterTable)
    , sampleRate (initRecord.sampleRate)
    , builtByProcessor (initRecord.builtByProcessor)
{
}

void TolvaneSubProcessor::prepareToPlay (double, int, bool) {}

void TolvaneSubProcessor::allocateBuffers() {}

void TolvaneSubProcessor::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

void TolvaneSubProcessor::waitForPendingWork (double) {}
} // namespace vesk
