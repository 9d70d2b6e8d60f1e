#pragma once

#include "SonaplexProInfoFooterWindowHolder.h"

#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

struct BuildInformation;

/** The about window: the product's name and version, the notice from the definition's "text"
    attribute and the build information in a read-only, scrolling text box, inside a footer panel
    that "notify/show_about" shows and its "X" hides. Showing and hiding send nothing. Message
    thread. */
class XciAboutWindow : public vesk::XmlComponentInterface,
                       public juce::Component
{
public:
    explicit XciAboutWindow (const vesk::ObjConfig& config);
    ~XciAboutWindow() override;

    /** The footer panel, which the editor holds. */
    juce::Component* getComponent() override { return &footer; }
    /** Composes the text from the "text" attribute and this build's information. */
    void configure() override;

    void resized() override;

    /** The text box. */
    juce::TextEditor& getTextBox() noexcept { return infoText; }
    /** The footer panel. */
    SonaplexProInfoFooterWindowHolder& getFooter() noexcept { return footer; }

    /** The whole text for a notice and build information: the name and version, the notice, then
        date, time and the version text's first three "-" tokens (missing ones empty). */
    static juce::String composeText (const juce::String& notice, const BuildInformation& build);

private:
    juce::TextEditor infoText;
    SonaplexProInfoFooterWindowHolder footer;
    vesk::AutoMessageHandler<vesk::MessageRouterProxy> messages;

    JUCE_DECLARE_NON_COPYABLE (XciAboutWindow)
};
