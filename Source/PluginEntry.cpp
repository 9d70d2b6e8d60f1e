#include "PluginProcessor.h"
#include "ProcessorMaking.h"

// The host's entry: one processor per plug-in instance. The module's entry point learns when the
// processor's construction begins and ends (ProcessorMaking.h): what it holds for the making
// that JUCE's wrapper does before and after is let go of here.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    sonaplex::ProcessorMaking::processorStarts();
    auto processor = std::make_unique<Vesk_templateAudioProcessor>();
    sonaplex::ProcessorMaking::processorMade();
    return processor.release();
}
