#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace sonaplex::host
{
/** An instance's editor shown in a window (under an X server), as a host shows one: the thread that
    shows it then runs the plug-in's message loop (VST3's run loop, LV2's idle calls), and so is the
    plug-in's message thread. Closed as a host closes it: hidden, then deleted, every message it
    left handled while it exists. */
class ShownEditor
{
public:
    /** Shows the instance's editor; null, and the failure, when it makes none or its window does
        not come up. */
    static std::unique_ptr<ShownEditor> show (juce::AudioPluginInstance& instance, juce::String& error);
    ~ShownEditor();

    ShownEditor (const ShownEditor&) = delete;
    ShownEditor& operator= (const ShownEditor&) = delete;

    juce::AudioProcessorEditor& get() const noexcept { return *editor; }

private:
    explicit ShownEditor (std::unique_ptr<juce::AudioProcessorEditor> shown);

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace sonaplex::host
