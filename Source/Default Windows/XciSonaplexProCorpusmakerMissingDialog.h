#pragma once

#include "CloseButtonLAF.h"
#include "SonaplexProBasicWindowHolder.h"

#include <platform/SystemFontGlyphs.h>
#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

/**
    Tells the user that Corpusmaker could not be started (type
    "sonaplex_pro_corpusmaker_missing_window") and names the folder it was looked for in (that of
    the install prefix's program, as it was when the dialog was made). "show_corpusmaker_missing"
    opens it, whatever its value, after sending "toggleOsc" "ShowCorpusmakerMissingDialog"; "OK"
    hides it and sends "toggleOsc" "showOscilloscope".

    The frame is the component the editor places. Message thread only.
*/
class XciSonaplexProCorpusmakerMissingDialog : public vesk::XmlComponentInterface,
                                               public juce::Component,
                                               public juce::Button::Listener,
                                               private sonaplex::platform::SystemFontGlyphs::Listener
{
public:
    explicit XciSonaplexProCorpusmakerMissingDialog (vesk::ObjConfig& config);
    ~XciSonaplexProCorpusmakerMissingDialog() override;

    /** The frame. */
    juce::Component* getComponent() override { return &frame; }
    void configure() override {}

    /** Opens the dialog (again). */
    void showDialog();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    SonaplexProBasicWindowHolder& getFrame() noexcept { return frame; }
    juce::TextButton& getAcknowledgeButton() noexcept { return acknowledgeButton; }
    const juce::String& getMessageText() const noexcept { return messageText; }
    const juce::TextLayout& getMessageLayout() const noexcept { return messageLayout; }

private:
    void layOutMessage();
    void machineGlyphsCame() override;

    juce::TextButton acknowledgeButton;
    CloseButtonLAF buttonsLook;
    juce::AttributedString messageString;
    juce::TextLayout messageLayout;
    juce::String messageText;
    SonaplexProBasicWindowHolder frame;
    vesk::AutoMessageHandler<vesk::MessageRouterProxy> messages;

    JUCE_DECLARE_NON_COPYABLE (XciSonaplexProCorpusmakerMissingDialog)
};
