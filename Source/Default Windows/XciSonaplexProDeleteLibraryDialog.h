#pragma once

#include "DefaultWindowsConfirmationButtonsLAF.h"
#include "SonaplexProBasicWindowHolder.h"

#include <platform/SystemFontGlyphs.h>
#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <functional>

/**
    Asks before a library is deleted (type "sonaplex_pro_library_deletion_dialog"). In a frame, it
    has three modes, each opened by a named message carrying the library's name:
    "confirm_library_deletion" asks with "Yes" and "No"; "ibrary_to_be_deleted_is_in_use" says a
    library in use cannot be deleted; "ibrary_was_deleted" says one was deleted. The notices have
    the frame's "X" and no buttons. "Yes" sends "ibrary_should_be_deleted" with the name (the
    library list then moves the folder to the trash); either button then hides the dialog and
    sends "toggleOsc" "showOscilloscope". A name that is not one path component (or no text or
    number at all) leaves the dialog as it was.

    The frame is the component the editor places. Message thread only.
*/
class XciSonaplexProDeleteLibraryDialog : public vesk::XmlComponentInterface,
                                          public juce::Component,
                                          public juce::Button::Listener,
                                          private sonaplex::platform::SystemFontGlyphs::Listener
{
public:
    explicit XciSonaplexProDeleteLibraryDialog (vesk::ObjConfig& config);
    ~XciSonaplexProDeleteLibraryDialog() override;

    /** The frame. */
    juce::Component* getComponent() override { return &frame; }
    void configure() override {}

    /** The three modes (see the class comment). */
    void showConfirmation (const juce::var& name);
    void showInUse (const juce::var& name);
    void showDeleted (const juce::var& name);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    SonaplexProBasicWindowHolder& getFrame() noexcept { return frame; }
    juce::TextButton& getYesButton() noexcept { return yesButton; }
    juce::TextButton& getNoButton() noexcept { return noButton; }
    const juce::String& getLibraryName() const noexcept { return libraryName; }
    const juce::String& getMessageText() const noexcept { return messageText; }
    const juce::TextLayout& getMessageLayout() const noexcept { return messageLayout; }

private:
    void layOutMessage();
    void machineGlyphsCame() override;
    void showMode (const juce::var& name, const juce::String& title, bool asksForConfirmation, const std::function<juce::String (const juce::String&)>& body);

    juce::TextButton yesButton;
    juce::TextButton noButton;
    juce::AttributedString messageString;
    juce::TextLayout messageLayout;
    DefaultWindowsConfirmationButtonsLAF buttonsLook;
    juce::String libraryName{" "};
    juce::String messageText{" "};
    vesk::AutoMessageHandler<vesk::MessageRouterProxy> messages;
    SonaplexProBasicWindowHolder frame;

    JUCE_DECLARE_NON_COPYABLE (XciSonaplexProDeleteLibraryDialog)
};
