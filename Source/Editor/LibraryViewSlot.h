#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/**
    One voice's place for its library view (the library list, or the sounds of one library) in
    the main view, below the library top bar. The main view shows, hides, stacks and sizes the
    slot and reads from it which face shows and which library is chosen; the slot tells the main
    view what the user did there. An empty slot shows the library list face with no library
    chosen and reports nothing of its own. Message thread.
*/
class LibraryViewSlot : public juce::Component
{
public:
    /** What the slot's library view reports. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void libraryNameChanged (LibraryViewSlot* view, juce::String libraryName) = 0;
        virtual void sampleBrowserOpened (LibraryViewSlot* view) = 0;
        virtual void libraryDeletionRequested (juce::String libraryName) = 0;
        virtual void libraryViewReady (int voice) = 0;
    };

    /** The two faces a library view has. */
    static constexpr int libraryListFace = 1;
    static constexpr int sampleBrowserFace = 2;

    explicit LibraryViewSlot (int voiceIndex);
    ~LibraryViewSlot() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    int getVoiceIndex() const noexcept { return voiceIndex; }

    /** libraryListFace or sampleBrowserFace. */
    int getViewMode() const noexcept { return viewMode; }
    /** true shows the library list face, false the sounds of the chosen library. */
    void setLibraryListShown (bool show);
    /** The chosen library's name; "" when none is. */
    juce::String getSelectedLibraryName() const { return selectedLibraryName; }

    /** Scrolls the list to the chosen library. */
    void scrollToSelectedLibrary() {}
    /** The libraries folder or the voice's stored library changed: read them again. */
    void libraryPathsChanged() {}
    /** Lays the list out again after the slot was shown. */
    void relayoutList() {}

    /** What the view reports reaches the listeners through these. */
    void reportLibraryName (const juce::String& name);
    void reportSampleBrowserOpened();
    void reportDeletionRequest (const juce::String& name);
    void reportReady();

private:
    template <typename Call>
    void callListeners (Call&& call)
    {
        const auto copy = listeners;

        for (auto* l : copy)
            call (*l);
    }

    const int voiceIndex;
    int viewMode = libraryListFace;
    juce::String selectedLibraryName;
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (LibraryViewSlot)
};
