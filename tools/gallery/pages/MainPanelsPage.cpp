// The editor's main panels on the real plug-in store: the left half (XY pad controls and voice
// tabs, the transient tab open), the dynamic-input panel in MIDI mode, the master controls, the header, the overlay
// gradient and the slide switches.

#include "../GalleryPage.h"

#include <Source/Constants/SharedIdentifiers.h>
#include <Source/Panels/AudioControlsView.h>
#include <Source/Panels/DynamicInputPanel.h>
#include <Source/Panels/MasterControlsPanel.h>
#include <Source/Panels/Overlay.h>
#include <Source/Panels/SwitchLookAndFeel.h>
#include <Source/Panels/TopPanel.h>
#include <Source/PluginProcessor.h>
#include <vesk_core/messaging/AudioStreamListenerManager.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_plugin/store/Store.h>

namespace sonaplex::gallery
{
namespace
{
    /** The processor and the services an editor hands its panels. */
    struct PluginServices
    {
        // The proxy and the streams are built from the finished processor, so processor has to
        // stay the first member declared. Everything config then points at belongs to this object
        // or to its processor, so config is good only while this PluginServices lives and stays in
        // place.
        PluginServices()
            : proxy (processor.getRouter())
            , streams (processor.getAudioStreams())
        {
            config.router = &proxy;
            config.store = &processor.getStore();
            config.processor = &processor;
            config.targets = &processor.getTargets();
            config.streams = &streams;
            config.path = "ui_holder_viewport";

            // Only the direct children of the definition are looked at. The loop does not stop at
            // a match, so with two objects of this name the later one would be kept, and with none
            // config.node stays as it was made.
            for (auto object : processor.getStore().getDefinition())
                if (object.getProperty ("name").toString() == "ui_holder_viewport")
                    config.node = object;

            // MIDI mode, so the side panel shows its disabled rows too.
            processor.getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr).getOrCreateChildWithName (kNonAutomatableParamTreeType, nullptr).setProperty ("pButtonStateMidiModeOn", true, nullptr);
        }

        Vesk_templateAudioProcessor processor;
        vesk::MessageRouterProxy proxy;
        vesk::AudioStreamListenerManager streams;
        vesk::ObjConfig config;
    };

    // The panels are plain members and are only added to the page as children, so the page does
    // not delete them through the component tree. All panels built with a config share the one in
    // services, and so one processor, store and router proxy.
    class MainPanelsPage : public juce::Component
    {
    public:
        MainPanelsPage()
        {
            const char* names[] = {"Glass Bells", "Tin Drums", "Choir Pads", "Sub Bass"};
            for (int voice = 0; voice < 4; ++voice)
                audioControls.setVoiceButtonText (voice, names[voice]);

            // This replaces the plain name the loop gave voice 3, so its button reads "Sub Bass
            // DELETED". The missing flag comes before the voice number in the next call, the
            // reverse of setVoiceButtonText.
            audioControls.setVoiceButtonText (3, juce::String (names[3]) + " DELETED");
            audioControls.setVoiceLibraryMissing (true, 3);
            audioControls.configure();
            audioControls.setSelectedVoice (0);
            audioControls.showVoice (0);
            // The transient tab, with its engine switched off on voice 0: the knobs disabled.
            audioControls.getVoiceTabs (0).setCurrentTabIndex (1);
            dynamicInput.configure();

            // Order matters only where children overlap: JUCE draws later ones in front. The
            // bounds in resized() keep all seven apart.
            for (auto* c : std::initializer_list<juce::Component*>{&audioControls, &dynamicInput, &masterControls, &topPanel, &overlay, &switchOn, &switchOff})
                addAndMakeVisible (c);

            switchOn.setButtonText ("On/Off");
            switchOff.setButtonText ("Limiter");
            // The state is set without a notification, as nothing here should react to it. The
            // other switch keeps the off state a JUCE button starts with, so both positions are on
            // show.
            switchOn.setToggleState (true, juce::dontSendNotification);
            switchOn.setLookAndFeel (&switchLookAndFeel);
            switchOff.setLookAndFeel (&switchLookAndFeel);
        }

        ~MainPanelsPage() override
        {
            // Components do not own their look-and-feel, so the switches let go of it before any
            // member is destroyed. The teardown then does not hang on the order in which the
            // members are declared.
            switchOn.setLookAndFeel (nullptr);
            switchOff.setLookAndFeel (nullptr);
        }

        void resized() override
        {
            // Two columns 360 wide with a gap of 10, so the second starts at 370. The upper panels
            // end at 525 and the lower row starts at 535; the switches stand to the right, from
            // 750.
            audioControls.setBounds (0, 0, 360, 525);
            dynamicInput.setBounds (370, 0, 360, 525);
            masterControls.setBounds (0, 535, 360, 159);
            topPanel.setBounds (370, 535, 360, 75);
            overlay.setBounds (370, 615, 360, 80);
            switchOn.setBounds (750, 20, 50, 100);
            switchOff.setBounds (820, 20, 50, 100);
        }

    private:
        // Must stay above the panels: their initialisers read services.config, and since members
        // are destroyed in reverse order the processor outlives the panels.
        PluginServices services;
        AudioControlsView audioControls{services.config};
        DynamicInputPanel dynamicInput{services.config};
        MasterControlsPanel masterControls{services.config};
        TopPanel topPanel;
        Overlay overlay;
        SwitchLookAndFeel switchLookAndFeel;
        juce::ToggleButton switchOn, switchOff;
    };

    // The lambda holds no page. Each call builds a new one with a processor of its own, so changes
    // to one page's store do not come from another page's panels.
    const GalleryPageRegistration mainPanelsPage ("mainpanels", []
                                                  { return std::make_unique<MainPanelsPage>(); });
} // namespace
} // namespace sonaplex::gallery
