#pragma once

#include "MissingFilesButtonsLAF.h"

#include <platform/PathChooser.h>
#include <platform/SystemFontGlyphs.h>
#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <atomic>
#include <memory>

/**
    Opens when a voice finds audio files of its library missing or damaged (type
    "tessiv_single_library_path_changer"; message 8013 [true, library name, voice 0 to 3, and
    optionally the text naming the files]) and offers "Find" and "Later". "Later" hides it.
    "Find" switches the voice to the fallback factory library (8015, when that library is
    installed) and asks for the folder that holds the sounds. A folder that holds them (some of
    the sounds the library looks for, and no fewer than the place it looks in now) is stored:
    8012 [name, folder, voice], then 8015 [name, folder, voice] so the voice loads the library
    again, and the window hides; the engine has every other voice naming the library, in every
    instance, read it again. A hide ([false, name, voice]: the library loaded) for the library of
    a refused folder gives its voice the library back. A folder that does not is refused in the window, which says why
    and stays open, storing nothing: "Find" asks again, "Later" gives the voice its library back
    (8015 [name, "", voice]) as a cancelled question does (no 8012, so the stored folder
    survives); so does a question closed unanswered (the program closes). While the question is
    open or its folder is looked at, "Find" asks again in its place and "Later" drops it as a
    cancel would. A report about another library or voice gives the voice of a refused folder its
    library back first. Either answer then sends "missingAudioFilesAnswered" with the voice, so the
    engine forgets what it showed. Hiding sends "toggleOsc" "showOscilloscope"; showing, and every
    paint while shown, "hideOscilloscope". A payload that is not such an array leaves the window as
    it was. The message takes a smaller font where it would reach the buttons.

    Whether the fallback is installed is looked at, and the chosen folder checked (it reads the
    library's databases and looks for a file per sound), on the disk looks' thread
    (platform::DiskLook): Find asks its question once the disk has answered, and a check is asked
    to stop when its question ends or the window goes, and waited for by that thread, never by the
    message thread. Draws its own frame. Message thread only.
*/
class XciTessivSingleLibraryPathChanger : public vesk::XmlComponentInterface,
                                          public juce::Component,
                                          public juce::Button::Listener,
                                          private sonaplex::platform::SystemFontGlyphs::Listener
{
public:
    /** Asks through the desktop's chooser. */
    explicit XciTessivSingleLibraryPathChanger (vesk::ObjConfig& config);
    ~XciTessivSingleLibraryPathChanger() override;

    juce::Component* getComponent() override { return this; }
    /** Hides the window and brings it to the front without taking the focus. */
    void configure() override;

    /** Lays the message out for the current library, "hideOscilloscope", then visible. */
    void showWindow();
    /** Invisible, then "toggleOsc" "showOscilloscope". */
    void hideWindow();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** Asks through this chooser from now on (not while a question is open). */
    void setPathChooser (std::unique_ptr<sonaplex::platform::PathChooser> chooser);

    /** The factory library a voice is switched to while the user looks for the folder: the first
        plain factory edition. */
    static const juce::String fallbackLibraryName;

    juce::TextButton& getFindButton() noexcept { return findButton; }
    juce::TextButton& getLaterButton() noexcept { return laterButton; }
    const juce::String& getLibraryName() const noexcept { return libraryName; }
    const juce::String& getVoiceText() const noexcept { return voiceText; }
    /** The text naming the missing files, as the last report gave it ("" when it gave none). */
    const juce::String& getFilesText() const noexcept { return filesText; }
    /** The height the message may take above the buttons. */
    float getMessageRoomHeight() const noexcept;
    const juce::String& getMessageText() const noexcept { return messageText; }
    const juce::String& getChosenLocation() const noexcept { return chosenLocation; }
    /** What the window says of the last folder chosen: that it is being looked at, or why it was
        refused ("" when there is nothing to say). */
    const juce::String& getFolderNotice() const noexcept { return folderNotice; }
    /** Whether the window waits for a folder: Find waits for the disk before it asks, the
        question is open, or the folder chosen is being looked at and its answer not handled yet. */
    bool isAwaitingFolder() const noexcept { return isFindPending || isAskingForFolder; }
    juce::Rectangle<int> getDialogArea() const noexcept { return dialogArea; }
    const juce::TextLayout& getMessageLayout() const noexcept { return messageLayout; }

private:
    void handleMissingAudioFiles (const juce::var& value);
    void layOutMessage();
    void machineGlyphsCame() override;
    /** The message for the current report and notice, laid out. */
    void composeMessage();
    /** Says notice in the window (shown if hidden). */
    void showNotice (const juce::String& notice);
    void answered (const juce::String& voice);
    void find();
    /** Asks for the folder of the library's sounds, once the disk said whether the fallback is
        installed. */
    void ask (const juce::String& name, const juce::String& voice, bool isFallbackInstalled);
    /** Drops a Find still waiting for the disk. */
    void cancelPendingFind();
    void folderChosen (const juce::String& name, const juce::String& voice, const juce::File& folder, int asked);
    /** Ends the open question, or the check of its folder, without an answer. */
    void dropQuestion();
    void folderChecked (const juce::String& name, const juce::String& voice, const juce::File& folder, bool isTaken, const juce::String& why);
    /** Sends the voice back to its library (8015 [name, "", voice]), hides and answers. */
    void giveLibraryBack (const juce::String& name, const juce::String& voice);
    void stopChecking();

    juce::TextButton findButton{"Find", "Find"};
    juce::TextButton laterButton{"Later", "Later"};
    juce::TextLayout messageLayout;
    juce::String libraryName;
    juce::String voiceText;
    juce::String filesText;
    const juce::Colour backgroundColour;
    vesk::AutoMessageHandler<vesk::MessageRouterProxy> messages;
    std::unique_ptr<juce::Drawable> background;
    juce::Rectangle<int> dialogArea;
    juce::String chosenLocation;
    juce::AttributedString messageString;
    juce::String messageText;
    std::unique_ptr<MissingFilesButtonsLAF> buttonsLook;
    std::unique_ptr<sonaplex::platform::PathChooser> pathChooser;
    bool isAskingForFolder = false;
    // The library and voice of the open question, and its number: answers and checks of
    // earlier questions are ignored.
    juce::String askedName, askedVoice;
    int question = 0;
    // A folder refused for this library and voice: the voice waits on the fallback until Find
    // finds the sounds or Later gives it its library back.
    juce::String refusedName, refusedVoice;
    juce::String folderNotice;
    // A Find waiting for the disk before it asks, for this library and voice, and its number:
    // an answer to an earlier Find is ignored.
    bool isFindPending = false;
    juce::String pendingName, pendingVoice;
    int findLook = 0;
    // The running check's stop, which its look keeps: the window never waits for the check.
    std::shared_ptr<std::atomic<bool>> checkStopAsked;

    JUCE_DECLARE_NON_COPYABLE (XciTessivSingleLibraryPathChanger)
};
