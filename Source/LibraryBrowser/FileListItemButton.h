#pragma once

#include "LibraryBrowserArtwork.h"
#include "MuteButtonLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** One sound of the sound list: a 27-pixel strip with the file name and a mute toggle at
    (320, 5, 15, 15). Its name and text are the sound's full path; a sound whose name could not be
    made into a path inside the samples folder has an empty path and shows its database name.
    Message thread. */
class FileListItemButton : public juce::ToggleButton,
                           public juce::Button::Listener
{
public:
    /** Told when the row's mute toggle is clicked. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void muteToggled (bool isMuted, int index) { juce::ignoreUnused (isMuted, index); }
    };

    /** A row for the sound at fullPath (empty when unresolved), shown as displayName; its mute
        toggle wears muteLook, which the owner keeps alive for the row's life (one look serves
        every row of a list). */
    FileListItemButton (const juce::String& fullPath, int index, const juce::String& displayName, MuteButtonLookAndFeel& muteLook);
    ~FileListItemButton() override;

    /** Adds a listener once; listeners are called from the last added to the first. */
    void addListener (Listener* listener);
    using juce::Button::addListener;

    /** The sound's full path; empty when its database name was unsafe. */
    const juce::String& getFullPath() const noexcept { return fullPath; }
    /** The text drawn: the file name. */
    const juce::String& getDisplayName() const noexcept { return displayName; }
    /** The row's position in the list. */
    int getRowIndex() const noexcept { return rowIndex; }

    /** The mute toggle (on means muted). */
    juce::ToggleButton& getMuteButton() noexcept { return *muteButton; }

    /** Whether the row is the list's selection. */
    bool selected = false;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button*) override {}

private:
    std::vector<Listener*> listeners;
    juce::Image rowImage;
    library_browser::SharedFaces faces;
    juce::Font nameFont;
    std::unique_ptr<juce::ToggleButton> muteButton;
    int rowIndex;
    juce::String fullPath, displayName;

    JUCE_DECLARE_NON_COPYABLE (FileListItemButton)
};
