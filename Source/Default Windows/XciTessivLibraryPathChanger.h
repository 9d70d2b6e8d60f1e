#pragma once

#include <platform/PathChooser.h>
#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <memory>

/**
    Lets the user give any installed library a new folder for its audio files (type
    "tessiv_library_path_changer"): one button per library folder found when it is made, at
    (6, 30 + 30 i, 350, 23), nothing scrolls. Message 8011 true shows it (after "toggleOsc"
    "hideOscilloscope"), false hides it (then "showOscilloscope"). A library's button asks for the
    folder; after the answer the window sends 8011 false, then 8012 [name, folder] unless the
    question was cancelled. While shown, every paint asks again for the oscilloscope to be hidden.

    Draws its own frame. Message thread only.
*/
class XciTessivLibraryPathChanger : public vesk::XmlComponentInterface,
                                    public juce::Component,
                                    public juce::Button::Listener
{
public:
    /** Lists the library folders and asks through the desktop's chooser. */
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

private:
    void libraryChosen (const juce::String& name, const juce::File& folder);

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

    JUCE_DECLARE_NON_COPYABLE (XciTessivLibraryPathChanger)
};
