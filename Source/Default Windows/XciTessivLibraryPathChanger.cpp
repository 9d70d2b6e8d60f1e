#include "XciTessivLibraryPathChanger.h"

#include "WindowAssets.h"
#include "WindowMessages.h"

#include <Source/Constants/AppMessageId.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/SharedColours.h>
#include <platform/NativePathChooser.h>
#include <vesk_plugin/toolkit/XmlComponentRegistration.h>

VESK_REGISTER_XML_COMPONENT (XciTessivLibraryPathChanger, "tessiv_library_path_changer");

XciTessivLibraryPathChanger::XciTessivLibraryPathChanger (vesk::ObjConfig& objConfig)
    : vesk::XmlComponentInterface (objConfig)
    , backgroundColour (kPopupBackgroundColour)
    , messages (*objConfig.router)
    , pathChooser (std::make_unique<sonaplex::platform::NativePathChooser>())
{
    // Hidden folders count too, in the order the folder lists them.
    libraryFolders = getLibrariesFolder().findChildFiles (juce::File::findDirectories, false, "*");

    for (const auto& folder : libraryFolders)
    {
        auto* button = libraryButtons.add (std::make_unique<juce::TextButton> (folder.getFileName()));
        button->setButtonText (folder.getFileName());
        addAndMakeVisible (button);
        button->addListener (this);
    }

    messages.addHandler (AppMessageId::showLibraryPathChanger, [this] (const vesk::Msg& message)
                         {
                             if (const auto show = default_windows::readFlag (message.value))
                                 *show ? showWindow() : hideWindow(); });

    background = default_windows::loadDrawing (default_windows::dialogueDrawingName);
}

XciTessivLibraryPathChanger::~XciTessivLibraryPathChanger()
{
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
    default_windows::sendToggleOsc (default_windows::routerOf (config), default_windows::hideOscilloscope);
    setVisible (true);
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
}

void XciTessivLibraryPathChanger::setPathChooser (std::unique_ptr<sonaplex::platform::PathChooser> chooser)
{
    if (chooser != nullptr && !isAskingForFolder)
        pathChooser = std::move (chooser);
}

void XciTessivLibraryPathChanger::buttonClicked (juce::Button* button)
{
    if (isAskingForFolder || !libraryButtons.contains (dynamic_cast<juce::TextButton*> (button)))
        return;

    const auto name = button->getButtonText();
    libraryName = name;
    isAskingForFolder = true;

    const juce::Component::SafePointer<XciTessivLibraryPathChanger> safeThis (this);
    pathChooser->chooseFolder ("Please choose the new location for " + name + ".", juce::File::getSpecialLocation (juce::File::userHomeDirectory), [safeThis, name] (const juce::File& folder)
                               {
                                   if (safeThis != nullptr)
                                       safeThis->libraryChosen (name, folder); });
}

void XciTessivLibraryPathChanger::libraryChosen (const juce::String& name, const juce::File& folder)
{
    isAskingForFolder = false;

    const auto location = folder == juce::File() ? juce::String() : folder.getFullPathName();

    if (location.isNotEmpty())
        chosenLocation = location;

    auto& router = default_windows::routerOf (config);
    router.sendMessage ({AppMessageId::showLibraryPathChanger, false});

    // A cancelled question keeps the folder the library has.
    if (location.isNotEmpty())
        router.sendMessage ({AppMessageId::relocateLibrary, juce::Array<juce::var>{name, location}});
}
