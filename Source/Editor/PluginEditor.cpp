#include "PluginEditor.h"

#include <Source/PluginProcessor.h>

namespace
{
juce::AudioProcessorEditor* makeEditor (Vesk_templateAudioProcessor& processor)
{
    return new Vesk_templateAudioProcessorEditor (processor);
}

// Linked as an object file into every program that shows the editor (the plug-in, the gallery,
// the tests), so the processor's own library stays free of the user interface.
const struct EditorFactoryRegistration
{
    EditorFactoryRegistration() { Vesk_templateAudioProcessor::setEditorFactory (makeEditor); }
} editorFactoryRegistration;
} // namespace

Vesk_templateAudioProcessorEditor::Vesk_templateAudioProcessorEditor (Vesk_templateAudioProcessor& processor)
    : vesk::TolvanePluginEditor (processor)
{
    setSize (standardWidth, editorHeight);
}

Vesk_templateAudioProcessorEditor::~Vesk_templateAudioProcessorEditor() = default;
