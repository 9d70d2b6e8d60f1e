#pragma once

#include <platform/PathChooser.h>
#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <atomic>
#include <memory>

/**
    Lets the user give any installed library a new folder for its sound files (type
    "tessiv_library_path_changer"): one button per library folder, at (6, 30 + 30 i, 350, 23),
    nothing scrolls. The libraries folder is listed when the window is made and again each time
    it is shown, on the disk looks' thread (platform::DiskLook): the buttons stay as they were
    until the disk answers, and a window without any says it is looking meanwhile. Message 8011 true shows it (after "toggleOsc"
    "hideOscilloscope"), false hides it (then "showOscilloscope"). A library's button asks for the
    folder that holds its sounds; a folder that holds them (some of the sounds the library looks
    for, and no fewer than the place it looks in now) is taken: the window sends 8011 false, then
    8012 [name, folder]. A folder that does not is refused beside the buttons, saying why, and
    nothing is sent or stored; a cancelled question, or one closed unanswered, sends 8011 false
    alone. A click while a question is open or its folder is looked at asks again in its place.
    While shown, every paint asks again for the oscilloscope to be hidden.

    The chosen folder is checked on the disk looks' thread, asked to stop when the window goes. Draws its own frame. Message thread only.
*/
class XciTessivLibraryPathChanger : public vesk::XmlComponentInterface,
                                    public juce::Component,
                                    public juce::Button::Listener
{
public:
    /** Asks the disk for the library folders and asks through the desktop's chooser. */
    explicit XciTessivLibraryPathChanger (vesk::ObjConfig& config);
    ~XciTessivLibraryPathChanger() override;

    juce::Component* getComponent() override { return this; }
    /** Hides the window and brings it to the front without taking the focus. */
    void configure() override;

    /** "toggleOsc" "hideOscilloscope", then visible. */
    void showWindow();
    /** Invisible, then "toggleOsc" "showOscilloscope". */
    void hideWindow();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** Asks through this chooser from now on. */
    void setPathChooser (std::unique_ptr<sonaplex::platform::PathChooser> chooser);

    int getNumLibraryButtons() const noexcept { return libraryButtons.size(); }
    juce::TextButton* getLibraryButton (int index) const noexcept { return libraryButtons[index]; }
    const juce::String& getLibraryName() const noexcept { return libraryName; }
    const juce::String& getChosenLocation() const noexcept { return chosenLocation; }
    /** What the window says beside its buttons of the last folder chosen ("" for nothing). */
    juce::String getNotice() const { return notice.getText(); }
    /** Whether the window waits for a folder: the question is open, or the folder chosen is
        being looked at and its answer not handled yet. */
    bool isAwaitingFolder() const noexcept { return isAskingForFolder; }
    /** Whether the libraries folder is being listed and its answer not handled yet. */
    bool isListingLibraries() const noexcept { return isListing; }

    /** What the window says while it lists the libraries and has no button yet. */
    static const juce::String lookingText;

private:
    void listLibraries();
    void librariesListed (const juce::Array<juce::File>& folders);
    void libraryChosen (const juce::String& name, const juce::File& folder, int asked);
    void folderChecked (const juce::String& name, const juce::File& folder, bool isTaken, const juce::String& why);
    void stopChecking();

    const juce::Colour backgroundColour;
    vesk::AutoMessageHandler<vesk::MessageRouterProxy> messages;
    std::unique_ptr<juce::Drawable> background;
    const juce::Rectangle<int> firstButtonBounds{6, 30, 350, 23};
    juce::Array<juce::File> libraryFolders;
    juce::OwnedArray<juce::TextButton> libraryButtons;
    juce::String libraryName;
    juce::String chosenLocation;
    std::unique_ptr<sonaplex::platform::PathChooser> pathChooser;
    bool isAskingForFolder = false;
    // The number of the last question asked: answers and checks of earlier ones are ignored.
    int question = 0;
    // The number of the last listing asked: answers of earlier ones are ignored.
    int listing = 0;
    bool isListing = false;
    juce::Label notice;
    // The running check's stop, shared with the disk looks' thread that runs it.
    std::shared_ptr<std::atomic<bool>> checkStopAsked;

    JUCE_DECLARE_NON_COPYABLE (XciTessivLibraryPathChanger)
};
