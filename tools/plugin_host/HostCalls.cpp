#include "HostCalls.h"

#include <iostream>

namespace sonaplex::host
{
juce::Result openFirstType (const juce::StringArray& positional, HostedPlugin& hosted, juce::PluginDescription& description)
{
    if (const auto opened = openNamedPlugin (positional, hosted); opened.failed())
        return opened;
    juce::OwnedArray<juce::PluginDescription> types;
    hosted.format->findAllTypesForFile (types, hosted.identifier);
    if (types.isEmpty())
        return juce::Result::fail ("no plug-in found in " + hosted.identifier);
    description = *types[0];
    return juce::Result::ok();
}

bool makeInstance (const TimedCall& timed, HostedPlugin& hosted, const juce::PluginDescription& description, std::unique_ptr<juce::AudioPluginInstance>& plugin, const char* step)
{
    juce::String error;
    if (!timed (step, [&]
                { plugin = hosted.format->createInstanceFromDescription (description, sessionRate, sessionBlockSize, error); }))
        return false;
    if (plugin == nullptr)
        std::cout << "FAIL: could not load the plug-in: " << error << std::endl;
    return plugin != nullptr;
}

bool play (const TimedCall& timed, juce::AudioPluginInstance& plugin, int blocks)
{
    juce::AudioBuffer<float> block (2, sessionBlockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < blocks; ++i)
    {
        block.clear();
        block.setSample (0, 0, 0.5f);
        if (!timed ("process", [&]
                    { plugin.processBlock (block, midi); }))
            return false;
    }
    return true;
}

bool restorePrepareAndPlay (const TimedCall& timed, juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state, int blocks)
{
    return timed ("restore state", [&]
                  { plugin.setStateInformation (state.getData(), (int) state.getSize()); })
           && timed ("prepare", [&]
                     {
                         plugin.setPlayConfigDetails (2, 2, sessionRate, sessionBlockSize);
                         plugin.prepareToPlay (sessionRate, sessionBlockSize); })
           && play (timed, plugin, blocks);
}

bool openEditor (const TimedCall& timed, juce::AudioPluginInstance& plugin, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    if (!timed ("open editor", [&]
                {
                    editor.reset (plugin.createEditorIfNeeded());
                    if (editor != nullptr)
                    {
                        sizeEmbeddingWindows (*editor);
                        editor->setTopLeftPosition (0, 0);
                        editor->addToDesktop (0);
                        editor->setVisible (true);
                    } }))
        return false;
    if (editor == nullptr)
        std::cout << "FAIL: the plug-in made no editor" << std::endl;
    return editor != nullptr;
}

bool closeEditor (const TimedCall& timed, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    return timed ("close editor", [&]
                  {
                      editor->setVisible (false);
                      pumpFor (50);
                      drainMessages();
                      editor.reset(); });
}

bool makeUnreadable (juce::MemoryBlock& state)
{
    const juce::String notAState ("this is no state of the plug-in's");
    if (replacePluginChunk (state, juce::MemoryBlock (notAState.toRawUTF8(), notAState.getNumBytesAsUTF8())))
        return true;
    std::cout << "FAIL: the host's state of the plug-in is none of the forms JUCE's hosting keeps" << std::endl;
    return false;
}
} // namespace sonaplex::host
