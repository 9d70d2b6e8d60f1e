#pragma once

#include "FileBrowserSearchButtonLAF.h"
#include "LibraryBrowserArtwork.h"
#include "SearchBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The strip at the bottom of the file browser: "N files" ("1 file") and the SEARCH/CLOSE button. Message thread. */
class FileBrowserBottomBar : public juce::Component,
                             public juce::Button::Listener,
                             public SearchBar::Listener
{
public:
    /** Told when the search opens or closes. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void searchToggled (int voiceIndex, bool isOpen) = 0;
    };

    explicit FileBrowserBottomBar (int voiceIndex);
    ~FileBrowserBottomBar() override;

    /** Adds a listener once; listeners are called from the last added to the first. */
    void addListener (Listener* listener);

    /** Stores the count and repaints. */
    void setNumberOfFiles (int count);
    int getNumberOfFiles() const noexcept { return numberOfFiles; }

    /** The text drawn: the count followed by " files" (" file" after 1). */
    juce::String getFileCountText() const;

    /** Whether the search is open. */
    bool isSearchOpen() const noexcept { return searchOpen == 1; }

    /** Puts the button back to "SEARCH" (closed) without telling anyone, for an owner whose
        layout closed the search band. */
    void setSearchClosed();

    /** The SEARCH/CLOSE button. */
    juce::TextButton& getSearchButton() noexcept { return *searchButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button*) override {}
    void searchTextChanged (juce::String) override {}

private:
    std::vector<Listener*> listeners;
    FileBrowserSearchButtonLAF searchButtonLookAndFeel;
    std::unique_ptr<juce::TextButton> searchButton;
    int searchOpen = 0;
    juce::Image backgroundImage;
    int voiceIndex;
    int numberOfFiles = 0;
    library_browser::SharedFaces faces;

    JUCE_DECLARE_NON_COPYABLE (FileBrowserBottomBar)
};
