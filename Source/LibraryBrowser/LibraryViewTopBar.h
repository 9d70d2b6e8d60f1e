#pragma once

#include "BackButtonLAF.h"
#include "OpenCorpusmakerButtonLAF.h"
#include "VoiceChooserButtonLAF.h"
#include "dynamicInputButtonLAF.h"

#include <CommonSource/Audio/ActiveVoiceTreePaths.h>
#include <CommonSource/Audio/NonAutomatableParamPaths.h>
#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <array>
#include <memory>
#include <vector>

/**
    The strip above the library views: a back button, four voice dots (2 x 2) that choose the
    voice shown, a label with the opened library's name (shown instead of the dots), a button that
    starts Corpusmaker (a running one comes to the front by itself), and the toggle of the
    dynamic-input panel. It follows the active voice and the dynamic-input switch in the store,
    and two messages switch its dots and label. Message thread.
*/
class LibraryViewTopBar : public juce::Component,
                          public juce::Button::Listener,
                          public vesk::XmlComponentInterface,
                          public sonaplex::audio::ActiveVoiceTreePaths::UiThreadListener,
                          private juce::ValueTree::Listener
{
public:
    /** Told what the user does with the bar. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void backPressed() = 0;
        virtual void voiceSelected (int voiceIndex) = 0;
        virtual void dynamicInputPanelToggled (bool isOpen) = 0;
    };

    /** Payload bool: the voice dots get this visibility, the label the opposite. */
    static const juce::String setVoiceChooserButtonsAddress;
    /** Payload String: the label's text. */
    static const juce::String setLibraryLabelTextAddress;

    /** Builds the buttons and watches "ActiveVoiceIndexTree" and "NonAutomatableParamTree" of
        the context's store (a private tree when it has none). */
    explicit LibraryViewTopBar (vesk::ObjConfig& context);
    ~LibraryViewTopBar() override;

    /** Adds a listener once; listeners are called from the last added to the first. */
    void addListener (Listener* listener);

    /** Turns every voice dot off and that one on, without notification; an index outside 0..3
        leaves them all off. */
    void setSelectedVoiceButton (int index);

    /** The voice dots get the visibility, the label the opposite. */
    void setVoiceChooserButtonsVisible (bool visible);

    /** The label's text, without notification. */
    void setLibraryLabelText (const juce::String& text);

    /** Shows or hides the back button. */
    void setBackButtonVisible (bool visible);

    /** Starts Corpusmaker; when it cannot be started, sends "show_corpusmaker_missing" true. */
    void openLibraryBuilder();

    juce::Button& getBackButton() noexcept { return *backButton; }
    juce::Button& getOpenBuilderButton() noexcept { return openBuilderButton; }
    juce::ToggleButton& getDynamicInputButton() noexcept { return *dynamicInputButton; }
    juce::ToggleButton& getVoiceChooserButton (int index) noexcept { return *voiceChooserButtons[(size_t) index]; }
    juce::Label& getLibraryLabel() noexcept { return *libraryLabel; }

    juce::Component* getComponent() override { return this; }
    /** Follows the store. */
    void configure() override { activeVoiceChanged(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button*) override {}
    void activeVoiceTreeReplaced() override;

    /** Reads the active voice and the dynamic-input switch from the store, without notification. */
    void activeVoiceChanged();

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void watchActiveVoiceNode();

    dynamicInputButtonLAF dynamicInputLook;
    BackButtonLAF backButtonLook;
    std::unique_ptr<juce::TextButton> backButton;
    OpenCorpusmakerButtonLAF openBuilderLook;
    juce::TextButton openBuilderButton;
    std::unique_ptr<juce::ToggleButton> dynamicInputButton;
    std::array<std::unique_ptr<juce::ToggleButton>, 4> voiceChooserButtons;
    VoiceChooserButtonLAF voiceChooserLook;
    juce::Image backgroundImage;
    std::vector<Listener*> listeners;
    juce::ValueTree storeRoot;
    std::unique_ptr<sonaplex::audio::ActiveVoiceTreePaths> activeVoicePaths;
    juce::ValueTree watchedActiveVoiceNode;
    std::unique_ptr<juce::Label> libraryLabel;
    std::unique_ptr<sonaplex::audio::NonAutomatableParamPaths> parameterPaths;
    std::unique_ptr<vesk::AutoMessageHandler<vesk::MessageRouterProxy>> messageHandler;

    JUCE_DECLARE_NON_COPYABLE (LibraryViewTopBar)
};
