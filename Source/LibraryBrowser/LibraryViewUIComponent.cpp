#include "LibraryViewUIComponent.h"

#include "LibraryBrowserArtwork.h"
#include "LibraryFolderScan.h"
#include "LibrarySamplesFolder.h"

#include <CommonSource/Audio/Library/LibraryIdentity.h>
#include <CommonSource/Audio/Library/LibraryPlacement.h>
#include <Source/Constants/AppMessageId.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <platform/DiskLook.h>
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/utils/ErrorRecord.h>
#include <vesk_core/utils/ErrorReporter.h>
#include <vesk_plugin/store/Store.h>
#include <vesk_plugin/store/TreeWatcherList.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace
{
// Positions in the library property list.
enum LibraryProperty
{
    libraryPath = 0,
    databaseName = 1,
    playSampleState = 2,
    sampleStartAndEndPos = 3,
    numSamplesInDatabase = 4,
    isLoadingLibrary = 6,
    keptLibraryIdentity = 7
};

constexpr int bandHeight = 52;

juce::String repeatJoined (const juce::String& item, int count)
{
    juce::String text;
    text.preallocateBytes ((size_t) juce::jmax (0, count) * (item.getNumBytesAsUTF8() + 1));

    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            text << ",";
        text << item;
    }

    return text;
}

bool isNumber (const juce::var& value)
{
    return value.isInt() || value.isInt64() || value.isDouble();
}

// How long settleWaitingChoices waits for the choices' sounds in all.
constexpr int settleWaitMs = 1000;

// The views alive, for settleWaitingChoices. Message thread only.
std::vector<LibraryViewUIComponent*>& liveViews()
{
    static std::vector<LibraryViewUIComponent*> views;
    return views;
}

// The looks at one library's folders and its stored place, of every voice and instance: a look
// posted after a new place is written reads that place, however long the write is stuck.
sonaplex::platform::DiskLook::Lane libraryLane (const juce::File& root, const juce::String& name)
{
    return sonaplex::platform::DiskLook::getLane ("library " + root.getChildFile (name).getFullPathName());
}
} // namespace

LibraryViewUIComponent::LibraryViewUIComponent (vesk::ObjConfig& contextToUse, int voiceIndexToUse)
    : voiceIndex (voiceIndexToUse)
    , context (contextToUse)
    , librariesRoot (getLibrariesFolder())
{
    liveViews().push_back (this);

    if (context.router != nullptr)
        messageHandler = std::make_unique<vesk::AutoMessageHandler<vesk::MessageRouterProxy>> (*context.router);

    bottomBar = std::make_unique<BottomBar> (voiceIndex, librariesRoot);
    overlay = std::make_unique<Overlay>();
    searchBar = std::make_unique<SearchBar>();
    bottomBar->addListener (this);
    searchBar->addListener (this);
    addAndMakeVisible (*bottomBar);
    addAndMakeVisible (*searchBar);
    addAndMakeVisible (*overlay);

    libraryList = std::make_unique<LibraryList> (context, voiceIndex);
    libraryList->addListener (this);

    viewport = std::make_unique<juce::Viewport> (juce::String());
    viewport->getVerticalScrollBar().setLookAndFeel (&scrollBarLookAndFeel);
    viewport->setViewedComponent (libraryList.get(), false);
    viewport->setScrollBarsShown (true, false, false, false);
    addAndMakeVisible (*viewport);

    fileBrowser = std::make_unique<FileBrowser> (context);
    addChildComponent (*fileBrowser);
    fileBrowser->addListener (this);

    const auto storeRoot = context.store != nullptr ? context.store->getRoot() : juce::ValueTree();
    const vesk::ValueTreePath nodePath (storeRoot, "/current/other/customPresetData/" + kLibraryDataTreeType + juce::String (voiceIndex));
    libraryPaths = std::make_unique<sonaplex::audio::LibraryPaths> (nodePath, voiceIndex);
    libraryPaths->addListener (static_cast<sonaplex::audio::LibraryPaths::UiThreadListener*> (this));

    if (messageHandler != nullptr)
    {
        messageHandler->addHandler (AppMessageId::selectVoiceLibrary, [this] (const vesk::Msg& m)
                                    { reloadVoiceLibrary (m.value); });
        messageHandler->addHandler (AppMessageId::relocateLibrary, [this] (const vesk::Msg& m)
                                    { relocateSamples (m.value); });
        messageHandler->addHandler (kPrepareToPlayDataKey, [this] (const vesk::Msg& m)
                                    { sampleRateReported (m.value); });
        messageHandler->addHandler (AppMessageId::voiceLibraryReady, [this] (const vesk::Msg& m)
                                    {
                                        if (isNumber (m.value) && (int) m.value == voiceIndex)
                                        {
                                            voiceFailed = false;
                                            libraryList->setVoiceState ({}, LibraryList::VoiceState::plays);
                                            refreshFromStore();
                                        } });
        messageHandler->addHandler (kVoiceLibraryFailedKey, [this] (const vesk::Msg& m)
                                    { voiceLibraryFailed (m.value); });
        messageHandler->addHandler (kVoiceLibraryReadAgainKey, [this] (const vesk::Msg& m)
                                    {
                                        if (isNumber (m.value) && (int) m.value == voiceIndex)
                                            libraryReadAgain(); });
        messageHandler->addHandler (kVoiceLibraryWaitingKey, [this] (const vesk::Msg& m)
                                    {
                                        const auto* items = m.value.getArray();
                                        if (items != nullptr && !items->isEmpty() && isNumber ((*items)[0]) && (int) (*items)[0] == voiceIndex)
                                            libraryList->setVoiceState (storedLibraryName(), LibraryList::VoiceState::waiting); });
    }

    background = library_browser::loadEmbeddedDrawable ("dialogue_dark_40x40.svg");
}

LibraryViewUIComponent::~LibraryViewUIComponent()
{
    auto& views = liveViews();
    views.erase (std::remove (views.begin(), views.end(), this), views.end());
    messageHandler.reset();
    componentAnimator.cancelAllAnimations (false);
    fileBrowser.reset();
    viewport->getVerticalScrollBar().setLookAndFeel (nullptr);
    libraryPaths.reset();
    viewport->setViewedComponent (nullptr, false);
    libraryList.reset();
}

void LibraryViewUIComponent::addListener (Listener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

juce::String LibraryViewUIComponent::getSelectedLibraryName() const
{
    return libraryList->getSelectedLibraryName();
}

juce::ValueTree LibraryViewUIComponent::getLibraryTree() const
{
    return libraryPaths->getNode();
}

void LibraryViewUIComponent::setLibraryListShown (bool show)
{
    // Shown again: a library put back or built since is listed once the look answers.
    if (show && viewMode != 1)
        libraryList->lookForLibrariesAgain();

    viewport->setVisible (show);
    libraryList->setVisible (show);
    searchBar->setVisible (show);
    fileBrowser->setVisible (!show);
    viewMode = show ? 1 : 2;
}

void LibraryViewUIComponent::scrollToSelectedLibrary()
{
    // The list is being opened (a voice's name box): a library put back or built since is
    // listed once the look answers.
    libraryList->lookForLibrariesAgain();
    isScrollToSelectedPending = true;

    viewport->setViewPosition (libraryList->getSelectedTilePosition());
}

void LibraryViewUIComponent::clearLibraryFilter()
{
    libraryList->showAllLibraries();
}

juce::File LibraryViewUIComponent::getSamplesFolder (const juce::String& libraryName) const
{
    return library_browser::getSamplesFolder (librariesRoot, libraryName);
}

void LibraryViewUIComponent::paint (juce::Graphics& g)
{
    if (background != nullptr)
        background->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);

    g.setColour (juce::Colour (0xff404a57));
    g.fillRect (0, 0, getWidth(), 1);
}

void LibraryViewUIComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto top = (int) ((float) h * 0.825f);

    viewport->setBounds (10, 21, w - 10, top - 31);
    // The list sits at the viewport's origin; the viewport scrolls it.
    libraryList->setBounds (0, 0, viewport->getWidth() - viewport->getScrollBarThickness(), libraryList->getContentHeight());
    fileBrowser->setBounds (0, 0, w, h);
    bottomBar->setBounds (0, top, w, h - top);

    searchOpenRect = {0, top - bandHeight, w, bandHeight};
    searchClosedRect = {0, h, w, 20};

    // A layout closes the band; the button and the filter follow, so neither says "open".
    const auto wasOpen = bottomBar->isSearchOpen();
    componentAnimator.cancelAnimation (searchBar.get(), false);
    componentAnimator.cancelAnimation (overlay.get(), false);
    searchBar->setBounds (searchClosedRect);
    searchBar->toBehind (bottomBar.get());

    // Clicks pass through the strip to the tiles beneath it.
    overlayOpenRect = {0, (int) ((float) (top - bandHeight) - 20.0f), w, 20};
    overlayClosedRect = searchClosedRect;
    overlay->setBounds (overlayClosedRect);
    overlay->toBehind (searchBar.get());
    overlay->setVisible (false);
    overlay->setInterceptsMouseClicks (false, true);

    if (wasOpen)
    {
        bottomBar->setSearchClosed();
        libraryList->showAllLibraries();
        searchBar->clearText();
    }
}

void LibraryViewUIComponent::searchToggled (int voice, bool isOpen)
{
    if (voice != voiceIndex)
        return;

    if (isOpen)
    {
        // What is searched is what the folder holds now.
        libraryList->lookForLibrariesAgain();
        componentAnimator.animateComponent (searchBar.get(), searchOpenRect, 1.0f, 500, library_browser::canAnimateWithProxy(), 1.0, 1.0);
        componentAnimator.animateComponent (overlay.get(), overlayOpenRect, 1.0f, 500, library_browser::canAnimateWithProxy(), 1.0, 1.0);
        searchBar->setVisible (true);
        auto& field = searchBar->getSearchField();
        field.setWantsKeyboardFocus (true);
        if (field.isShowing())
            field.grabKeyboardFocus();
        viewport->toBehind (searchBar.get());
    }
    else
    {
        componentAnimator.animateComponent (searchBar.get(), searchClosedRect, 0.0f, 500, library_browser::canAnimateWithProxy(), 1.0, 1.0);
        componentAnimator.animateComponent (overlay.get(), overlayClosedRect, 1.0f, 500, library_browser::canAnimateWithProxy(), 0.0, 1.0);
        searchBar->setVisible (false);
        libraryList->showAllLibraries();
        searchBar->clearText();
    }

    repaint();
}

void LibraryViewUIComponent::searchTextChanged (juce::String text)
{
    filterLibraries (text);
}

void LibraryViewUIComponent::filterLibraries (const juce::String& text)
{
    viewport->setViewPosition (0, 0);
    libraryList->setFilterText (text);
    libraryList->resized();
    viewport->setScrollBarsShown (libraryList->scrollNeeded, false, false, false);

    // The list was opened while the look was on its way: its tiles are in place only now.
    if (std::exchange (isScrollToSelectedPending, false))
        viewport->setViewPosition (libraryList->getSelectedTilePosition());
}

void LibraryViewUIComponent::write (int property, const juce::var& value)
{
    vesk::writeProperty (libraryPaths->getNode(), kLibraryPropertyIds[property], value);
}

juce::String LibraryViewUIComponent::read (int property) const
{
    return vesk::readProperty (libraryPaths->getNode(), kLibraryPropertyIds[property]).toString();
}

void LibraryViewUIComponent::librarySelected (juce::String name)
{
    // The name becomes a folder below the libraries root: the list's own rule, so that no tile
    // it shows is refused here.
    if (library_browser::checkLibraryFolderName (name).failed())
        return;

    chooseLibrary (name, Choice::byUser);
}

void LibraryViewUIComponent::chooseLibrary (const juce::String& name, Choice how)
{
    // The refresh that chose waits for this choice's answer; any other choice replaces what was
    // listed before, so a listing of the library named before must not replace this one's.
    if (how != Choice::forPlacement)
        dropListingQuestion();

    const auto listingAsked = listingQuestion;
    isReadingListing = how == Choice::forPlacement;

    // The library's sound folder and sounds are read on the disk looks' thread: a stalled disk
    // must not freeze the editor. Until the answer the browser lists nothing, so the last
    // library's sounds are neither shown nor opened under this one's name; a later choice (or a
    // node found anew) makes this one old and its answer is dropped, while a rate report or a
    // failed load meanwhile leaves it to take effect.
    const auto asked = ++choiceQuestion;
    isReadingChoice = true;
    waitingChoiceName = name;
    waitingChoiceHow = how;
    fileBrowser->clearLibrary();

    const juce::Component::SafePointer<LibraryViewUIComponent> safeThis (this);
    const auto root = librariesRoot;
    const auto rate = fileBrowser->getSoundList().getSampleRateText();
    waitingChoiceRate = rate;
    sonaplex::platform::DiskLook::post (libraryLane (root, name), [safeThis, asked, listingAsked, how, root, name, rate]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            auto listing = FileListView::readListing (library_browser::getSamplesFolder (root, name).getFullPathName(),
                                                                                      root.getChildFile (name).getFullPathName(), rate);
                                            return [safeThis, asked, listingAsked, how, name, listing = std::move (listing)]
                                            {
                                                if (safeThis == nullptr || safeThis->choiceQuestion != asked)
                                                    return;

                                                safeThis->isReadingChoice = false;

                                                // The refresh that chose was overtaken: the refresh after it chooses anew.
                                                if (how == Choice::forPlacement && safeThis->listingQuestion != listingAsked)
                                                    return;

                                                safeThis->libraryRead (name, how, listing);
                                            }; });
}

void LibraryViewUIComponent::settleWaitingChoices()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The choices' sounds are read off the message thread and waited for about a second in all:
    // a libraries folder that stopped answering must not hold the close. A choice whose sounds
    // have not come by then is not made, and its read is left to end when the disk answers.
    struct Reading
    {
        juce::Component::SafePointer<LibraryViewUIComponent> view;
        juce::String name;
        Choice how;
        std::optional<FileListView::Listing> listing;
    };
    struct Readings
    {
        std::mutex lock;
        std::condition_variable ended;
        std::vector<Reading> all;
        size_t numEnded = 0;
    };
    const auto readings = std::make_shared<Readings>();

    for (auto* view : liveViews())
    {
        // A refresh's placement follows the stored state, which already names its library.
        if (!view->isReadingChoice || view->waitingChoiceHow == Choice::forPlacement)
            continue;

        ++view->choiceQuestion; // the answer on its way is dropped
        view->isReadingChoice = false;
        readings->all.push_back ({view, view->waitingChoiceName, view->waitingChoiceHow, std::nullopt});
    }
    if (readings->all.empty())
        return;

    // Posted only once the list is whole: the looks write into it.
    for (size_t i = 0; i < readings->all.size(); ++i)
    {
        auto* view = readings->all[i].view.getComponent();
        sonaplex::platform::DiskLook::post ([readings, i, root = view->librariesRoot, name = readings->all[i].name, rate = view->waitingChoiceRate]() -> sonaplex::platform::DiskLook::Answer
                                            {
                                                auto listing = FileListView::readListing (library_browser::getSamplesFolder (root, name).getFullPathName(),
                                                                                          root.getChildFile (name).getFullPathName(),
                                                                                          rate);
                                                {
                                                    const std::lock_guard<std::mutex> guard (readings->lock);
                                                    readings->all[i].listing = std::move (listing);
                                                    ++readings->numEnded;
                                                }
                                                readings->ended.notify_all();
                                                return {}; });
    }

    std::vector<Reading> read;
    {
        std::unique_lock<std::mutex> guard (readings->lock);
        readings->ended.wait_for (guard, std::chrono::milliseconds (settleWaitMs), [&readings]
                                  { return readings->numEnded == readings->all.size(); });
        for (auto& reading : readings->all)
            if (reading.listing.has_value())
                read.push_back (reading);
    }

    for (auto& reading : read)
        if (auto* view = reading.view.getComponent())
            view->libraryRead (reading.name, reading.how, *reading.listing);

    if (read.size() < readings->all.size())
        vesk::reportError (vesk::ErrorSeverity::info, juce::String (__LINE__), __FILE__, "At the close, the libraries folder did not answer within a second: " + juce::String ((int) (readings->all.size() - read.size())) + " library choice(s) waiting for their sounds were not made.");
}

void LibraryViewUIComponent::libraryRead (const juce::String& name, Choice how, const FileListView::Listing& listing)
{
    // What a refresh chooses follows from the stored state, not from the user.
    std::optional<vesk::Store::QuietChanges> quiet;

    if (how == Choice::forPlacement && context.store != nullptr)
        quiet.emplace (*context.store);

    const auto libraryFolder = librariesRoot.getChildFile (name);

    // The user's choice begins a load now, in the same turn as the writes that make it: the
    // voices' round of outcomes must not begin (and end, each keeping what it has) before them.
    if (how == Choice::byUser)
        sendMessage (AppMessageId::libraryLoading, true);

    // A voice that already names the library is not made to load it again by clearing its path:
    // the sounds found in a new folder have every voice naming it read it again (the news that
    // the place was stored), and a second load, made by this answer a turn later, would report
    // the voice ready twice.
    const auto loaded = fileBrowser->showListing (listing);
    voiceFailed = false;

    // Another library's sounds must not stay listed under this one's name.
    if (!loaded)
        fileBrowser->clearLibrary();

    // The list knows it as the voice's library: a click on its lit tile (to try again after a
    // failed load, say) then asks the voice for it again, which a choice writing the same node
    // would not.
    libraryList->selectLibrary (name);
    libraryList->currentLibraryName = name;

    // A load that failed leaves the browser's old list; its count is not this library's.
    const auto n = loaded ? fileBrowser->getNumberOfSounds() : 0;

    write (isLoadingLibrary, true);
    write (playSampleState, repeatJoined ("1", n));
    write (sampleStartAndEndPos, repeatJoined ("0-1", n));
    write (numSamplesInDatabase, n);
    write (databaseName, name);
    write (libraryPath, libraryFolder.getFullPathName());

    for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
        (*i)->libraryNameChanged (this, name);

    write (isLoadingLibrary, false);

    if (how == Choice::forPlacement)
    {
        isReadingListing = false;
        showPlacement (libraryFolder.getFullPathName(), false, listing);
    }
}

void LibraryViewUIComponent::libraryChosenAgain (juce::String name)
{
    if (library_browser::checkLibraryFolderName (name).failed())
        return;

    // The voice has another folder of that name (a session's, from outside the libraries folder,
    // say): the one of the tile is a new choice.
    if (read (libraryPath) != librariesRoot.getChildFile (name).getFullPathName())
    {
        librarySelected (name);
        return;
    }

    // Its tile is listed, so its folder is there again (a library put back after it was found
    // missing): the voice's name box is told anew.
    for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
        (*i)->libraryNameChanged (this, name);

    if (context.router != nullptr)
    {
        auto& router = context.router->getRouter();
        router.sendMessage ({router.getMessageId (kChooseVoiceLibraryAgainKey), voiceIndex});
    }
}

void LibraryViewUIComponent::libraryReadAgain()
{
    // Listed afresh once the voice has it: its sounds may be others now.
    dropListingQuestion();
    voiceFailed = false;
    libraryList->setVoiceState ({}, LibraryList::VoiceState::plays);
    fileBrowser->getSoundList().isLibraryLoaded = false;
    sendMessage (AppMessageId::libraryLoading, true);
}

void LibraryViewUIComponent::libraryListLayoutChanged()
{
    resized();
}

void LibraryViewUIComponent::librariesListedAgain (LibraryList* list)
{
    if (list != libraryList.get())
        return;

    // Not a whole layout: that would close an open search band and its filter.
    libraryList->setSize (viewport->getWidth() - viewport->getScrollBarThickness(), libraryList->getContentHeight());
    libraryList->resized();
    viewport->setScrollBarsShown (libraryList->scrollNeeded, false, false, false);

    // The list was opened while the look was on its way: its tiles are in place only now.
    if (std::exchange (isScrollToSelectedPending, false))
        viewport->setViewPosition (libraryList->getSelectedTilePosition());
}

void LibraryViewUIComponent::librariesLookedAt (LibraryList* list)
{
    if (list != libraryList.get())
        return;

    // A library found gone marks the name box of each voice naming it; once a look finds it
    // back, every voice of this editor naming it is told anew, so the mark goes without the
    // library being chosen again on each.
    for (auto* view : liveViews())
        if (view->context.store == context.store && libraryList->hasLibrary (view->storedLibraryName()))
            view->tellLibraryName();

    // Every library listed is there: a voice of any instance that found one gone reads it again.
    juce::Array<juce::var> listed;

    for (const auto& folder : libraryList->getLibraryFolders())
        listed.add (folder.getFileName());

    if (context.router != nullptr && !listed.isEmpty())
    {
        auto& router = context.router->getRouter();
        router.sendMessage ({router.getMessageId (kLibraryFolderSeenKey), listed});
    }
}

juce::String LibraryViewUIComponent::storedLibraryName() const
{
    // The placeholder names no library.
    const auto stored = read (databaseName);
    return stored == kNoDatabaseLoadedText ? juce::String() : stored;
}

void LibraryViewUIComponent::tellLibraryName()
{
    const auto name = storedLibraryName();

    for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
        (*i)->libraryNameChanged (this, name);
}

void LibraryViewUIComponent::libraryCountChanged (LibraryList* list, int count)
{
    if (list == libraryList.get())
        bottomBar->setNumberOfLibraries (count);
}

void LibraryViewUIComponent::openLibrary (juce::String name)
{
    fileBrowser->setVisible (true);
    fileBrowser->getSoundList().setVisible (true);
    fileBrowser->getSoundList().selectFirstAudible();
    viewport->setVisible (false);
    libraryList->setVisible (false);
    searchBar->setVisible (false);
    fileBrowser->setVisible (true);
    viewMode = 2;

    for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
        (*i)->sampleBrowserOpened (this);

    if (context.router != nullptr)
    {
        auto& router = context.router->getRouter();
        router.sendMessage ({router.getMessageId ("LibraryViewTopBar/setLibraryLabelText"), name});
    }
}

void LibraryViewUIComponent::deleteLibraryRequested (juce::String name)
{
    for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
        (*i)->libraryDeletionRequested (name);
}

void LibraryViewUIComponent::sampleRangesChanged (FileBrowser* browser, juce::String text)
{
    if (browser == fileBrowser.get())
        write (sampleStartAndEndPos, text);
}

void LibraryViewUIComponent::samplePlayStatesChanged (FileBrowser* browser, juce::String text)
{
    if (browser == fileBrowser.get())
        write (playSampleState, text);
}

void LibraryViewUIComponent::sendMessage (int id, const juce::var& value)
{
    if (context.router != nullptr)
        context.router->getRouter().sendMessage ({id, value});
}

void LibraryViewUIComponent::libraryPathsChanged()
{
    // A listing asked for before names the library the node named then; a choice not yet
    // answered was made before the node was replaced (a restore, a preset), which wins.
    dropListingQuestion();
    ++choiceQuestion;
    isReadingChoice = false;
    fileBrowser->getSoundList().isLibraryLoaded = false;
    voiceFailed = false;
    sendMessage (AppMessageId::libraryLoading, true);

    if (!sampleRateKnown)
        sendMessage (AppMessageId::requestPrepareToPlayData, {});

    // The placeholder names no library: a state restored without one clears the tile and the
    // voice's label instead of leaving the last library's name on them.
    const auto name = storedLibraryName();
    libraryList->selectLibrary (name);
    libraryList->currentLibraryName = name;
    tellLibraryName();
}

void LibraryViewUIComponent::refreshFromStore()
{
    refresh (true);
}

void LibraryViewUIComponent::refresh (bool reportReady)
{
    // What this writes follows from the stored choice and the library on disk, after a restore,
    // a prepare or a load: nothing the user changed, so nothing the host must save anew.
    std::optional<vesk::Store::QuietChanges> quiet;

    if (context.store != nullptr)
        quiet.emplace (*context.store);

    const auto states = read (playSampleState);
    const auto name = read (databaseName);

    // A session that named only its library has its sounds' states made once its placement is
    // known. The placeholder names no library: selecting it would name a folder that is not there.
    const auto selectsLibrary = (states.isEmpty() || states == kNoFileLoadedText) && name != kNoDatabaseLoadedText;

    readyPending = readyPending || reportReady;

    // A library the voice could not load lists nothing until it is chosen or loaded again.
    if (!selectsLibrary && (fileBrowser->getSoundList().isLibraryLoaded || voiceFailed))
    {
        showStoredStates();
        return;
    }

    // The stored path is placed and the library's sounds read on the disk looks' thread: a
    // stalled disk must not freeze the editor (nor the host's message thread). The browser shows
    // what it showed until the answer comes; an answer that a later question or a change of the
    // voice's library made old is dropped.
    const auto asked = ++listingQuestion;
    isReadingListing = true;
    const juce::Component::SafePointer<LibraryViewUIComponent> safeThis (this);
    const auto root = librariesRoot;
    const auto storedPath = read (libraryPath);
    const auto rate = fileBrowser->getSoundList().getSampleRateText();
    const auto savedDigest = sonaplex::audio::LibraryIdentity::digestKeptFor (read (keptLibraryIdentity), storedPath);
    waitingChoiceRate = rate;
    sonaplex::platform::DiskLook::post (libraryLane (root, name), [safeThis, asked, root, storedPath, storedName = name, rate, reportReady, savedDigest]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            // A stored path outside the libraries root (a hand-edited preset, "/") would
                                            // have the list search that whole tree for databases: it lists the library the
                                            // voice reads, the libraries folder's however the path reaches it, or its
                                            // namesake there (a session saved under another home).
                                            const auto placed = sonaplex::audio::LibraryPlacement::placeInside (storedPath, root);
                                            // A library named from outside the libraries folder is the namesake here only
                                            // when it is the same library, the judgement the voice plays it by: the voice's
                                            // ready report (which refreshes with reportReady) says so, or the same judgement
                                            // made here, since an editor opened after its voice loaded hears no load. Until
                                            // then nothing of the namesake is listed, and nothing written over the session's
                                            // library and its sounds' states.
                                            auto isUnconfirmed = !reportReady && placed.has_value() && placed->byName;
                                            if (isUnconfirmed)
                                            {
                                                using sonaplex::audio::LibraryIdentity::Verdict;
                                                const auto verdict = sonaplex::audio::LibraryIdentity::judgeNamesake (storedPath, placed->folder, root, []
                                                                                                                     { return juce::Thread::currentThreadShouldExit(); },
                                                                                                                     savedDigest);
                                                isUnconfirmed = verdict.kind != Verdict::Kind::same;
                                            }
                                            FileListView::Listing listing;
                                            if (placed.has_value() && !isUnconfirmed && placed->folder.isAChildOf (root))
                                                listing = FileListView::readListing (library_browser::getSamplesFolder (root, storedName).getFullPathName(),
                                                                                     placed->folder.getFullPathName(), rate);
                                            return [safeThis, asked, storedPath, isUnconfirmed, listing = std::move (listing)]
                                            {
                                                if (safeThis != nullptr && safeThis->listingQuestion == asked)
                                                {
                                                    safeThis->isReadingListing = false;
                                                    safeThis->placementRead (storedPath, isUnconfirmed, listing);
                                                }
                                            }; });
}

void LibraryViewUIComponent::dropListingQuestion()
{
    ++listingQuestion;
    isReadingListing = false;
}

void LibraryViewUIComponent::placementRead (const juce::String& lookedPath, bool isUnconfirmedNamesake, const FileListView::Listing& listing)
{
    // The answer to refresh's question: what it writes is as little the user's as refresh's own.
    std::optional<vesk::Store::QuietChanges> quiet;

    if (context.store != nullptr)
        quiet.emplace (*context.store);

    const auto states = read (playSampleState);
    const auto name = read (databaseName);

    if ((states.isEmpty() || states == kNoFileLoadedText) && name != kNoDatabaseLoadedText && !isUnconfirmedNamesake
        && library_browser::checkLibraryFolderName (name).wasOk())
    {
        // Shown once the chosen library's sounds are read (the placement of the folder chosen).
        chooseLibrary (name, Choice::forPlacement);
        return;
    }

    showPlacement (lookedPath, isUnconfirmedNamesake, listing);
}

void LibraryViewUIComponent::showPlacement (const juce::String& lookedPath, bool isUnconfirmedNamesake, const FileListView::Listing& listing)
{
    std::optional<vesk::Store::QuietChanges> quiet;

    if (context.store != nullptr)
        quiet.emplace (*context.store);

    auto& soundList = fileBrowser->getSoundList();

    // Listed or failed meanwhile: those set what the browser shows.
    if (soundList.isLibraryLoaded || voiceFailed)
    {
        showStoredStates();
        return;
    }

    // Selecting the library named another place than the one looked at: that one is looked at.
    if (read (libraryPath) != lookedPath)
    {
        refresh (false);
        return;
    }

    const auto loaded = fileBrowser->showListing (listing);

    if (!loaded)
        fileBrowser->clearLibrary();

    // Without the rate the list cannot be read yet: the rate's report reads it; an unconfirmed
    // namesake, the voice's ready report.
    soundList.isLibraryLoaded = loaded || (soundList.getSampleRateText().isNotEmpty() && !isUnconfirmedNamesake);

    // Rebuilt with other sounds since its states were stored (chosen again once rebuilt, say):
    // those states are of sounds it no longer lists, so every sound plays, as for a library
    // chosen afresh.
    const auto storedCount = read (numSamplesInDatabase);
    const auto n = fileBrowser->getNumberOfSounds();
    if (loaded && storedCount.isNotEmpty() && storedCount.getIntValue() != n)
    {
        write (playSampleState, repeatJoined ("1", n));
        write (sampleStartAndEndPos, repeatJoined ("0-1", n));
        write (numSamplesInDatabase, n);
    }

    showStoredStates();
}

void LibraryViewUIComponent::showStoredStates()
{
    fileBrowser->setPlayStates (read (playSampleState));
    fileBrowser->setSampleRanges (read (sampleStartAndEndPos));

    auto& soundList = fileBrowser->getSoundList();
    soundList.setVisible (true);
    soundList.selectFirstAudible();

    if (std::exchange (readyPending, false))
        for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
            (*i)->libraryViewReady (voiceIndex);
}

void LibraryViewUIComponent::voiceLibraryFailed (const juce::var& payload)
{
    const auto* items = payload.getArray();

    if (items != nullptr && !items->isEmpty() && isNumber ((*items)[0]) && (int) (*items)[0] == voiceIndex)
        libraryFailed();
}

void LibraryViewUIComponent::libraryFailed()
{
    dropListingQuestion();
    readyPending = false;
    voiceFailed = true;
    libraryList->setVoiceState (storedLibraryName(), LibraryList::VoiceState::failed);
    fileBrowser->clearLibrary();
    fileBrowser->getSoundList().isLibraryLoaded = false;

    for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
        (*i)->libraryViewReady (voiceIndex);
}

void LibraryViewUIComponent::reloadVoiceLibrary (const juce::var& payload)
{
    const auto* items = payload.getArray();

    if (items == nullptr || items->size() < 3 || !(*items)[0].isString())
        return;

    if ((*items)[2].toString() != juce::String (voiceIndex))
        return;

    const auto name = (*items)[0].toString();

    if (library_browser::checkLibraryFolderName (name).wasOk())
        chooseLibrary (name, Choice::again);
}

void LibraryViewUIComponent::relocateSamples (const juce::var& payload)
{
    // The four views hear it; one writes.
    if (voiceIndex != 3)
        return;

    const auto* items = payload.getArray();

    if (items == nullptr || items->size() < 2 || !(*items)[0].isString() || !(*items)[1].isString())
        return;

    const auto name = (*items)[0].toString();
    const auto folder = (*items)[1].toString();

    // Checked and written on the disk looks' thread: the libraries folder may lie on a disk that
    // stalls. The write is made even when the editor closes meanwhile (the user's choice is not
    // lost); a look the voices' choices post after it reads the new place, however long the
    // write is stuck: they share the library's lane.
    const juce::Component::SafePointer<LibraryViewUIComponent> safeThis (this);
    sonaplex::platform::DiskLook::post (libraryLane (librariesRoot, name), [safeThis, root = librariesRoot, name, folder]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            const auto check = library_browser::checkNewSamplesPath (root, name, folder);

                                            if (check.failed())
                                                return [check]
                                                { vesk::reportError (0, juce::String (__LINE__), __FILE__, "Ignored a new location of a library's sounds. " + check.getErrorMessage()); };

                                            const auto result = library_browser::writeNewSamplesPath (root, name, folder);

                                            if (result.failed())
                                                return [result]
                                                { vesk::reportError (2, juce::String (__LINE__), __FILE__, "The new location of the library's sounds was not saved. " + result.getErrorMessage()); };

                                            return [safeThis, name]
                                            {
                                                // Every voice naming the library, in every instance, reads it where its sounds now are.
                                                if (safeThis != nullptr && safeThis->context.router != nullptr)
                                                {
                                                    auto& router = safeThis->context.router->getRouter();
                                                    router.sendMessage ({router.getMessageId (kLibrarySoundsFoundKey), name});
                                                }
                                            }; });
}

void LibraryViewUIComponent::sampleRateReported (const juce::var& payload)
{
    if (!isNumber (payload) || !std::isfinite ((double) payload) || (double) payload <= 0.0)
        return;

    fileBrowser->getSoundList().setSampleRate (juce::String ((double) payload));
    // The rate only lets the list be read: the voices' loads report the view ready.
    refresh (false);
    sampleRateKnown = true;
}
