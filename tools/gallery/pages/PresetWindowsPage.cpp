// The preset windows over an editor of the plug-in's size (720 x 625) at the page's origin, since
// they look for an editor to cover. Page "presets": the preset saver's name dialog, pre-filled,
// over a processor that does nothing. Page "preset-manager": the preset manager in its frame, built
// from the plug-in's definition on the plug-in's own processor and opened by its message; it lists
// whatever the user presets root holds.

#include "../GalleryPage.h"

#include <Source/Default Windows/SonaplexProSavePresetDialog.h>
#include <Source/PluginProcessor.h>
#include <vesk_core/messaging/AudioStreamListenerManager.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_plugin/store/Store.h>
#include <vesk_plugin/toolkit/ObjConfig.h>
#include <vesk_plugin/toolkit/XmlComponentFactory.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace sonaplex::gallery
{
namespace
{
    // Gives the preset windows a real AudioProcessorEditor to find, with no controls of its own.
    // The size is set in the constructor, as JUCE expects of an editor, and the pages here never
    // change it.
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
        // The editor joins the page and inside joins the editor before the dialog is asked for, so
        // a search upwards from inside meets the editor. inside gets no bounds and stays empty in
        // size: it is a place in the component tree, not something to look at.
        PresetWindowsPage()
        {
            addAndMakeVisible (editor);
            editor.addAndMakeVisible (inside);
            nameDialog = showNameEntryDialog ("Save Preset", "Enter preset name", &inside, "Warm Pad");
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff0f151a)); }

    private:
        // An empty graph is a ready-made concrete AudioProcessor, enough for the editor to refer
        // to. It is declared before the editor so that it outlives it.
        juce::AudioProcessorGraph processor;
        BareEditor editor{processor};
        juce::Component inside;
        // Declared last, so the dialog is destroyed first, while inside and the editor are still
        // there.
        std::unique_ptr<SonaplexProSavePresetDialog> nameDialog;
    };

    class PresetManagerPage : public juce::Component
    {
    public:
        PresetManagerPage()
            : proxy (processor.getRouter())
            , streams (processor.getAudioStreams())
        {
            // The config is local to the constructor, but what its pointers lead to are members of
            // the page or parts of its processor, which live on after the constructor returns.
            vesk::ObjConfig config;
            config.router = &proxy;
            config.store = &processor.getStore();
            config.processor = &processor;
            config.targets = &processor.getTargets();
            config.streams = &streams;
            config.path = "Main Preset Manager";
            // The path doubles as the name to search for. If nothing matches, findObject returns
            // an invalid tree; reading a property from that is harmless in JUCE, and the null
            // check below covers the case where no component is made.
            config.node = findObject (processor.getStore().getDefinition(), config.path);

            addAndMakeVisible (editor);
            window.reset (vesk::createXmlComponent (config.node.getProperty ("type").toString(), config));

            if (window != nullptr)
            {
                // The window is attached to the editor first and only then told to open. The
                // message goes through the processor's own router, the same one the proxy in the
                // config was built on.
                window->attachTo (&editor);
                auto& router = processor.getRouter();
                router.sendMessage ({router.getMessageId ("notify/open_preset_manager_with_instance_tag"), "plugin_presets"});
            }
        }

        // The window goes first, ahead of the editor it is attached to and the proxy, streams and
        // processor its config pointed at.
        ~PresetManagerPage() override { window.reset(); }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff0f151a)); }

    private:
        // Searches depth first: each child is tested, then everything below it, before the next
        // child. A child with the right name but no "type" is not accepted, yet its own children
        // are still searched. The node passed in is not tested itself.
        static juce::ValueTree findObject (const juce::ValueTree& node, const juce::String& name)
        {
            for (const auto& child : node)
            {
                if (child.getProperty ("name").toString() == name && child.hasProperty ("type"))
                    return child;

                if (auto found = findObject (child, name); found.isValid())
                    return found;
            }

            return {};
        }

        // The proxy, the streams and the editor are all built from the processor, so it stays
        // first in the list and is destroyed last.
        Vesk_templateAudioProcessor processor;
        vesk::MessageRouterProxy proxy;
        vesk::AudioStreamListenerManager streams;
        BareEditor editor{processor};
        std::unique_ptr<vesk::XmlComponentInterface> window;
    };

    // Two separate pages are registered from here, each under its own name and each building its
    // own processor when its lambda is called.
    const GalleryPageRegistration presetManagerPage ("preset-manager", []
                                                     { return std::make_unique<PresetManagerPage>(); });
    const GalleryPageRegistration presetWindowsPage ("presets", []
                                                     { return std::make_unique<PresetWindowsPage>(); });
} // namespace
} // namespace sonaplex::gallery
