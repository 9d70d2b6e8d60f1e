#include "PluginProcessor.h"

#include "SonaplexProConfigurationTarget.h"
#include "SonaplexProSubProcessor.h"
#include "TessivDefinition.h"

#include <atomic>

namespace
{
std::atomic<Vesk_templateAudioProcessor::EditorFactory> editorFactory{nullptr};

std::unique_ptr<vesk::TolvaneSubProcessor> makeSubProcessor (const vesk::TolvaneProcessorInit& init)
{
    return std::make_unique<SonaplexProSubProcessor> (init);
}
} // namespace

Vesk_templateAudioProcessor::Vesk_templateAudioProcessor()
    : vesk::TolvaneProcessor (std::make_unique<TessivDefinition>(),
                              makeSubProcessor,
                              BusesProperties()
                                  .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                  .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                              vesk::TolvaneProcessor::TimerStart::byDerivedClass)
{
    // The target's router handlers and store watchers are the message thread's: they go with the
    // instance, on that thread.
    presetTarget = &keepWithInstance (std::make_unique<SonaplexProConfigurationTarget> (getRouter(), &getStore(), &getTargets()));
    presetTarget->loadDefaultPreset();
    refreshStateSnapshot();
    getStateInformation (openingState);
    startProcessorTimer();
}

bool Vesk_templateAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void Vesk_templateAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    vesk::TolvaneProcessor::setStateInformation (data, sizeInBytes);

    if (auto* engine = getSubProcessor())
        engine->stateRestored ({});
}

const juce::String Vesk_templateAudioProcessor::getProgramName (int index)
{
    return index == 0 ? "Default" : juce::String();
}

void Vesk_templateAudioProcessor::setCurrentProgram (int index)
{
    // JUCE's LV2 wrapper applies the listed preset through here: a name that did nothing would
    // promise what it does not keep.
    if (index == 0 && !openingState.isEmpty())
        setStateInformation (openingState.getData(), (int) openingState.getSize());
}

void Vesk_templateAudioProcessor::setEditorFactory (EditorFactory factory) noexcept
{
    editorFactory = factory;
}

juce::AudioProcessorEditor* Vesk_templateAudioProcessor::createEditor()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The previous editor is only forgotten: the host owns and deletes it.
    editor = nullptr;

    if (const auto factory = editorFactory.load())
        editor = factory (*this);

    return editor.getComponent();
}
