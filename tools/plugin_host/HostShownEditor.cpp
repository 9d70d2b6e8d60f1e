#include "HostShownEditor.h"
#include "HostSupport.h"

namespace sonaplex::host
{
std::unique_ptr<ShownEditor> ShownEditor::show (juce::AudioPluginInstance& instance, juce::String& error)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
    if (editor == nullptr)
    {
        error = "the plug-in made no editor";
        return nullptr;
    }
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto shown = std::unique_ptr<ShownEditor> (new ShownEditor (std::move (editor)));
    if (!waitFor ([&]
                  { return shown->get().isShowing() && shown->get().getPeer() != nullptr; },
                  60000))
    {
        error = "the editor's window did not come up";
        return nullptr;
    }
    return shown;
}

ShownEditor::ShownEditor (std::unique_ptr<juce::AudioProcessorEditor> shown)
    : editor (std::move (shown))
{
}

ShownEditor::~ShownEditor()
{
    editor->setVisible (false);
    drainMessages();
    editor.reset();
    drainMessages();
}
} // namespace sonaplex::host
