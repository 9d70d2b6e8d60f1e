#include "PluginEditor.h"

#include "UIHolderViewport.h"

#include <Source/Constants/DialogFolders.h>
#include <Source/Constants/SharedIdentifiers.h>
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
    getErrorDisplay().setPathFolders (getDialogPathFolders());

    // The main view set the width from the stored state while it was built, before it was in
    // this editor: now that it is, a state with the dynamic-input panel open opens at 1080.
    for (const auto& control : getBuilder().getControls())
        if (auto* view = dynamic_cast<UIHolderViewport*> (control.get()))
            view->updateEditorSize();

    // Missing audio files found while no editor was open are shown now, in the built window.
    auto& router = processor.getRouter();
    router.sendMessage ({router.getMessageId (kTellMissingAudioFilesKey), {}});
}

Vesk_templateAudioProcessorEditor::~Vesk_templateAudioProcessorEditor() = default;
