#include "XciVersionUpdaterWindow.h"

#include "WindowAssets.h"
#include "WindowMessages.h"

#include <Source/Constants/ServerSettings.h>
#include <Source/TopBar/ServerTextReader.h>
#include <platform/DiskLook.h>
#include <platform/Opener.h>
#include <platform/ProductFolders.h>
#include <platform/ResolvedPlace.h>
#include <vesk_plugin/toolkit/DialogTextLayout.h>
#include <vesk_plugin/toolkit/XmlComponentRegistration.h>
#include <vesk_plugin/ui/EmbeddedAssets.h>

VESK_REGISTER_XML_COMPONENT (XciVersionUpdaterWindow, "sonaplex_pro_version_window");

const juce::String XciVersionUpdaterWindow::releaseNotesPath ("Sonaplex+Pro/Version+Files/SNX_Version_Description.txt");
const juce::String XciVersionUpdaterWindow::versionNumberPath ("Sonaplex+Pro/Version+Files/SNX_Version_Number.txt");
const juce::String XciVersionUpdaterWindow::installerPath ("Sonaplex+Pro/LatestBuilds/Sonaplex_Pro_WIN_LatestVersion_64.zip");
const juce::String XciVersionUpdaterWindow::upToDateText ("Sonaplex Pro is up to date!");

namespace
{
const juce::String newVersionTitle ("New Version Available!");
const juce::String upToDateTitle (" Checking for Updates...");
const juce::Colour bodyColour (0xff808080);
constexpr float bodyHeight = 16.0f;

// The marker's folder lies in the plug-in's shared data folder, wherever the user keeps that;
// a folder on the way below it that is a link leading out is not the plug-in's to write in.
bool isInItsFolder (const juce::File& marker)
{
    return sonaplex::platform::liesWithin (marker.getParentDirectory(), sonaplex::platform::getSharedDataFolder(), true);
}

// The marker is made and written on the disk looks' thread: the shared data folder may lie on a
// disk that stalls. What the user chose is kept though the window may go before the disk answers.
// Written as a regular file only, and made only where nothing stands: through a broken link it
// would appear wherever the link leads, and so it would through a folder on its way that is a
// link leading out. Failures are not the user's concern here. The marker's lane keeps the making
// before the filling, however long the disk takes.
void leaveMarker (const juce::File& marker)
{
    sonaplex::platform::DiskLook::post (sonaplex::platform::DiskLook::getLane (marker.getFullPathName()), [marker]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            if (!marker.exists() && !marker.isSymbolicLink() && isInItsFolder (marker))
                                                marker.create();
                                            return {}; });
}

void fillMarker (const juce::File& marker, const juce::String& text)
{
    sonaplex::platform::DiskLook::post (sonaplex::platform::DiskLook::getLane (marker.getFullPathName()), [marker, text]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            if (marker.existsAsFile() && isInItsFolder (marker))
                                                marker.replaceWithText (text, false, false, nullptr);
                                            return {}; });
}

juce::Image loadImage (const char* fileName)
{
    int size = 0;
    const auto* data = vesk::EmbeddedAssets::getArtwork (fileName, size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}

std::unique_ptr<juce::ImageButton> makeImageButton (const juce::String& name, const juce::Image& image)
{
    auto button = std::make_unique<juce::ImageButton> (name);
    button->setImages (false, true, true, image, 0.91f, {}, image, 1.0f, {}, image, 0.85f, {}, 0.0f);
    return button;
}
} // namespace

XciVersionUpdaterWindow::XciVersionUpdaterWindow (const vesk::ObjConfig& objConfig)
    : vesk::XmlComponentInterface (objConfig)
    , frame (objConfig)
    , messages (*objConfig.router)
{
    messages.addHandler ("notify/show_version_updater", [this] (const vesk::Msg& m)
                         { startShowing ((bool) m.value); });

    acknowledgeLabel.setJustificationType (juce::Justification::centred);
    acknowledgeLabel.setColour (juce::Label::textColourId, labelColour);
    acknowledgeLabel.setFont (juce::Font (18.0f));
    acknowledgeLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (acknowledgeLabel);

    const auto normal = default_windows::loadDrawing (default_windows::buttonDrawingName);
    const auto down = default_windows::loadDrawing (default_windows::buttonDownDrawingName);
    acknowledgeButton.setImages (normal.get(), normal.get(), down.get());
    acknowledgeButton.setButtonText ("OK");
    addAndMakeVisible (acknowledgeButton);
    acknowledgeButton.addListener (this);

    bodyText.setText (releaseNotes);
    bodyText.setColour (juce::Colour (0x99ffffff));
    bodyText.setFont (juce::Font (bodyHeight));
    bodyText.setJustification (juce::Justification::centredTop);
    bodyText.setWordWrap (juce::AttributedString::byWord);
    bodyLayout = std::make_unique<juce::TextLayout>();

    downloadImage = loadImage ("version_download_button_105x30.png");
    notNowImage = loadImage ("version_not_now_button_105x30.png");
    downloadButton = makeImageButton ("OkButton", downloadImage);
    notNowButton = makeImageButton ("CancelButton", notNowImage);

    for (auto* button : {downloadButton.get(), notNowButton.get()})
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    frame.setContent (this);
    frame.setWindowTitle (newVersionTitle);
    frame.setPreferredSize (400, 400);
}

XciVersionUpdaterWindow::~XciVersionUpdaterWindow()
{
    // A read under way is cancelled; its result never arrives.
    notesReader.reset();
    numberReader.reset();
}

bool XciVersionUpdaterWindow::isReading() const noexcept
{
    return notesReader != nullptr || numberReader != nullptr;
}

juce::File XciVersionUpdaterWindow::getMarkerFile()
{
    return sonaplex::platform::getSharedDataFolder().getChildFile ("Library/DontCheckForUpdates.txt");
}

std::unique_ptr<ServerTextReader> XciVersionUpdaterWindow::read (const juce::String& path, std::function<void (std::optional<juce::String>)> onRead)
{
    const auto address = getServerAddress (kUpdateServerSetting, path);

    // No update server set: a failed read, told at once.
    if (address.isEmpty())
    {
        onRead (std::nullopt);
        return {};
    }

    return std::make_unique<ServerTextReader> (address, timeoutMs, maximumReplyBytes, std::move (onRead));
}

void XciVersionUpdaterWindow::startShowing (bool isNewer)
{
    newVersion = isNewer;
    // A later show replaces an earlier one still reading.
    notesReader.reset();
    notesReader = read (releaseNotesPath, [this] (std::optional<juce::String> text)
                        { notesRead (std::move (text)); });
}

void XciVersionUpdaterWindow::notesRead (std::optional<juce::String> text)
{
    notesReader.reset();
    releaseNotes = text.value_or (juce::String());

    frame.setPreferredSize (400, newVersion ? 400 : 150);
    frame.setWindowTitle (newVersion ? newVersionTitle : upToDateTitle);
    downloadButton->setVisible (newVersion);
    notNowButton->setVisible (newVersion);
    acknowledgeButton.setVisible (!newVersion);
    acknowledgeLabel.setVisible (!newVersion);

    bodyText.setText (newVersion ? releaseNotes : upToDateText);
    bodyText.setFont (juce::Font (bodyHeight));
    bodyText.setJustification (newVersion ? juce::Justification::topLeft : juce::Justification::centredTop);
    bodyText.setColour (bodyColour);
    layOutBody();

    frame.setVisible (true);
    frame.setCloseButtonVisible (false);
}

void XciVersionUpdaterWindow::layOutBody()
{
    if (bodyLayout == nullptr)
        return;

    vesk::DialogTextLayout::layOut (*bodyLayout, bodyText, (float) (getWidth() - 40), 300.0f);
    repaint();
}

void XciVersionUpdaterWindow::paint (juce::Graphics& g)
{
    bodyLayout->draw (g, getLocalBounds().withTrimmedLeft (20).withTrimmedRight (20).withTrimmedTop (30).toFloat());
}

void XciVersionUpdaterWindow::resized()
{
    if (downloadButton == nullptr)
        return;

    layOutBody();
    const auto w = getWidth();
    const auto h = getHeight();
    downloadButton->setBounds (w / 2 - 120, h - 60, 90, 30);
    notNowButton->setBounds (w / 2 + 30, h - 60, 90, 30);

    const auto acknowledgeArea = juce::Rectangle<int> ((int) ((float) (w - 90) * 0.5f), h - 45, 90, 30).reduced (4);
    acknowledgeButton.setBounds (acknowledgeArea);
    acknowledgeButton.toFront (false);
    acknowledgeLabel.setBounds (acknowledgeArea);
    acknowledgeLabel.toFront (false);
}

void XciVersionUpdaterWindow::buttonClicked (juce::Button* button)
{
    const auto name = button->getName();
    const auto marker = getMarkerFile();

    if (name.contains ("Ok"))
    {
        leaveMarker (marker);

        // Shown in the browser, never run; nothing is opened without an update server.
        if (const auto installer = getServerAddress (kUpdateServerSetting, installerPath); !installer.isEmpty())
            sonaplex::platform::openWebPageOffThread (installer.toString (true));

        frame.setVisible (false);
    }
    else if (name.contains ("Cancel"))
    {
        leaveMarker (marker);
        numberReader.reset();
        numberReader = read (versionNumberPath, [this] (std::optional<juce::String> text)
                             { versionNumberRead (std::move (text)); });
        frame.setVisible (false);
    }
    else if (button == &acknowledgeButton)
    {
        frame.setVisible (false);
    }

    default_windows::sendNamed (default_windows::routerOf (config), default_windows::toggleOscAddress, "HideVersionUpdaterPopup");
}

void XciVersionUpdaterWindow::versionNumberRead (std::optional<juce::String> text)
{
    numberReader.reset();
    releaseNotes = text.value_or (juce::String());
    // After the marker Not Now left: they share the marker's lane.
    fillMarker (getMarkerFile(), releaseNotes);
}
