#include "PluginProcessor.h"

// The host's entry: one processor per plug-in instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Vesk_templateAudioProcessor();
}
