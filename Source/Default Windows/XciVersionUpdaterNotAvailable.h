#pragma once

#include "SonaplexProBasicWindowHolder.h"

#include <platform/SystemFontGlyphs.h>
#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

/** The window that says the update server could not be reached: "Can't Connect!" and a yellow
    message, shown by "notify/show_version_unavailable_updater" and closed by the frame's "X".
    Message thread. */
class XciVersionUpdaterNotAvailable : public vesk::XmlComponentInterface,
                                      public juce::Component,
                                      private sonaplex::platform::SystemFontGlyphs::Listener
{
public:
    explicit XciVersionUpdaterNotAvailable (const vesk::ObjConfig& config);
    ~XciVersionUpdaterNotAvailable() override;

    /** The frame, which the editor holds. */
    juce::Component* getComponent() override { return &frame; }
    void configure() override {}

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The message shown. */
    const juce::String& getMessage() const noexcept { return message; }
    SonaplexProBasicWindowHolder& getFrame() noexcept { return frame; }

private:
    void machineGlyphsCame() override;

    juce::AttributedString bodyText;
    std::unique_ptr<juce::TextLayout> bodyLayout;
    const juce::String message;
    SonaplexProBasicWindowHolder frame;
    vesk::AutoMessageHandler<vesk::MessageRouterProxy> messages;

    JUCE_DECLARE_NON_COPYABLE (XciVersionUpdaterNotAvailable)
};
