#pragma once

#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/PluginProcessor.h>
#include <Source/SonaplexProSubProcessor.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace sonaplex::test
{
/** Renders the input (both channels) in 256-sample blocks; the left output, lined up with the input. */
inline std::vector<float> renderWet (Vesk_templateAudioProcessor& processor, const std::vector<float>& input)
{
    std::vector<float> output (input.size(), 0.0f);
    juce::MidiBuffer midi;

    for (size_t position = 0; position + 256 <= input.size(); position += 256)
    {
        juce::AudioBuffer<float> block (2, 256);
        block.copyFrom (0, 0, input.data() + position, 256);
        block.copyFrom (1, 0, input.data() + position, 256);
        processor.processBlock (block, midi);
        std::copy (block.getReadPointer (0), block.getReadPointer (0) + 256, output.begin() + (long) position);
    }

    return output;
}

/** Root mean square of x from from to to (the end by default); 0 for no samples. */
inline double rmsOf (const std::vector<float>& x, size_t from, size_t to = std::numeric_limits<size_t>::max())
{
    to = std::min (to, x.size());
    double sum = 0.0;

    for (auto i = from; i < to; ++i)
        sum += (double) x[i] * x[i];

    return to > from ? std::sqrt (sum / (double) (to - from)) : 0.0;
}

inline SonaplexProSubProcessor& engineOf (Vesk_templateAudioProcessor& p)
{
    return *dynamic_cast<SonaplexProSubProcessor*> (p.getSubProcessor());
}

/** Sets a host parameter by its real value, through the text the host would type. */
inline void setReal (Vesk_templateAudioProcessor& p, int slot, float real)
{
    auto* parameter = p.getParameters()[slot];
    parameter->setValueNotifyingHost (parameter->getValueForText (juce::String (real)));
}

/** Host values reach the audio side in the first block; the second prepare starts the stream clean. */
inline void prepareWith (Vesk_templateAudioProcessor& p, double rate, int block, const std::map<int, float>& values)
{
    p.prepareToPlay (rate, block);

    for (const auto& [slot, value] : values)
        setReal (p, slot, value);

    juce::AudioBuffer<float> empty (2, 1);
    empty.clear();
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);
    p.prepareToPlay (rate, block);
}

/** The state p saves, with every voice's library path rewritten to path (empty when the state
    is no binary XML). */
inline juce::MemoryBlock stateNamingLibrary (Vesk_templateAudioProcessor& p, const juce::String& path)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (xml == nullptr)
        return {};
    auto* other = xml->getChildByName ("other") != nullptr ? xml->getChildByName ("other") : xml->createNewChildElement ("other");
    auto* customData = other->getChildByName ("customPresetData") != nullptr ? other->getChildByName ("customPresetData") : other->createNewChildElement ("customPresetData");

    for (int v = 0; v < SonaplexProSubProcessor::numVoices; ++v)
    {
        auto* node = customData->getChildByName (kLibraryDataTreeType + juce::String (v));
        if (node == nullptr)
            node = customData->createNewChildElement (kLibraryDataTreeType + juce::String (v));
        node->setAttribute (kLibraryPropertyIds[0], path);
    }

    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    return edited;
}

/** Rewrites the library path of every voice in the saved state and restores it, as a host
    restoring a session does. */
inline void restoreStateNamingLibrary (Vesk_templateAudioProcessor& p, const juce::String& path)
{
    const auto edited = stateNamingLibrary (p, path);
    if (edited.getSize() > 0)
        p.setStateInformation (edited.getData(), (int) edited.getSize());
}
} // namespace sonaplex::test
