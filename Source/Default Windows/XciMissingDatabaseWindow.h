#pragma once

#include "SonaplexProBasicWindowHolder.h"

#include <platform/SystemFontGlyphs.h>
#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

/**
    Tells the user why a voice could not load its library (type
    "sonaplex_pro_missing_database_window"): message 8007 with a code 1 (no database for the
    sample rate), 2 (database unreadable) or 3 (library deleted) opens a framed box titled
    "ERROR" with the code's text; a code above 3 opens it with no text, and anything but a
    positive whole number is ignored. Its only way out is "OK", which hides it, sends "toggleOsc"
    "showOscilloscope", then 8006 so the engine reports the next failure again.

    The frame is the component the editor places. Message thread only.
*/
class XciMissingDatabaseWindow : public vesk::XmlComponentInterface,
                                 public juce::Component,
                                 public juce::Button::Listener,
                                 private sonaplex::platform::SystemFontGlyphs::Listener
{
public:
    explicit XciMissingDatabaseWindow (vesk::ObjConfig& config);
    ~XciMissingDatabaseWindow() override;

    /** The frame. */
    juce::Component* getComponent() override { return &frame; }
    void configure() override {}

    /** Shows the text of the code (see the class comment). */
    void showMessage (const juce::var& code);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** The three texts, by code - 1; each ends with the support address. */
    static juce::StringArray getErrorTexts();

    SonaplexProBasicWindowHolder& getFrame() noexcept { return frame; }
    juce::DrawableButton& getAcknowledgeButton() noexcept { return acknowledgeButton; }
    juce::Label& getAcknowledgeLabel() noexcept { return acknowledgeLabel; }
    const juce::AttributedString& getMessageString() const noexcept { return messageString; }
    const juce::TextLayout& getMessageLayout() const noexcept { return messageLayout; }

private:
    void layOutMessage();
    void machineGlyphsCame() override;

    juce::DrawableButton acknowledgeButton{"OK", juce::DrawableButton::ImageStretched};
    juce::Label acknowledgeLabel{"OK", "OK"};
    juce::AttributedString messageString;
    juce::TextLayout messageLayout;
    SonaplexProBasicWindowHolder frame;
    vesk::AutoMessageHandler<vesk::MessageRouterProxy> messages;
    const juce::StringArray errorTexts;

    JUCE_DECLARE_NON_COPYABLE (XciMissingDatabaseWindow)
};
