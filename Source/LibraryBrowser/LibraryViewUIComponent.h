#pragma once

#include "BottomBar.h"
#include "FileBrowser.h"
#include "LibraryList.h"
#include "SearchBar.h"
#include "TessivScrollBarLAF.h"

#include <CommonSource/Audio/LibraryPaths.h>
#include <Source/Panels/Overlay.h>
#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_plugin/toolkit/ObjConfig.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/**
    The lower area of the editor for one voice: the library tiles with their search band and
    bottom bar, or the sample browser of one library. Choosing a tile writes the voice's library
    node ("libraryDataTree" + voice) for the engine to load; the view follows the node back when
    it is replaced, when the processor reports its rate and when the voice's load finishes; the
    lit tile shows whether the voice plays its library (failed or waiting: it does not). It
    relays the choice, the opening of the browser, deletion requests and readiness to its
    listeners (the main view). Message thread only.
*/
class LibraryViewUIComponent : public juce::Component,
                               public BottomBar::Listener,
                               public SearchBar::Listener,
                               public LibraryList::Listener,
                               public FileBrowser::Listener,
                               public sonaplex::audio::LibraryPaths::UiThreadListener
{
public:
    /** Told what the view does. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void libraryNameChanged (LibraryViewUIComponent* view, juce::String libraryName) = 0;
        virtual void sampleBrowserOpened (LibraryViewUIComponent* view) = 0;
        virtual void libraryDeletionRequested (juce::String libraryName) = 0;
        virtual void libraryViewReady (int voiceIndex) = 0;
    };

    /** The library list face of voice voiceIndex, nothing selected; the owner sets the bounds. */
    LibraryViewUIComponent (vesk::ObjConfig& context, int voiceIndex);
    ~LibraryViewUIComponent() override;

    /** Adds a listener once; listeners are called from the last added to the first. */
    void addListener (Listener* listener);

    /** The toggled tile's text; "" when none. */
    juce::String getSelectedLibraryName() const;

    /** 1 while the library list shows, 2 while the sample browser does. */
    int getViewMode() const noexcept { return viewMode; }

    /** true shows the library list face, false the sample browser. */
    void setLibraryListShown (bool show);

    /** Scrolls the list to the toggled tile. */
    void scrollToSelectedLibrary();

    /** Shows every tile again. */
    void clearLibraryFilter();

    /** The library's source-sound folder (its NewSamplesPath.txt, else the factory folder). */
    juce::File getSamplesFolder (const juce::String& libraryName) const;

    /** Re-reads the library node: selects anew when it holds no play states, loads the browser
        once, applies the stored states and ranges, then reports the view ready. The stored path
        is resolved and the sounds read off the message thread: what follows the load waits for
        that answer (isListingBeingRead). */
    void refreshFromStore();

    /** Whether the browser waits for its library's sounds to be read off the message thread. */
    bool isListingBeingRead() const noexcept { return isReadingListing; }

    /** Whether a library chosen (a tile, message 8015) waits for its sounds to be read off the
        message thread: the browser lists nothing and the node is written once they are. */
    bool isChoosingLibrary() const noexcept { return isReadingChoice; }

    /** Makes at once every choice of a tile or message 8015 still waiting for its answer in every
        view: a program about to save its session and quit runs no message loop for the answers,
        and the user's choice (or a voice given its library back) must be in what it saves. The
        sounds are read off the message thread, waited for about a second in all; a choice whose
        sounds have not come by then is not made (the log says so). Message thread. */
    static void settleWaitingChoices();

    /** The voice could not load its library: the browser shows no sounds (and writes nothing into
        the library's settings) and its lit tile is drawn as a library that does not play until a
        library is loaded or read again; the view reports itself ready. */
    void libraryFailed();

    /** The node was found anew: the browser reloads at the next refresh; 8008 (and 8021 before
        the first rate) are sent; the stored library is selected and reported ("" when the node
        names none, which clears the selection). */
    void libraryPathsChanged();

    /** The voice's library node. */
    juce::ValueTree getLibraryTree() const;

    int getVoiceIndex() const noexcept { return voiceIndex; }
    LibraryList& getLibraryList() noexcept { return *libraryList; }
    FileBrowser& getFileBrowser() noexcept { return *fileBrowser; }
    SearchBar& getSearchBar() noexcept { return *searchBar; }
    BottomBar& getBottomBar() noexcept { return *bottomBar; }
    juce::Viewport& getViewport() noexcept { return *viewport; }
    Overlay& getOverlay() noexcept { return *overlay; }
    bool isSampleRateKnown() const noexcept { return sampleRateKnown; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    void searchToggled (int voiceIndex, bool isOpen) override;
    void searchTextChanged (juce::String text) override;
    void librarySelected (juce::String libraryName) override;
    /** 8008 true is sent once the library chosen is read, with the writes that choose it. */
    bool tellsOfLoadItself() const override { return true; }
    void libraryChosenAgain (juce::String libraryName) override;
    void libraryListLayoutChanged() override;
    void libraryCountChanged (LibraryList* list, int count) override;
    void librariesListedAgain (LibraryList* list) override;
    void librariesLookedAt (LibraryList* list) override;
    void openLibrary (juce::String libraryName) override;
    void deleteLibraryRequested (juce::String libraryName) override;
    void sampleRangesChanged (FileBrowser* browser, juce::String text) override;
    void samplePlayStatesChanged (FileBrowser* browser, juce::String text) override;
    void libraryTreeReplaced() override { libraryPathsChanged(); }

private:
    void filterLibraries (const juce::String& text);
    void sendMessage (int id, const juce::var& value);
    void relocateSamples (const juce::var& payload);
    void reloadVoiceLibrary (const juce::var& payload);
    void sampleRateReported (const juce::var& payload);
    void voiceLibraryFailed (const juce::var& payload);
    void libraryReadAgain();
    void refresh (bool reportReady);
    /** Who chose a library: the user (a tile), the voice switched to a library by another window
        (8015: Find's answer, a voice given its library back), or a refresh of a node that named
        only it. */
    enum class Choice
    {
        byUser,
        again,
        forPlacement
    };

    void chooseLibrary (const juce::String& name, Choice how);
    void libraryRead (const juce::String& name, Choice how, const FileListView::Listing& listing);
    void placementRead (const juce::String& lookedPath, bool isUnconfirmedNamesake, const FileListView::Listing& listing);
    void showPlacement (const juce::String& lookedPath, bool isUnconfirmedNamesake, const FileListView::Listing& listing);
    void showStoredStates();
    void dropListingQuestion();
    juce::String storedLibraryName() const;
    void tellLibraryName();
    void write (int property, const juce::var& value);
    juce::String read (int property) const;

    juce::ComponentAnimator componentAnimator;
    std::unique_ptr<Overlay> overlay;
    std::unique_ptr<SearchBar> searchBar;
    std::unique_ptr<BottomBar> bottomBar;
    std::unique_ptr<juce::Drawable> background;
    int voiceIndex = -1;
    juce::Rectangle<int> overlayOpenRect, overlayClosedRect, searchOpenRect, searchClosedRect;
    std::unique_ptr<juce::Viewport> viewport;
    std::unique_ptr<LibraryList> libraryList;
    std::unique_ptr<sonaplex::audio::LibraryPaths> libraryPaths;
    TessivScrollBarLAF scrollBarLookAndFeel;
    std::unique_ptr<FileBrowser> fileBrowser;
    std::unique_ptr<vesk::AutoMessageHandler<vesk::MessageRouterProxy>> messageHandler;
    std::vector<Listener*> listeners;
    int viewMode = 1;
    vesk::ObjConfig& context;
    bool sampleRateKnown = false;
    bool voiceFailed = false; // the voice could not load the library the node names
    int listingQuestion = 0;  // the last listing asked for off the message thread; older answers are dropped
    bool isReadingListing = false;
    int choiceQuestion = 0; // the last library chosen; answers to older choices are dropped
    bool isReadingChoice = false;
    juce::String waitingChoiceName; // what the choice waiting for its answer reads
    Choice waitingChoiceHow = Choice::byUser;
    juce::String waitingChoiceRate;
    bool readyPending = false;              // a refresh that reports the view ready waits for its listing
    bool isScrollToSelectedPending = false; // the list was opened while its tiles were looked for
    const juce::File librariesRoot;

    JUCE_DECLARE_NON_COPYABLE (LibraryViewUIComponent)
};
