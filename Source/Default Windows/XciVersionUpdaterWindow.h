#pragma once

#include "SonaplexProBasicWindowHolder.h"

#include <platform/SystemFontGlyphs.h>
#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <memory>
#include <optional>

class ServerTextReader;

/** The version window: on "notify/show_version_updater" it reads the release notes from the
    update server (off the message thread) and, once the read has ended, shows either the notes
    with "Download" and "Not Now" (true: a newer version is published) or "up to date" with "OK".
    Its buttons are the only way out; each sends "toggleOsc" "HideVersionUpdaterPopup". "Download"
    opens the installer's address in the browser; "Download" and "Not Now" leave the marker
    "DontCheckForUpdates.txt", which "Not Now" fills with the published version number once that
    read has ended. The marker and the browser are dealt with on the disk looks' thread
    (platform::DiskLook), in the order clicked, and whether the window is still there or not. A
    read still under way when the window goes touches nothing. Message thread. */
class XciVersionUpdaterWindow : public vesk::XmlComponentInterface,
                                public juce::Component,
                                public juce::Button::Listener,
                                private sonaplex::platform::SystemFontGlyphs::Listener
{
public:
    /** The release notes below the update server's address. */
    static const juce::String releaseNotesPath;
    /** The published version number below the update server's address. */
    static const juce::String versionNumberPath;
    /** The latest installer below the update server's address. */
    static const juce::String installerPath;
    /** The longest reply read as release notes or version number. */
    static constexpr size_t maximumReplyBytes = 256 * 1024;
    /** How long the server may take to answer in full. */
    static constexpr int defaultTimeoutMs = 10000;
    /** The text of the up-to-date case. */
    static const juce::String upToDateText;

    explicit XciVersionUpdaterWindow (const vesk::ObjConfig& config);
    ~XciVersionUpdaterWindow() override;

    /** The frame, which the editor holds. */
    juce::Component* getComponent() override { return &frame; }
    void configure() override {}

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** The marker the two choices of the new-version case leave: "Library/DontCheckForUpdates.txt"
        in the shared data folder. */
    static juce::File getMarkerFile();

    /** Whether the last show was of a newer version. */
    bool isNewVersion() const noexcept { return newVersion; }
    /** Whether a read of the release notes or the version number is under way. */
    bool isReading() const noexcept;
    /** The last text read from the server. */
    const juce::String& getReleaseNotes() const noexcept { return releaseNotes; }
    /** The text shown in the body. */
    const juce::AttributedString& getBodyText() const noexcept { return bodyText; }
    /** The body as laid out. */
    const juce::TextLayout& getBodyLayout() const noexcept { return *bodyLayout; }
    /** Sets how long a read may take (tests). */
    void setTimeoutMs (int newTimeoutMs) noexcept { timeoutMs = newTimeoutMs; }

    SonaplexProBasicWindowHolder& getFrame() noexcept { return frame; }
    juce::Button& getDownloadButton() noexcept { return *downloadButton; }
    juce::Button& getNotNowButton() noexcept { return *notNowButton; }
    juce::Button& getAcknowledgeButton() noexcept { return acknowledgeButton; }
    juce::Label& getAcknowledgeLabel() noexcept { return acknowledgeLabel; }

private:
    void startShowing (bool isNewer);
    void notesRead (std::optional<juce::String> text);
    void versionNumberRead (std::optional<juce::String> text);
    std::unique_ptr<ServerTextReader> read (const juce::String& path, std::function<void (std::optional<juce::String>)> onRead);
    void layOutBody();
    void machineGlyphsCame() override { layOutBody(); }

    juce::DrawableButton acknowledgeButton{"OK", juce::DrawableButton::ImageStretched};
    juce::Label acknowledgeLabel{"OK", "OK"};
    bool newVersion = false;
    juce::AttributedString bodyText;
    std::unique_ptr<juce::TextLayout> bodyLayout;
    juce::String releaseNotes;
    juce::Image downloadImage, notNowImage;
    std::unique_ptr<juce::ImageButton> downloadButton, notNowButton;
    SonaplexProBasicWindowHolder frame;
    vesk::AutoMessageHandler<vesk::MessageRouterProxy> messages;
    const juce::Colour labelColour{0xff9caab9};
    int timeoutMs = defaultTimeoutMs;
    std::unique_ptr<ServerTextReader> notesReader, numberReader;

    JUCE_DECLARE_NON_COPYABLE (XciVersionUpdaterWindow)
};
