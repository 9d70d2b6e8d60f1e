#include "XciTessivSingleLibraryPathChanger.h"

#include "WindowAssets.h"
#include "WindowMessages.h"

#include <CommonSource/Audio/Library/SoundFolderCheck.h>
#include <Source/Constants/AppMessageId.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/SharedColours.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <platform/DiskLook.h>
#include <platform/NativePathChooser.h>
#include <vesk_plugin/toolkit/DialogTextLayout.h>
#include <vesk_plugin/toolkit/XmlComponentRegistration.h>

VESK_REGISTER_XML_COMPONENT (XciTessivSingleLibraryPathChanger, "tessiv_single_library_path_changer");

// The library browser lists the same name first among the plain factory editions.
const juce::String XciTessivSingleLibraryPathChanger::fallbackLibraryName ("Amber Glass");

namespace
{
constexpr int numVoices = 4;
// The message's size, and the smallest it takes to stay above the buttons.
constexpr float messageFontSize = 16.0f, smallestMessageFontSize = 11.0f;
// Where the message starts in the box, and the gap it keeps to the buttons.
constexpr int messageTop = 40, gapAboveButtons = 8;

int truncatedProduct (int value, float factor)
{
    return (int) ((float) value * factor);
}
} // namespace

XciTessivSingleLibraryPathChanger::XciTessivSingleLibraryPathChanger (vesk::ObjConfig& objConfig)
    : vesk::XmlComponentInterface (objConfig)
    , backgroundColour (kPopupBackgroundColour)
    , messages (*objConfig.router)
    , buttonsLook (std::make_unique<MissingFilesButtonsLAF>())
    , pathChooser (std::make_unique<sonaplex::platform::NativePathChooser>())
{
    for (auto* button : {&findButton, &laterButton})
    {
        button->setLookAndFeel (buttonsLook.get());
        button->addListener (this);
        addAndMakeVisible (button);
    }

    messages.addHandler (AppMessageId::missingAudioFiles, [this] (const vesk::Msg& message)
                         { handleMissingAudioFiles (message.value); });

    background = default_windows::loadDrawing (default_windows::dialogueDrawingName);
    messageString.setFont (juce::Font (16.0f));
    messageString.setColour (kWhite60Colour);
    messageString.setJustification (juce::Justification::centredTop);
    messageString.setWordWrap (juce::AttributedString::byWord);
}

XciTessivSingleLibraryPathChanger::~XciTessivSingleLibraryPathChanger()
{
    stopChecking();
    for (auto* button : {&findButton, &laterButton})
    {
        button->removeListener (this);
        button->setLookAndFeel (nullptr);
    }
}

void XciTessivSingleLibraryPathChanger::configure()
{
    setVisible (false);
    toFront (false);
}

void XciTessivSingleLibraryPathChanger::handleMissingAudioFiles (const juce::var& value)
{
    const auto* fields = value.getArray();

    if (fields == nullptr || fields->size() < 3 || !fields->getReference (1).isString())
        return;

    // A fourth field names the files; anything but a text there makes no report.
    if (fields->size() > 3 && !fields->getReference (3).isString())
        return;

    const auto show = default_windows::readFlag (fields->getReference (0));
    const auto name = default_windows::readLibraryName (fields->getReference (1));
    const auto voice = default_windows::readWholeNumber (fields->getReference (2));

    if (!show.has_value() || !name.has_value() || !voice.has_value() || *voice < 0 || *voice >= numVoices)
        return;

    // The library of a refused folder loads now (its sounds were found from another window):
    // the voice waiting on the fallback gets it back.
    if (!*show && refusedName.isNotEmpty() && refusedName == *name)
    {
        const auto keptName = refusedName, keptVoice = refusedVoice;
        giveLibraryBack (keptName, keptVoice);
        return;
    }

    // The voice of a refused folder waits on the fallback: it gets its library back before the
    // window speaks of another, and a question asked for it again goes with it.
    if (refusedName.isNotEmpty() && (refusedName != *name || refusedVoice != juce::String (*voice)))
    {
        const auto keptName = refusedName, keptVoice = refusedVoice;
        if (isFindPending && pendingName == keptName && pendingVoice == keptVoice)
            cancelPendingFind();
        if (isAskingForFolder && askedName == keptName && askedVoice == keptVoice)
            dropQuestion();
        giveLibraryBack (keptName, keptVoice);
    }
    if (refusedName.isEmpty() && !isAwaitingFolder())
        folderNotice.clear();

    libraryName = *name;
    voiceText = juce::String (*voice);
    filesText = fields->size() > 3 ? fields->getReference (3).toString() : juce::String();

    if (*show)
        showWindow();
    else
        hideWindow();
}

void XciTessivSingleLibraryPathChanger::showWindow()
{
    composeMessage();
    default_windows::sendToggleOsc (default_windows::routerOf (config), default_windows::hideOscilloscope);
    setVisible (true);
}

void XciTessivSingleLibraryPathChanger::showNotice (const juce::String& notice)
{
    folderNotice = notice;
    if (isVisible())
        composeMessage();
    else
        showWindow();
}

void XciTessivSingleLibraryPathChanger::composeMessage()
{
    // Find wants the folder of the sound files, not the library's own folder, whose name the user knows.
    const juce::String advice ("Click Find and choose the folder that holds these sound files (not the library's own folder), or click Later to choose another library.");
    messageText = (filesText.isEmpty() ? "Some of the audio files for " + libraryName + " library are missing!"
                                       : "Some of the audio files for " + libraryName + " library are missing or damaged: " + filesText + ".")
                  + (folderNotice.isEmpty() ? juce::String() : "\n\n" + folderNotice) + "\n\n" + advice;
    layOutMessage();
    repaint();
}

void XciTessivSingleLibraryPathChanger::layOutMessage()
{
    // Long file names can take more lines than there is room for above the buttons.
    const auto width = (float) juce::jmax (1, dialogArea.getWidth() - 50);

    for (auto size = messageFontSize;; size -= 1.0f)
    {
        messageString.setText (messageText);
        messageString.setFont (juce::Font (size));
        messageString.setColour (kWhite60Colour);
        messageString.setJustification (juce::Justification::centredTop);
        vesk::DialogTextLayout::layOut (messageLayout, messageString, width, 250.0f);

        if (messageLayout.getHeight() <= getMessageRoomHeight() || size <= smallestMessageFontSize)
            break;
    }
}

void XciTessivSingleLibraryPathChanger::machineGlyphsCame()
{
    if (messageText.isNotEmpty())
    {
        layOutMessage();
        repaint();
    }
}

float XciTessivSingleLibraryPathChanger::getMessageRoomHeight() const noexcept
{
    return (float) (findButton.getY() - gapAboveButtons - (dialogArea.getY() + messageTop));
}

void XciTessivSingleLibraryPathChanger::hideWindow()
{
    setVisible (false);
    default_windows::sendToggleOsc (default_windows::routerOf (config), default_windows::showOscilloscope);
}

void XciTessivSingleLibraryPathChanger::answered (const juce::String& voice)
{
    default_windows::sendNamed (default_windows::routerOf (config), kMissingAudioFilesAnsweredKey, voice.getIntValue());
}

void XciTessivSingleLibraryPathChanger::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    dialogArea = getLocalBounds()
                     .withTrimmedLeft (truncatedProduct (width, 0.25f))
                     .withTrimmedRight (truncatedProduct (width, 0.25f))
                     .withTrimmedTop (truncatedProduct (height, 0.2f))
                     .withTrimmedBottom (truncatedProduct (height, 0.3f));

    findButton.setBounds (dialogArea.getX() + 80, dialogArea.getY() + 210, 80, 26);
    laterButton.setBounds (dialogArea.getRight() - 160, dialogArea.getY() + 210, 80, 26);

    if (messageText.isNotEmpty())
        layOutMessage();
}

void XciTessivSingleLibraryPathChanger::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    background->drawWithin (g, dialogArea.toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);

    // Another window's "showOscilloscope" brings the OpenGL surface back over this one.
    if (isVisible())
        default_windows::sendToggleOsc (default_windows::routerOf (config), default_windows::hideOscilloscope);

    messageLayout.draw (g, dialogArea.reduced (30, 0).withTrimmedTop (messageTop).toFloat());
}

void XciTessivSingleLibraryPathChanger::setPathChooser (std::unique_ptr<sonaplex::platform::PathChooser> chooser)
{
    if (chooser != nullptr && !isAwaitingFolder())
        pathChooser = std::move (chooser);
}

void XciTessivSingleLibraryPathChanger::buttonClicked (juce::Button* button)
{
    if (button == nullptr)
        return;

    const auto text = button->getButtonText();

    if (text == "Later")
    {
        // Later after Find, before the disk said whether the fallback is installed: the Find is
        // dropped, and Later answers what was there before it.
        cancelPendingFind();

        // While the question is open (its chooser hidden, or never answering) or its folder is
        // looked at, Later drops it, as a cancel would: the voice gets its library back.
        if (isAskingForFolder)
        {
            const auto name = askedName, voice = askedVoice;
            dropQuestion();
            giveLibraryBack (name, voice);
            return;
        }
        // After a refused folder the voice waits on the fallback: Later gives it its library back.
        if (refusedName.isNotEmpty())
        {
            const auto name = refusedName, voice = refusedVoice;
            giveLibraryBack (name, voice);
            return;
        }
        hideWindow();
        answered (voiceText);
    }
    else if (text == "Find")
        find();
}

void XciTessivSingleLibraryPathChanger::dropQuestion()
{
    // What the question or its folder's check would say no longer counts.
    ++question;
    isAskingForFolder = false;
    stopChecking();
    pathChooser->closeQuestion();
}

void XciTessivSingleLibraryPathChanger::cancelPendingFind()
{
    isFindPending = false;
    ++findLook;
}

void XciTessivSingleLibraryPathChanger::find()
{
    // The answer belongs to the library asked about, even if another report arrives meanwhile.
    const auto name = libraryName;
    const auto voice = voiceText;

    // Whether the fallback is installed is looked at off the message thread (the libraries
    // folder may lie on a disk that stalls); the question is asked once the disk has answered, so
    // its messages go out as they always did. Until then the open question and its folder's check
    // still count; a later click replaces this one.
    isFindPending = true;
    pendingName = name;
    pendingVoice = voice;
    const auto looked = ++findLook;

    const juce::Component::SafePointer<XciTessivSingleLibraryPathChanger> safeThis (this);
    sonaplex::platform::DiskLook::post ([safeThis, looked, name, voice, fallback = getLibrariesFolder().getChildFile (fallbackLibraryName)]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            const auto isFallbackInstalled = fallback.isDirectory();
                                            return [safeThis, looked, name, voice, isFallbackInstalled]
                                            {
                                                if (safeThis != nullptr && safeThis->isFindPending && safeThis->findLook == looked)
                                                {
                                                    safeThis->isFindPending = false;
                                                    safeThis->ask (name, voice, isFallbackInstalled);
                                                }
                                            }; });
}

void XciTessivSingleLibraryPathChanger::ask (const juce::String& name, const juce::String& voice, bool isFallbackInstalled)
{
    auto& router = default_windows::routerOf (config);

    // Find while a question is open asks again in its place. One asked for another voice ends
    // here: that voice gets its library back.
    const auto isAskingForThis = isAskingForFolder && askedName == name && askedVoice == voice;
    if (isAskingForFolder && !isAskingForThis)
    {
        router.sendMessage ({AppMessageId::selectVoiceLibrary, juce::Array<juce::var>{askedName, juce::String(), askedVoice}});
        answered (askedVoice);
    }

    // Off the library with missing files while the user looks for them; only to a library that
    // is there, and once (after a refused folder, or while asked already, the voice is there).
    if (refusedName.isEmpty() && !isAskingForThis && isFallbackInstalled)
        router.sendMessage ({AppMessageId::selectVoiceLibrary, juce::Array<juce::var>{fallbackLibraryName, juce::String(), voice}});

    isAskingForFolder = true;
    askedName = name;
    askedVoice = voice;
    const auto asked = ++question;

    const juce::Component::SafePointer<XciTessivSingleLibraryPathChanger> safeThis (this);
    auto answer = [safeThis, name, voice, asked] (const juce::File& folder)
    {
        if (safeThis != nullptr && safeThis->question == asked)
            safeThis->folderChosen (name, voice, folder, asked);
    };
    // Closed unanswered (the program closes): as cancelled, so that the voice has its library
    // back before the session is saved.
    auto closed = [safeThis, name, voice, asked]
    {
        if (safeThis != nullptr && safeThis->question == asked)
            safeThis->folderChosen (name, voice, {}, asked);
    };
    pathChooser->chooseFolder ("Choose the folder that holds the sound files of " + name + ".", juce::File::getSpecialLocation (juce::File::userHomeDirectory), std::move (answer), std::move (closed));
}

void XciTessivSingleLibraryPathChanger::folderChosen (const juce::String& name, const juce::String& voice, const juce::File& folder, int asked)
{
    // A cancelled question keeps the folder the library has.
    if (folder == juce::File())
    {
        isAskingForFolder = false;
        giveLibraryBack (name, voice);
        return;
    }

    // The user answered: a Find clicked before, still waiting for the disk, asks nothing more.
    cancelPendingFind();

    chosenLocation = folder.getFullPathName();
    showNotice ("Looking for the sounds of " + name + " in \"" + chosenLocation + "\"...");

    // Looked at on the disk looks' thread: a folder on a slow disk would freeze the editor, and
    // that thread, not the message thread, waits for a check asked to stop. The answer comes back
    // as a message; a window gone by then, or asking again, hears nothing.
    stopChecking();
    const auto stopAsked = std::make_shared<std::atomic<bool>> (false);
    checkStopAsked = stopAsked;
    const juce::Component::SafePointer<XciTessivSingleLibraryPathChanger> safeThis (this);
    const auto library = getLibrariesFolder().getChildFile (name);
    sonaplex::platform::DiskLook::post ([safeThis, stopAsked, library, folder, name, voice, asked]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            const auto result = sonaplex::audio::SoundFolderCheck::check (library, folder, [stopAsked]
                                                                                                         { return stopAsked->load(); });
                                            if (result.wasStopped)
                                                return {};
                                            return [safeThis, folder, name, voice, asked, isTaken = result.isTaken, why = result.why]
                                            {
                                                if (safeThis != nullptr && safeThis->question == asked)
                                                    safeThis->folderChecked (name, voice, folder, isTaken, why);
                                            }; });
}

void XciTessivSingleLibraryPathChanger::folderChecked (const juce::String& name, const juce::String& voice, const juce::File& folder, bool isTaken, const juce::String& why)
{
    isAskingForFolder = false;
    checkStopAsked.reset();
    auto& router = default_windows::routerOf (config);

    if (!isTaken)
    {
        // Nothing is stored: the place that worked stays, and the window says why.
        refusedName = name;
        refusedVoice = voice;
        libraryName = name;
        voiceText = voice;
        showNotice (why + " Nothing was changed: the library keeps looking for its sounds where it did.");
        return;
    }

    // The sounds are found: a Find for them still waiting for the disk has nothing to ask.
    if (isFindPending && pendingName == name && pendingVoice == voice)
        cancelPendingFind();

    refusedName.clear();
    refusedVoice.clear();
    folderNotice.clear();
    const auto location = folder.getFullPathName();
    router.sendMessage ({AppMessageId::relocateLibrary, juce::Array<juce::var>{name, location, voice}});
    router.sendMessage ({AppMessageId::selectVoiceLibrary, juce::Array<juce::var>{name, location, voice}});
    hideWindow();
    answered (voice);
}

void XciTessivSingleLibraryPathChanger::giveLibraryBack (const juce::String& name, const juce::String& voice)
{
    refusedName.clear();
    refusedVoice.clear();
    folderNotice.clear();
    default_windows::routerOf (config).sendMessage ({AppMessageId::selectVoiceLibrary, juce::Array<juce::var>{name, juce::String(), voice}});
    hideWindow();
    answered (voice);
}

void XciTessivSingleLibraryPathChanger::stopChecking()
{
    // The check asks between files, so it ends promptly; the disk looks' thread waits for it.
    if (checkStopAsked != nullptr)
        checkStopAsked->store (true);
    checkStopAsked.reset();
}
