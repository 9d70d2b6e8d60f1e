#pragma once

#include "LibraryViewSlot.h"

#include <CommonSource/Audio/ActiveVoiceTreePaths.h>
#include <CommonSource/Audio/NonAutomatableParamPaths.h>
#include <CommonSource/Audio/PresetChangedPaths.h>
#include <Source/LibraryBrowser/LibraryViewTopBar.h>
#include <Source/Panels/AudioControlsView.h>
#include <Source/Panels/XYPadControlsView.h>
#include <vantric/ui/VantricCompressorComponent.h>
#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_plugin/toolkit/ParameterGesture.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class DynamicInputPanel;
class MasterControlsPanel;
class OscilloscopeArea;
class SwitchLookAndFeel;
class TopPanel;
class UsageAnalytics;

/**
    The editor's main view below the top bar (type "ui_holder_viewport"): it builds, owns, stacks
    and lays out every panel (the header, the voice controls on the left, the library top bar,
    the visualiser or the voice's library view on the right above the master tabs, and the
    dynamic-input panel while the editor is 1080 wide), and keeps them, the store and the
    editor's width in step: voice choice, library views, back and dynamic-input buttons, preset
    changes, the compressor panel's settings, pop-up windows ("toggleOsc") and the readiness of
    the four voices' libraries. Message thread.
*/
class UIHolderViewport : public juce::Component,
                         public XYPadControlsView::Listener,
                         public vesk::XmlComponentInterface,
                         public LibraryViewSlot::Listener,
                         public LibraryViewTopBar::Listener,
                         public sonaplex::audio::PresetChangedPaths::UiThreadListener,
                         public juce::Slider::Listener,
                         public vantric::VantricAudioEffectUI::Listener
{
public:
    /** What the lower right area shows. */
    enum LowerViewMode
    {
        visualiserMode = 0,
        libraryListMode = 1,
        sampleBrowserMode = 2,
        versionPopupMode = 3,
        loadingWindowMode = 4
    };

    static constexpr int numVoices = 4;

    /** The editor's width without and with the dynamic-input panel, and its height. */
    static constexpr int standardWidth = 720;
    static constexpr int widthWithDynamicInput = 1080;
    static constexpr int editorHeight = 625;

    /** Builds and stacks every panel; shows voice 0's library view, the visualiser mode. */
    explicit UIHolderViewport (const vesk::ObjConfig& config);
    ~UIHolderViewport() override;

    juce::Component* getComponent() override { return this; }

    /** Configures the panels, reports each voice's stored library, binds the compressor panel and
        shows what the store holds (as a preset change does). */
    void configure() override;

    /** Opaque black. */
    void paint (juce::Graphics&) override;
    /** Lays the panels out for the width (the dynamic-input panel beyond 720), then applies the
        lower-view mode. */
    void resized() override;

    /** Shows what the lower-view mode asks for. */
    void updateLowerView();

    /** A pop-up window opened or closed ("toggleOsc"); payloads other than the known texts are ignored. */
    void handleToggleOsc (const juce::var& payload);

    /** Every voice has loaded (8008 false): library views or visualiser, as the oscilloscope stands. */
    void libraryLoadingFinished();

    /** The editor takes 1080 x 625 while the stored dynamic-input state is open, else 720 x 625. */
    void updateEditorSize();

    /** Sets the compressor panel's controls from the store, silently. */
    void pushCompressorValues();

    /** The first index whose entry contains name, ignoring case (0 for an empty name in a
        non-empty list); -1 when none does. */
    static int indexOfEntryContaining (const juce::StringArray& list, const juce::String& name);

    /** A voice index 0..3 from a message or the store (a whole number, also as text); -1 for
        anything else. */
    static int readVoiceNumber (const juce::var& value);

    /** Whether a library of that name has its folder in the libraries folder; a name that is not
        one folder name never has. Looks at the disk: never on the message thread. */
    static bool isLibraryFolderPresent (const juce::String& libraryName);

    /** Whether the voice's name box waits for the look at its library's folder (off the message
        thread) that decides whether it says DELETED; it shows what it showed meanwhile. */
    bool isLookingForVoiceLibrary (int voice) const;

    void voiceButtonClicked (XYPadControlsView* view, int voice) override;
    void backPressed() override;
    void voiceSelected (int voice) override;
    void dynamicInputPanelToggled (bool open) override;
    void libraryNameChanged (LibraryViewSlot* view, juce::String libraryName) override;
    void sampleBrowserOpened (LibraryViewSlot* view) override;
    void libraryDeletionRequested (juce::String libraryName) override;
    /** Counts a voice ready (0..3; other numbers are ignored); at four, sends 8008 false once. A
        load that begins (8008 true) starts the count afresh. */
    void libraryViewReady (int voice) override;
    void presetChanged() override;
    void sliderValueChanged (juce::Slider* slider) override;
    /** A compressor control's drag reaches the host as one change gesture. */
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void parameterChanged (juce::String controlId, float value) override;

    int getLowerViewMode() const noexcept { return lowerViewMode; }
    int getSavedLowerViewMode() const noexcept { return savedLowerViewMode; }
    /** The selected voice of the voice controls. */
    int getCurrentVoice() const;
    /** How many voices have reported ready since the last completed round. */
    int getNumReadyVoices() const noexcept;

    LibraryViewTopBar& getLibraryTopBar() noexcept { return libraryTopBar; }
    AudioControlsView& getAudioControlsView() noexcept { return *audioControlsView; }
    LibraryViewSlot& getLibraryView (int voice) { return *libraryViews[(size_t) voice]; }
    TopPanel& getTopPanel() noexcept { return *topPanel; }
    OscilloscopeArea& getOscilloscope() noexcept { return *oscilloscope; }
    DynamicInputPanel& getDynamicInputPanel() noexcept { return *dynamicInputPanel; }
    MasterControlsPanel& getMasterControlsPanel() noexcept { return *masterControlsPanel; }
    vantric::VantricCompressorComponent& getCompressorPanel() noexcept { return *compressorPanel; }
    juce::TabbedComponent& getMasterTabs() noexcept { return *masterTabs; }

private:
    void buildCompressorPanel();
    /** The host parameter attribute a compressor control writes; empty for none. */
    static juce::String compressorAttributeOf (const juce::Slider& slider);
    void showVoiceControls (int voice);
    void send (const juce::String& address, const juce::var& value);
    juce::AudioProcessorEditor* findEditor() const;
    int readStoredActiveVoice() const;
    void showVoiceLibrary (int voice, const juce::String& libraryName, bool isPresent);
    /** The voice waits for its library to hold still on disk (payload: voice, the notice's text),
        or no longer (payload: the voice, or an array starting with it): its name box says so. */
    void voiceWaiting (const juce::var& payload, bool isWaiting);
    /** The voice's load ended (payload as for voiceWaiting), loaded or failed: it waits no longer,
        its name box is framed as a library that does not play while the load failed, and it looks
        at its library's folder again, so a library read again for another editor's look loses
        its mark, and one back by the time its read gave up is read again. */
    void voiceLoadEnded (const juce::var& payload, bool hasFailed);
    /** The library the voice's view last named: what a state the engine tells of the voice is about. */
    juce::String voiceLibraryName (int voice);
    /** Looks for the folder of the library the voice's name box names, off the message thread,
        and shows the name as the answer has it. */
    void lookAtVoiceLibrary (int voice, const juce::String& libraryName);

    LibraryViewTopBar libraryTopBar;
    std::unique_ptr<AudioControlsView> audioControlsView;
    std::array<std::unique_ptr<LibraryViewSlot>, numVoices> libraryViews;
    std::unique_ptr<TopPanel> topPanel;
    std::unique_ptr<OscilloscopeArea> oscilloscope;
    std::unique_ptr<DynamicInputPanel> dynamicInputPanel;
    // The look-and-feel outlives the compressor panel's toggles that use it.
    std::unique_ptr<SwitchLookAndFeel> switchLookAndFeel;
    std::unique_ptr<MasterControlsPanel> masterControlsPanel;
    std::unique_ptr<vantric::VantricCompressorComponent> compressorPanel;
    vesk::ParameterGesture compressorDragGesture;
    // The tabs go before the two panels they show but do not own.
    std::unique_ptr<juce::TabbedComponent> masterTabs;
    vesk::AutoMessageHandler<vesk::MessageRouterProxy> handler;
    int lowerViewMode = visualiserMode;
    int savedLowerViewMode = visualiserMode;
    // A window over the editor hid the visualiser, whose OpenGL surface would draw over it: a
    // layout in the meantime must not bring it back.
    bool oscilloscopeHeldHidden = false;
    std::unique_ptr<sonaplex::audio::ActiveVoiceTreePaths> activeVoicePaths;
    std::unique_ptr<sonaplex::audio::PresetChangedPaths> presetChangedPaths;
    std::unique_ptr<sonaplex::audio::NonAutomatableParamPaths> nonAutomatableParamPaths;
    std::array<bool, numVoices> readyVoices{};
    // Per voice, the last library name whose folder was looked for; older answers are dropped.
    std::array<int, numVoices> libraryFolderQuestions{};
    std::array<int, numVoices> libraryFolderAnswers{};
    // Per voice, what its name box shows: the library named, whether its folder is there, the
    // library the voice waits for and the one whose load failed, so it plays nothing (empty: none).
    std::array<juce::String, numVoices> shownLibraries, waitedLibraries, failedLibraries;
    // Per voice, the library its view last named, as it named it (its name box shows it once its
    // folder was looked at).
    std::array<juce::String, numVoices> namedLibraries;
    std::array<bool, numVoices> shownPresent{};
    const int compressorParameterCount = 6;
    UsageAnalytics* analytics;

    JUCE_DECLARE_NON_COPYABLE (UIHolderViewport)
};
