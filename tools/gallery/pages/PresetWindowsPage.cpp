// The preset saver's name dialog, pre-filled, over an editor of the plug-in's size (720 x 625) at
// the page's origin: page "presets". The dialog looks for an editor to cover, so the page holds a
// bare one over a processor that does nothing.

#include "../GalleryPage.h"

#include <Source/Default Windows/SonaplexProSavePresetDialog.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace sonaplex::gallery
{
namespace
{
    class BareEditor : public juce::AudioProcessorEditor
    {
    public:
        explicit BareEditor (juce::AudioProcessor& p)
            : juce::AudioProcessorEditor (p)
        {
            setSize (720, 625);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };

    class PresetWindowsPage : public juce::Component
    {
    public:
        PresetWindowsPage()
        {
            addAndMakeVisible (editor);
            editor.addAndMakeVisible (inside);
            nameDialog = showNameEntryDialog ("Save Preset", "Enter preset name", &inside, "Warm Pad");
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff0f151a)); }

    private:
        juce::AudioProcessorGraph processor;
        BareEditor editor{processor};
        juce::Component inside;
        std::unique_ptr<SonaplexProSavePresetDialog> nameDialog;
    };

    const GalleryPageRegistration presetWindowsPage ("presets", []
                                                     { return std::make_unique<PresetWindowsPage>(); });
} // namespace
} // namespace sonaplex::gallery
