#pragma once

#include "LibraryBrowserArtwork.h"
#include "SearchButtonLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class UsageAnalytics;

/** The strip at the bottom of a voice's library view: "N Libraries" and the SEARCH/CLOSE button.
    The count is taken once, at construction, by the library list's rules; each opening of the
    search records one usage event. Message thread. */
class BottomBar : public juce::Component,
                  public juce::Button::Listener
{
public:
    /** Told which voice's search opens or closes. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void searchToggled (int voiceIndex, bool isOpen) = 0;
    };

    /** Builds the button and counts the library folders of librariesRoot (none: the product's
        folder) off the message thread: no count is shown until that answers (isCounting) or
        the list passes its own. */
    explicit BottomBar (int voiceIndex, const juce::File& librariesRoot = {});
    ~BottomBar() override;

    /** Stores the count and repaints. */
    void setNumberOfLibraries (int count);

    /** The count shown; -1 while none is known. */
    int getNumberOfLibraries() const noexcept { return numberOfLibraries; }

    /** Whether the bar's own count waits for the disk. */
    bool isCounting() const noexcept { return isCountingLibraries; }

    /** The text drawn: the count followed by " Library" for one, " Libraries" for any other; ""
        while no count is known. */
    juce::String getLibraryCountText() const;

    /** Adds a listener once; listeners are called from the last added to the first. */
    void addListener (Listener* listener);

    /** Puts the button back to "SEARCH" (closed) without telling anyone, for an owner whose
        layout closed the search band. */
    void setSearchClosed();

    /** Whether the search is open (an odd number of clicks since it was last closed). */
    bool isSearchOpen() const noexcept { return (clickCount % 2) != 0; }

    /** The SEARCH/CLOSE button. */
    juce::TextButton& getSearchButton() noexcept { return *searchButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button*) override {}

private:
    UsageAnalytics* analytics = nullptr;
    std::vector<Listener*> listeners;
    std::unique_ptr<juce::TextButton> searchButton;
    SearchButtonLAF searchButtonLookAndFeel;
    int numberOfLibraries = -1;
    bool isCountingLibraries = false;
    int clickCount = 0;
    juce::Image backgroundImage;
    int voiceIndex;
    library_browser::SharedFaces faces;

    JUCE_DECLARE_NON_COPYABLE (BottomBar)
};
