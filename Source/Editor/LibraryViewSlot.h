#pragma once

#include <Source/LibraryBrowser/LibraryViewUIComponent.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/**
    One voice's place for its library view (the library list, or the sounds of one library) in
    the main view, below the library top bar: it holds the voice's LibraryViewUIComponent across
    its whole area. The main view shows, hides, stacks and sizes the slot and reads from it which
    face shows and which library is chosen; the slot relays to the main view what the user did
    there. Message thread.
*/
class LibraryViewSlot : public juce::Component,
                        private LibraryViewUIComponent::Listener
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

    /** The voice's library view on the main view's construction context, which outlives it. */
    LibraryViewSlot (vesk::ObjConfig& context, int voiceIndex);
    ~LibraryViewSlot() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    int getVoiceIndex() const noexcept { return voiceIndex; }

    /** libraryListFace or sampleBrowserFace. */
    int getViewMode() const noexcept { return view->getViewMode(); }
    /** true shows the library list face, false the sounds of the chosen library. */
    void setLibraryListShown (bool show);
    /** The chosen library's name as last reported; "" when none is. */
    juce::String getSelectedLibraryName() const { return selectedLibraryName; }

    /** Scrolls the list to the chosen library. */
    void scrollToSelectedLibrary() { view->scrollToSelectedLibrary(); }
    /** The libraries folder or the voice's stored library changed: read them again. */
    void libraryPathsChanged() { view->libraryPathsChanged(); }
    /** Lays the list out again after the slot was shown. */
    void relayoutList() { view->getLibraryList().resized(); }

    LibraryViewUIComponent& getView() noexcept { return *view; }

    void resized() override;

    /** What the view reports reaches the listeners through these. */
    void reportLibraryName (const juce::String& name);
    void reportSampleBrowserOpened();
    void reportDeletionRequest (const juce::String& name);
    void reportReady();

private:
    void libraryNameChanged (LibraryViewUIComponent*, juce::String libraryName) override { reportLibraryName (libraryName); }
    void sampleBrowserOpened (LibraryViewUIComponent*) override { reportSampleBrowserOpened(); }
    void libraryDeletionRequested (juce::String libraryName) override { reportDeletionRequest (libraryName); }
    void libraryViewReady (int) override { reportReady(); }

    template <typename Call>
    void callListeners (Call&& call)
    {
        const auto copy = listeners;

        for (auto* l : copy)
            call (*l);
    }

    const int voiceIndex;
    std::unique_ptr<LibraryViewUIComponent> view;
    juce::String selectedLibraryName;
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (LibraryViewSlot)
};
