#include "XciTessivLibraryPathChanger.h"

#include "WindowAssets.h"
#include "WindowMessages.h"

#include <CommonSource/Audio/Library/SoundFolderCheck.h>
#include <Source/Constants/AppMessageId.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/SharedColours.h>
#include <platform/DiskLook.h>
#include <platform/NativePathChooser.h>
#include <vesk_plugin/toolkit/XmlComponentRegistration.h>

VESK_REGISTER_XML_COMPONENT (XciTessivLibraryPathChanger, "tessiv_library_path_changer");

const juce::String XciTessivLibraryPathChanger::lookingText ("Looking for the installed libraries...");

XciTessivLibraryPathChanger::XciTessivLibraryPathChanger (vesk::ObjConfig& objConfig)
    : vesk::XmlComponentInterface (objConfig)
    , backgroundColour (kPopupBackgroundColour)
    , messages (*objConfig.router)
    , pathChooser (std::make_unique<sonaplex::platform::NativePathChooser>())
{
    messages.addHandler (AppMessageId::showLibraryPathChanger, [this] (const vesk::Msg& message)
                         {
                             if (const auto show = default_windows::readFlag (message.value))
                                 *show ? showWindow() : hideWindow(); });

    background = default_windows::loadDrawing (default_windows::dialogueDrawingName);

    notice.setJustificationType (juce::Justification::topLeft);
    notice.setColour (juce::Label::textColourId, kWhite60Colour);
    notice.setFont (juce::Font (14.0f));
    addAndMakeVisible (notice);

    listLibraries();
}

XciTessivLibraryPathChanger::~XciTessivLibraryPathChanger()
{
    stopChecking();
    for (auto* button : libraryButtons)
        button->removeListener (this);
}

void XciTessivLibraryPathChanger::configure()
{
    setVisible (false);
    toFront (false);
}

void XciTessivLibraryPathChanger::showWindow()
{
    // Libraries installed or removed since the window was made are listed once the disk answers.
    listLibraries();
    default_windows::sendToggleOsc (default_windows::routerOf (config), default_windows::hideOscilloscope);
    setVisible (true);
}

void XciTessivLibraryPathChanger::listLibraries()
{
    // Listed on the disk looks' thread: the libraries folder may lie on a disk that stalls, and
    // the editor is built and shown on the host's message thread. The buttons shown stay until
    // the answer; the answer of an earlier listing, or to a window gone, is nothing.
    const auto asked = ++listing;
    isListing = true;
    if (libraryButtons.isEmpty() && notice.getText().isEmpty())
        notice.setText (lookingText, juce::dontSendNotification);

    const juce::Component::SafePointer<XciTessivLibraryPathChanger> safeThis (this);
    sonaplex::platform::DiskLook::post ([safeThis, asked, folder = getLibrariesFolder()]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            // Hidden folders count too, in the order the folder lists them.
                                            auto found = folder.findChildFiles (juce::File::findDirectories, false, "*");
                                            return [safeThis, asked, found = std::move (found)]
                                            {
                                                if (safeThis != nullptr && safeThis->listing == asked)
                                                    safeThis->librariesListed (found);
                                            }; });
}

void XciTessivLibraryPathChanger::librariesListed (const juce::Array<juce::File>& folders)
{
    isListing = false;
    if (notice.getText() == lookingText)
        notice.setText ({}, juce::dontSendNotification);

    if (folders == libraryFolders)
        return;

    libraryFolders = folders;

    for (auto* button : libraryButtons)
        button->removeListener (this);
    libraryButtons.clear();

    for (const auto& folder : libraryFolders)
    {
        auto* button = libraryButtons.add (std::make_unique<juce::TextButton> (folder.getFileName()));
        button->setButtonText (folder.getFileName());
        addAndMakeVisible (button);
        button->addListener (this);
    }

    resized();
}

void XciTessivLibraryPathChanger::hideWindow()
{
    setVisible (false);
    default_windows::sendToggleOsc (default_windows::routerOf (config), default_windows::showOscilloscope);
}

void XciTessivLibraryPathChanger::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    background->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);

    // Another window's "showOscilloscope" brings the OpenGL surface back over this one.
    if (isVisible())
        default_windows::sendToggleOsc (default_windows::routerOf (config), default_windows::hideOscilloscope);
}

void XciTessivLibraryPathChanger::resized()
{
    for (int i = 0; i < libraryButtons.size(); ++i)
        libraryButtons[i]->setBounds (firstButtonBounds.translated (0, 30 * i));

    // Beside the buttons, where no library's button lies.
    notice.setBounds (firstButtonBounds.getRight() + 14, firstButtonBounds.getY(), juce::jmax (0, getWidth() - firstButtonBounds.getRight() - 28), 240);
}

void XciTessivLibraryPathChanger::setPathChooser (std::unique_ptr<sonaplex::platform::PathChooser> chooser)
{
    if (chooser != nullptr && !isAskingForFolder)
        pathChooser = std::move (chooser);
}

void XciTessivLibraryPathChanger::buttonClicked (juce::Button* button)
{
    if (!libraryButtons.contains (dynamic_cast<juce::TextButton*> (button)))
        return;

    const auto name = button->getButtonText();
    libraryName = name;
    isAskingForFolder = true;
    notice.setText ({}, juce::dontSendNotification);

    // A click while a question is open (its chooser hidden, or never answering) or its folder is
    // looked at asks again, in its place: what the earlier one answers no longer counts.
    const auto asked = ++question;
    const juce::Component::SafePointer<XciTessivLibraryPathChanger> safeThis (this);
    auto answer = [safeThis, name, asked] (const juce::File& folder)
    {
        if (safeThis != nullptr && safeThis->question == asked)
            safeThis->libraryChosen (name, folder, asked);
    };
    // Closed unanswered (the program closes): as cancelled.
    auto closed = [safeThis, name, asked]
    {
        if (safeThis != nullptr && safeThis->question == asked)
            safeThis->libraryChosen (name, {}, asked);
    };
    pathChooser->chooseFolder ("Choose the folder that holds the sound files of " + name + ".", juce::File::getSpecialLocation (juce::File::userHomeDirectory), std::move (answer), std::move (closed));
}

void XciTessivLibraryPathChanger::libraryChosen (const juce::String& name, const juce::File& folder, int asked)
{
    // A cancelled question keeps the folder the library has.
    if (folder == juce::File())
    {
        isAskingForFolder = false;
        default_windows::routerOf (config).sendMessage ({AppMessageId::showLibraryPathChanger, false});
        return;
    }

    chosenLocation = folder.getFullPathName();
    notice.setText ("Looking for the sounds of " + name + " in \"" + chosenLocation + "\"...", juce::dontSendNotification);

    // Looked at on the disk looks' thread: a folder on a slow disk would freeze the editor, and
    // that thread, not the message thread, waits for a check asked to stop. A window gone by the
    // answer, or asking again, hears nothing.
    stopChecking();
    const auto stopAsked = std::make_shared<std::atomic<bool>> (false);
    checkStopAsked = stopAsked;
    const juce::Component::SafePointer<XciTessivLibraryPathChanger> safeThis (this);
    const auto library = getLibrariesFolder().getChildFile (name);
    sonaplex::platform::DiskLook::post ([safeThis, stopAsked, library, folder, name, asked]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            const auto result = sonaplex::audio::SoundFolderCheck::check (library, folder, [stopAsked]
                                                                                                         { return stopAsked->load(); });
                                            if (result.wasStopped)
                                                return {};
                                            return [safeThis, folder, name, asked, isTaken = result.isTaken, why = result.why]
                                            {
                                                if (safeThis != nullptr && safeThis->question == asked)
                                                    safeThis->folderChecked (name, folder, isTaken, why);
                                            }; });
}

void XciTessivLibraryPathChanger::folderChecked (const juce::String& name, const juce::File& folder, bool isTaken, const juce::String& why)
{
    isAskingForFolder = false;
    checkStopAsked.reset();

    if (!isTaken)
    {
        // Nothing is stored: the place that worked stays, and the window says why.
        notice.setText (why + " Nothing was changed for " + name + ". Choose the folder that holds its sound files.", juce::dontSendNotification);
        return;
    }

    notice.setText ({}, juce::dontSendNotification);
    auto& router = default_windows::routerOf (config);
    router.sendMessage ({AppMessageId::showLibraryPathChanger, false});
    router.sendMessage ({AppMessageId::relocateLibrary, juce::Array<juce::var>{name, folder.getFullPathName()}});
}

void XciTessivLibraryPathChanger::stopChecking()
{
    // The check asks between files, so it ends promptly; the disk looks' thread waits for it.
    if (checkStopAsked != nullptr)
        checkStopAsked->store (true);
    checkStopAsked.reset();
}
