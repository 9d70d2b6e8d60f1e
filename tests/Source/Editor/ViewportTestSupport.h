#pragma once

#include "EditorTestSupport.h"

#include <Source/Editor/PluginEditor.h>
#include <Source/Editor/UIHolderViewport.h>
#include <Source/PluginProcessor.h>

namespace editor_test
{
/** The real processor with its editor open at 720 x 625 and the consent question answered, and
    the main view the editor built. */
struct OpenEditor
{
    OpenEditor()
    {
        waitForSettings (processor);
        processor.getStore().getGlobalConfig().setValue ("send_crash_reports", true);
        open();
    }

    void open()
    {
        editor.reset (dynamic_cast<Vesk_templateAudioProcessorEditor*> (processor.createEditor()));
        view = nullptr;

        for (const auto& control : editor->getBuilder().getControls())
            if (auto* candidate = dynamic_cast<UIHolderViewport*> (control.get()))
                view = candidate;
    }

    /** A node below "/current/other/customPresetData" (created when missing). */
    juce::ValueTree customNode (const juce::String& type)
    {
        return processor.getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr).getOrCreateChildWithName (type, nullptr);
    }

    void send (const juce::String& address, const juce::var& value)
    {
        auto& router = processor.getRouter();
        router.sendMessage ({router.getMessageId (address), value});
    }

    void send (int id, const juce::var& value) { processor.getRouter().sendMessage ({id, value}); }

    /** The view's bounds in the editor. */
    juce::Rectangle<int> inEditor (juce::Component& c) { return editor->getLocalArea (c.getParentComponent(), c.getBounds()); }

    Vesk_templateAudioProcessor processor;
    std::unique_ptr<Vesk_templateAudioProcessorEditor> editor;
    UIHolderViewport* view = nullptr;
};
} // namespace editor_test
