#pragma once

#include "KnobController.h"
#include "PanelSupport.h"
#include "TransientEngineControlsUI.h"
#include "VoiceTabbedComponent.h"
#include "XYPadControlsView.h"

#include <CommonSource/Audio/NonAutomatableParamPaths.h>

#include <array>
#include <memory>

/** The left half of the main view: the XY pad controls above one tabbed panel per voice
    ("Voice Controls", "Transient Controls"), all four panels in one rectangle with the selected
    voice's in front. Message thread. */
class AudioControlsView : public juce::Component,
                          public vesk::XmlComponentInterface,
                          public juce::Button::Listener
{
public:
    /** The view on the main view's construction context. */
    explicit AudioControlsView (const vesk::ObjConfig& config);
    ~AudioControlsView() override;

    juce::Component* getComponent() override { return this; }

    /** Configures the XY pad controls, reloads both tabs of every voice, then restores the tabs. */
    void configure() override;

    /** The XY pad controls. */
    XYPadControlsView& getXYPadControlsView() noexcept { return *xyPadControls; }
    /** The XY pad controls' selected voice. */
    int getSelectedVoice() const { return xyPadControls->getSelectedVoice(); }
    /** Selects the voice's button alone, without notification. */
    void setSelectedVoice (int voice) { xyPadControls->setSelectedVoice (voice); }
    /** Brings the voice's tabs to the front (with focus) and turns its voice button on, without
        notification; other voice buttons are left as they are. */
    void showVoice (int voice);
    /** Sets the voice button's text. */
    void setVoiceButtonText (int voice, const juce::String& text) { xyPadControls->setVoiceButtonText (voice, text); }
    /** Marks the voice's library as missing (its button then draws the missing face). */
    void setVoiceLibraryMissing (bool missing, int voice);
    /** Opens each voice's stored tab ("voiceTabIndex_" + voice; not a number reads 0). */
    void restoreVoiceTabs();

    /** A voice's tabs (0..3). */
    VoiceTabbedComponent& getVoiceTabs (int voice) { return *voiceTabs[(size_t) voice]; }
    /** A voice's "Voice Controls" content (0..3). */
    KnobController& getKnobController (int voice) { return *knobControllers[(size_t) voice]; }
    /** A voice's "Transient Controls" content (0..3). */
    TransientEngineControlsUI& getTransientControls (int voice) { return *transientControls[(size_t) voice]; }

    void buttonClicked (juce::Button*) override {}
    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int numVoices = 4;

private:
    /** Everything paint() draws: the same at one size. */
    void paintBackground (juce::Graphics& g);

    CoveringPaintCache paintCache;
    StretchedImage backgroundImage;
    std::array<std::unique_ptr<KnobController>, numVoices> knobControllers;
    std::array<std::unique_ptr<TransientEngineControlsUI>, numVoices> transientControls;
    std::array<std::unique_ptr<VoiceTabbedComponent>, numVoices> voiceTabs;
    std::unique_ptr<XYPadControlsView> xyPadControls;
    std::unique_ptr<sonaplex::audio::NonAutomatableParamPaths> nonAutomatableParamPaths;

    JUCE_DECLARE_NON_COPYABLE (AudioControlsView)
};
