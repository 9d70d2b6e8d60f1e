#include "LibraryList.h"

#include "LibraryFolderScan.h"

#include <Source/Constants/AppMessageId.h>
#include <Source/Constants/ServerSettings.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/Constants/UsageEvents.h>
#include <platform/DiskLook.h>
#include <platform/Opener.h>
#include <platform/ProductFolders.h>
#include <vesk_core/messaging/MessageRouter.h>

#include <algorithm>

const juce::String LibraryList::shopTileText ("Buy More Libraries");

LibraryList::Folders LibraryList::Folders::standard()
{
    return {sonaplex::platform::getLibrariesFolder(), sonaplex::platform::getThumbnailsFolder(), sonaplex::platform::getCustomThumbnailListFile()};
}

LibraryList::LibraryList (vesk::ObjConfig& context, int voiceIndexToUse, const Folders& foldersToUse)
    : vesk::XmlComponentInterface (context)
    , voiceIndex (voiceIndexToUse)
    , folders (foldersToUse)
    , librariesRoot (foldersToUse.librariesRoot)
{
    tileLook = std::make_unique<LibraryItem>();
    tileLook->addListener (this);

    // The libraries folder and the pictures may lie on a disk that stalls: the first look is made
    // off the message thread too, and until it answers the list holds no tile, not even the
    // shop's, rather than say there is no library.
    lookForLibrariesAgain();

    if (context.router != nullptr)
    {
        messageHandler = std::make_unique<vesk::AutoMessageHandler<vesk::MessageRouterProxy>> (*context.router);
        messageHandler->addHandler (kLibraryShouldBeDeletedKey, [this] (const vesk::Msg& message)
                                    { deleteConfirmed (message.value.toString()); });
    }
}

LibraryList::~LibraryList()
{
    stopTimer();
    messageHandler.reset();
    // The buttons go before the looks they use.
    openButtons.clear();
    deleteButtons.clear();
    tiles.clear();
}

void LibraryList::makeTiles (const juce::Array<juce::File>& folders)
{
    libraryFolders = folders;

    for (const auto& folder : libraryFolders)
    {
        auto* tile = tiles.add (new juce::ToggleButton (folder.getFileName()));
        tile->setName (folder.getFileName());
        tile->setClickingTogglesState (true);
        deleteButtons.add (new juce::TextButton ("x"));
        openButtons.add (new juce::TextButton());
    }

    auto* shopTile = tiles.add (new juce::ToggleButton (shopTileText));
    shopTile->setClickingTogglesState (true);

    for (auto* tile : tiles)
    {
        tile->setRadioGroupId (1);
        tile->setLookAndFeel (tileLook.get());
        tile->addListener (this);
        addAndMakeVisible (tile);
    }

    for (auto* button : deleteButtons)
    {
        button->addListener (this);
        button->setButtonText ("x");
        addChildComponent (button);
        button->setLookAndFeel (&deleteButtonLook);
    }

    for (auto* button : openButtons)
    {
        button->addListener (this);
        addAndMakeVisible (button);
        button->setLookAndFeel (&openButtonLook);
    }

    visibleCount = libraryFolders.size();
    markNotPlayingTile();

    for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
        (*i)->libraryCountChanged (this, tiles.size() - 1);

    scrollNeeded = visibleCount > 6;
}

void LibraryList::lookForLibrariesAgain()
{
    // Off the message thread: the libraries folder may lie on a disk that stalls. The tiles stay
    // as they are until the answer comes; an answer that a later look or a deletion made old is
    // dropped.
    const auto asked = ++scanQuestion;
    isScanning = true;
    const juce::Component::SafePointer<LibraryList> safeThis (this);
    sonaplex::platform::DiskLook::post ([safeThis, asked, where = folders]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            auto found = library_browser::findLibraryFolders (where.librariesRoot);
                                            library_browser::sortLibraryFolders (found);
                                            auto pictures = LibraryItem::readPictures (library_browser::loadCustomThumbnailList (where.customThumbnailList),
                                                                                       where.thumbnailsFolder);
                                            return [safeThis, asked, found, pictures = std::move (pictures)]
                                            {
                                                if (safeThis != nullptr && safeThis->scanQuestion == asked)
                                                {
                                                    safeThis->isScanning = false;
                                                    safeThis->librariesFound (found, pictures);
                                                }
                                            }; });
}

void LibraryList::librariesFound (const juce::Array<juce::File>& found, const LibraryItem::Pictures& pictures)
{
    tileLook->setPictures (pictures);

    if (isListed && found == libraryFolders)
    {
        repaint();
        tellLookedAt();
        return;
    }

    isListed = true;

    // The tile lit stays lit; without one, the voice's library is lit once it is listed (a
    // library put back after it was found missing), so a click on it reads it again.
    const auto selected = getSelectedLibraryName();
    stopTimer();
    lastClickedTile = nullptr;
    openButtons.clear();
    deleteButtons.clear();
    tiles.clear();
    makeTiles (found);
    selectLibrary (selected.isNotEmpty() ? selected : currentLibraryName);
    resized();

    for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
        (*i)->librariesListedAgain (this);

    tellLookedAt();
}

void LibraryList::tellLookedAt()
{
    for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
        (*i)->librariesLookedAt (this);
}

bool LibraryList::hasLibrary (const juce::String& name) const
{
    return name.isNotEmpty() && std::any_of (libraryFolders.begin(), libraryFolders.end(), [&name] (const juce::File& folder)
                                             { return folder.getFileName() == name; });
}

void LibraryList::addListener (Listener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void LibraryList::selectLibrary (const juce::String& name)
{
    for (auto* tile : tiles)
        tile->setToggleState (tile->getButtonText() == name, juce::dontSendNotification);

    if (name.isNotEmpty() && std::any_of (tiles.begin(), tiles.end(), [&name] (auto* t)
                                          { return t->getButtonText() == name; }))
        tileLook->noteSelectionWithoutClick (name);
}

void LibraryList::setVoiceState (const juce::String& libraryName, VoiceState state)
{
    notPlayingState = libraryName.isEmpty() ? VoiceState::plays : state;
    notPlayingLibrary = notPlayingState == VoiceState::plays ? juce::String() : libraryName;
    markNotPlayingTile();
}

void LibraryList::markNotPlayingTile()
{
    // What a tile shows is what plays: the voice's library lit while it plays nothing would read
    // as one that plays.
    const auto mark = notPlayingState == VoiceState::failed ? juce::var ("failed") : juce::var ("waiting");

    for (auto* tile : tiles)
    {
        const auto isNotPlaying = notPlayingLibrary.isNotEmpty() && tile->getButtonText() == notPlayingLibrary;
        auto& properties = tile->getProperties();

        if (properties[LibraryItem::notPlayingProperty] == (isNotPlaying ? mark : juce::var()))
            continue;

        if (isNotPlaying)
            properties.set (LibraryItem::notPlayingProperty, mark);
        else
            properties.remove (LibraryItem::notPlayingProperty);

        tile->repaint();
    }
}

juce::String LibraryList::getSelectedLibraryName() const
{
    juce::String name;

    for (auto* tile : tiles)
        if (tile->getToggleState())
            name = tile->getButtonText();

    return name;
}

juce::Point<int> LibraryList::getSelectedTilePosition() const
{
    for (auto* tile : tiles)
        if (tile->getToggleState())
            return tile->getPosition();

    return {};
}

void LibraryList::setFilterText (const juce::String& text)
{
    filterText = text;
    resized();
}

void LibraryList::showAllLibraries()
{
    for (int i = 0; i < tiles.size(); ++i)
    {
        tiles[i]->setBounds (0, i * rowHeight, getWidth(), rowHeight);
        tiles[i]->setVisible (true);
    }

    resized();
}

int LibraryList::getContentHeight() const
{
    return (libraryFolders.size() + 1) * rowHeight;
}

void LibraryList::paint (juce::Graphics&)
{
}

void LibraryList::resized()
{
    visibleCount = 0;
    auto area = getLocalBounds();

    for (auto* tile : tiles)
    {
        if (filterText.isNotEmpty() && tile->getButtonText().indexOfIgnoreCase (filterText) < 0)
        {
            tile->setVisible (false);
            continue;
        }

        tile->setVisible (true);
        ++visibleCount;
        auto row = area.removeFromTop (rowHeight);

        if (tile->getToggleState())
            row.removeFromRight (openButtonWidth);

        tile->setBounds (row);
    }

    scrollNeeded = visibleCount > 6;

    for (int i = 0; i < deleteButtons.size(); ++i)
    {
        const auto* tile = tiles[i];
        deleteButtons[i]->setBounds ((int) ((float) tile->getWidth() - 20.0f - 10.0f), tile->getY() + 3, 20, 20);
    }

    for (int i = 0; i < openButtons.size(); ++i)
    {
        const auto* tile = tiles[i];

        if (tile->getToggleState() && tile->isVisible())
        {
            openButtons[i]->setBounds (tile->getWidth(), tile->getY(), openButtonWidth - 3, tile->getHeight());
            openButtons[i]->setVisible (true);
        }
        else
        {
            openButtons[i]->setVisible (false);
        }
    }

    repaint();
}

void LibraryList::buttonClicked (juce::Button* button)
{
    for (int i = 0; i < deleteButtons.size(); ++i)
    {
        if (button == deleteButtons[i])
        {
            const auto name = tiles[i]->getButtonText();
            for (auto l = listeners.rbegin(); l != listeners.rend(); ++l)
                (*l)->deleteLibraryRequested (name);
            break;
        }

        // A tile that the radio group turned off tells of it as a click: only the tile turned
        // on was chosen.
        if (button == tiles[i] && button->getToggleState())
        {
            const auto name = button->getButtonText();

            // The current library's tile too: the shop tile's pending re-selection would
            // otherwise turn it back on over this later click.
            lastClickedTile = button;

            if (name != currentLibraryName)
            {
                const auto isToldByListener = std::any_of (listeners.begin(), listeners.end(), [] (const Listener* l)
                                                           { return l->tellsOfLoadItself(); });

                if (getConfig().router != nullptr && !isToldByListener)
                    getConfig().router->getRouter().sendMessage ({AppMessageId::libraryLoading, true});

                for (auto l = listeners.rbegin(); l != listeners.rend(); ++l)
                    (*l)->librarySelected (name);

                currentLibraryName = name;
                resized();
            }
            else
            {
                // Its load may have failed, or it may have been rebuilt since: the view asks the
                // voice, which keeps what it holds as it is on disk.
                for (auto l = listeners.rbegin(); l != listeners.rend(); ++l)
                    (*l)->libraryChosenAgain (name);
            }
            break;
        }
    }

    for (int i = 0; i < openButtons.size(); ++i)
    {
        if (button == openButtons[i])
        {
            const auto name = tiles[i]->getButtonText();
            for (auto l = listeners.rbegin(); l != listeners.rend(); ++l)
                (*l)->openLibrary (name);
        }
    }

    // The shop page opens from the click that selects its tile, once per selection.
    const auto isTile = std::any_of (tiles.begin(), tiles.end(), [button] (auto* tile)
                                     { return tile == button; });

    if (isTile && button->getToggleState())
        if (tileLook->takeShopPageOpening (button->getButtonText()))
            openShopPage();

    // Only the click that turns the shop tile on: when another tile turns it off, the timer
    // would turn it back on over the tile just chosen.
    if (button->getButtonText().contains ("Buy") && button->getToggleState())
    {
        lastClickedTile = button;
        startTimer (500);
    }
}

void LibraryList::timerCallback()
{
    if (auto* tile = lastClickedTile.getComponent())
        tile->setToggleState (true, juce::dontSendNotification);

    stopTimer();
}

void LibraryList::libraryHovered (juce::String libraryName)
{
    for (auto* button : deleteButtons)
        button->setVisible (false);

    int index = -1;

    for (int i = 0; i < deleteButtons.size(); ++i)
        if (tiles[i]->getButtonText() == libraryName)
            index = i;

    if (index < 0 || library_browser::isFullFactoryEdition (libraryName))
        return;

    deleteButtons[index]->setVisible (!tiles[index]->getToggleState());
}

void LibraryList::removeLibrary (const juce::String& name)
{
    // A look at the folder made before the deletion would list the library again: one not yet
    // answered is asked again, after it.
    if (isScanning)
        lookForLibrariesAgain();

    // Only library tiles: the shop tile has no buttons of its own.
    for (int i = deleteButtons.size(); --i >= 0;)
    {
        if (tiles[i]->getButtonText() != name)
            continue;

        openButtons.remove (i);
        deleteButtons.remove (i);
        tiles.remove (i);
    }

    resized();
}

void LibraryList::deleteConfirmed (const juce::String& name)
{
    // A refused or failed move keeps the tile: no library disappears while its folder stays. The
    // tile stays until the move, made off the message thread, is told.
    const juce::Component::SafePointer<LibraryList> safeThis (this);
    deletion->deleteLibraryFolder (librariesRoot, name, [safeThis, name] (const juce::Result& result)
                                   {
                                       if (safeThis != nullptr && result.wasOk())
                                           safeThis->removeLibrary (name); });
}

void LibraryList::openShopPage() const
{
    const auto page = getServerAddress (kMakerWebsiteSetting, kShopPagePath);

    if (!page.isEmpty())
    {
        // The desktop's opener is looked for on PATH on the disk looks' thread: a PATH folder on
        // a disk that stalls must not freeze the editor.
        sonaplex::platform::DiskLook::post ([address = page.toString (true)]() -> sonaplex::platform::DiskLook::Answer
                                            {
                                                sonaplex::platform::openWebPage (address);
                                                return {}; });
        return;
    }

    // The maker's site is a setting, never a built-in host: without a usable one, say why the
    // click opens nothing, as the top bar's menu does.
    if (auto* proxy = getConfig().router)
    {
        auto& router = proxy->getRouter();
        router.sendMessage ({router.getMessageId ("notify/notice"), kProductName + " cannot open the shop page: " + describeUnusableServer (kMakerWebsiteSetting, "web site") + "."});
    }
}
