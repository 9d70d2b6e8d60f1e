#pragma once

#include <vesk_core/messaging/AudioStreamListenerManager.h>
#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_plugin/common/ErrorMessageManager.h>
#include <vesk_plugin/common/HoldingComponent.h>
#include <vesk_plugin/common/LookAndFeelVK.h>
#include <vesk_plugin/common/TolvaneInstance.h>
#include <vesk_plugin/toolkit/ObjConfig.h>
#include <vesk_plugin/toolkit/XmlComponentBuilder.h>
#include <vesk_plugin/wizards/PluginTour.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <platform/WaitingWindowEvents.h>

#include <memory>

namespace vesk
{
class TolvaneProcessor;

/** The base of a plug-in's editor window: builds the user interface from the definition in the
    processor's store into a holding component, shows waiting errors over it, asks at each
    opening until the user answers whether crash reports may be sent, counts the openings that
    start the guided tour, and turns Shift+Escape into "system/toggle_edit_gui". The question and
    the count wait until the settings file has answered (GlobalConfig::whenKnown): what the user
    answered before decides them. It paints
    black; the derived editor sets the size. While it lives the processor is known alive on the
    message thread (the host deletes an editor before its processor), and the framework's
    look-and-feel is the process's default. Message thread. */
class TolvanePluginEditor : public juce::AudioProcessorEditor,
                            public juce::DragAndDropContainer
{
public:
    /** The "settings.dat" key counting the openings that started the tour. */
    static const juce::Identifier runTourOnOpenKey;

    /** The openings (per user) that start the tour. */
    static constexpr int tourOpenings = 2;

    /** The size of the corner resizer's square, when there is one. */
    static constexpr int cornerSize = 16;

    /** Builds everything on the processor's services; see the class comment. */
    explicit TolvanePluginEditor (TolvaneProcessor& processor);

    /** Leaves the router first; deletes the built controls before the services they use. */
    ~TolvanePluginEditor() override;

    /** Opaque black. */
    void paint (juce::Graphics&) override;

    /** Exactly Shift+Escape sends "system/toggle_edit_gui" (void) and is consumed; any other key
        goes on to the parent. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** The holder takes the editor's size; the tour and the consent dialog cover it. */
    void resized() override;

    /** The first time the editor is on screen: drops the consent question when another editor
        has had it answered meanwhile, counts the opening and starts the tour while
        "RunTourOnOpen" is below tourOpenings, once the settings file has answered. An editor a
        host makes and drops unshown (as JUCE's VST3 host does to learn whether there is one)
        counts no opening. */
    void parentHierarchyChanged() override;
    /** As parentHierarchyChanged. */
    void visibilityChanged() override;

    /** Whether this editor has been on screen and counted its opening. */
    bool isOpeningCounted() const noexcept { return openingCounted; }

    /** The consent question: "Help improve this plugin?" with "Yes" (0) and "No" (1), its answer
        stored by storeCrashReportConsent. */
    std::unique_ptr<GenericDialog> createCrashReportConsentDialog();

    /** Stores "send_crash_reports" (button 0: true, else false), switches this editor's
        submissions to match and shows the visualiser again ("toggleOsc"). */
    void storeCrashReportConsent (int buttonIndex);

    /** The processor the editor shows. */
    TolvaneProcessor& getProcessor() const noexcept { return processor; }
    /** What every built control was configured from. */
    const ObjConfig& getControlConfig() const noexcept { return controlConfig; }
    /** The editor's proxy over the processor's router. */
    MessageRouterProxy& getRouterProxy() noexcept { return routerProxy; }
    /** The component holding the built user interface. */
    HoldingComponent& getHolder() noexcept { return holder; }
    /** The error display. */
    ErrorMessageManager& getErrorDisplay() noexcept { return errors; }
    /** The built controls. */
    const XmlComponentBuilder& getBuilder() const noexcept { return builder; }
    /** The guided tour over this editor ("notify/play_tour" plays it again). */
    PluginTour& getTour() noexcept { return *tour; }

    /** The consent dialog while this editor asked; null otherwise. */
    GenericDialog* getCrashConsentDialog() const noexcept { return crashConsentDialog.get(); }

private:
    void askForCrashReportConsent();
    void sendToggleOsc (const juce::String& text);
    void runTourOnOpening();
    void countOpeningOnceShown();
    void countOpening();

    MessageRouterProxy routerProxy;
    HoldingComponent holder;
    ErrorMessageManager errors;
    AudioStreamListenerManager streams;
    ObjConfig controlConfig;
    TolvaneProcessor& processor;
    // Lets the message thread reach the processor while this editor lives.
    TolvaneInstance::ProcessorInUse processorInUse;
    juce::SharedResourcePointer<LookAndFeelVK> lookAndFeel;
    // The process's tooltip window, shared by the editors open, in the look-and-feel above.
    juce::SharedResourcePointer<juce::TooltipWindow> tooltipWindow;
    // After the services above: a control may use them in its destructor (a meter leaves its
    // stream), so the controls go first.
    XmlComponentBuilder builder;
    std::unique_ptr<GenericDialog> crashConsentDialog;
    std::unique_ptr<juce::ResizableCornerComponent> cornerResizer;
    std::unique_ptr<AutoMessageHandler<MessageRouterProxy>> messages;
    // Over the built interface, whose components its steps point at.
    std::unique_ptr<PluginTour> tour;
    bool openingShown = false;
    bool openingCounted = false;
    // A click that a paint's completion check reads ahead would otherwise wait for the pointer
    // to move; most likely when the machine is busy.
    sonaplex::platform::WaitingWindowEvents waitingEvents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvanePluginEditor)
};
} // namespace vesk
