#pragma once

#include "DeleteLibraryButtonLAF.h"
#include "LibraryDeletion.h"
#include "LibraryEditButtonLAF.h"
#include "LibraryItem.h"

#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <memory>
#include <vector>

/**
    The column of library tiles of one voice's library view. It looks at the libraries folder
    and reads the tiles' pictures off the message thread, as it is made (it holds no tile until
    that answers) and again when asked (lookForLibrariesAgain): every
    folder whose name a selection accepts is a library (hidden and otherwise unusable names are
    left out), the plain edition of a factory library is left out when its full edition is there
    too, and the rest are sorted by name. Each library gets a
    toggle tile (radio group 1), an "x" delete button shown while the mouse is over an unselected
    tile that is not a full factory edition, and an open button beside the selected tile; a last
    tile "Buy More Libraries" leads to the shop page. The tiles are filtered by the search text.
    When a deletion is confirmed ("ibrary_should_be_deleted"), every list moves the folder to the
    trash (once between them) and drops the tile once the folder is gone. Message thread.
*/
class LibraryList : public juce::Component,
                    public juce::Button::Listener,
                    public juce::Timer,
                    public vesk::XmlComponentInterface,
                    public LibraryItem::Listener
{
public:
    /** Told what the user does with the tiles. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Another library's tile was clicked (after message 8008 true was sent, unless the
            listener tells of the load itself). */
        virtual void librarySelected (juce::String libraryName) = 0;
        /** Whether the listener sends 8008 true itself, when the load begins: a listener that
            reads the library off the message thread first, so the voices' round of outcomes
            begins with the choice written rather than before it. */
        virtual bool tellsOfLoadItself() const { return false; }
        /** The tile of the library the voice has was clicked again. */
        virtual void libraryChosenAgain (juce::String libraryName) { juce::ignoreUnused (libraryName); }
        /** The list changed the tiles' layout. */
        virtual void libraryListLayoutChanged() = 0;
        /** The number of libraries the list holds. */
        virtual void libraryCountChanged (LibraryList* list, int count) = 0;
        /** The open button of a library was clicked. */
        virtual void openLibrary (juce::String libraryName) { juce::ignoreUnused (libraryName); }
        /** The delete button of a library was clicked. */
        virtual void deleteLibraryRequested (juce::String libraryName) = 0;
        /** A look again found other libraries: the tiles were made anew (getContentHeight changed). */
        virtual void librariesListedAgain (LibraryList* list) { juce::ignoreUnused (list); }
        /** A look at the libraries folder answered, whether or not it found other libraries
            (after librariesListedAgain when it did): the tiles are what the folder holds now. */
        virtual void librariesLookedAt (LibraryList* list) { juce::ignoreUnused (list); }
    };

    /** Where a list looks for its libraries and pictures. */
    struct Folders
    {
        juce::File librariesRoot;
        juce::File thumbnailsFolder;
        juce::File customThumbnailList;

        /** The product's folders (computed from the platform roots now). */
        static Folders standard();
    };

    /** The text of the last tile. */
    static const juce::String shopTileText;

    /** Looks for the libraries off the message thread and builds every tile once it answers
        (isLookingForLibraries); the owner sets the bounds. */
    LibraryList (vesk::ObjConfig& context, int voiceIndex, const Folders& folders = Folders::standard());
    ~LibraryList() override;

    /** Adds a listener once; listeners are called from the last added to the first. */
    void addListener (Listener* listener);

    /** Turns on the tile whose text is name and every other off, without notification. */
    void selectLibrary (const juce::String& name);

    /** What the voice does with a library it has, as its editor last heard. */
    enum class VoiceState
    {
        plays,  // loaded, or nothing heard against it
        failed, // its load failed: it plays nothing
        waiting // it waits for the library to hold still on disk: it plays nothing yet
    };

    /** The voice's library of that name is in that state (plays, or "", forgets the last one):
        its tile, while lit, is drawn as a library that does not play, through looks again, until
        told otherwise. A click on it still chooses it again (libraryChosenAgain). */
    void setVoiceState (const juce::String& libraryName, VoiceState state);

    /** The text of the toggled tile; "" when none. */
    juce::String getSelectedLibraryName() const;

    /** The top-left of the toggled tile; (0, 0) when none. */
    juce::Point<int> getSelectedTilePosition() const;

    /** Shows only the tiles whose text contains the text, ignoring case ("" shows all). */
    void setFilterText (const juce::String& text);

    /** Puts every tile back on its unfiltered row, then lays out with the filter again. */
    void showAllLibraries();

    /** (libraries found by the last look + 1) x the row height. */
    int getContentHeight() const;

    /** Looks at the libraries folder and the pictures again off the message thread; when the
        answer lists other libraries (or is the first), the tiles are made anew, the lit one (or,
        with none lit, the voice's library) lit again, the filter kept, and the listeners told.
        Until then nothing changes. */
    void lookForLibrariesAgain();

    /** Whether a look asked for by lookForLibrariesAgain has not answered yet. */
    bool isLookingForLibraries() const noexcept { return isScanning; }

    /** Removes the tile of that library with its buttons. */
    void removeLibrary (const juce::String& name);

    /** The library folders found by the last look, in tile order. */
    const juce::Array<juce::File>& getLibraryFolders() const noexcept { return libraryFolders; }

    /** Whether the last look found a library of that name. */
    bool hasLibrary (const juce::String& name) const;

    /** The tiles, the shop tile last. */
    int getNumTiles() const noexcept { return tiles.size(); }
    juce::ToggleButton* getTile (int index) const noexcept { return tiles[index]; }
    juce::TextButton* getDeleteButton (int index) const noexcept { return deleteButtons[index]; }
    juce::TextButton* getOpenButton (int index) const noexcept { return openButtons[index]; }

    /** The tiles' look. */
    LibraryItem& getTileLook() noexcept { return *tileLook; }

    /** The number of tiles shown by the last layout. */
    int getVisibleCount() const noexcept { return visibleCount; }

    juce::Component* getComponent() override { return this; }
    void configure() override {}

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button*) override {}
    void timerCallback() override;
    void libraryHovered (juce::String libraryName) override;

    /** More than six tiles were shown by the last layout. */
    bool scrollNeeded = true;

    /** The library the voice uses as far as the list knows. */
    juce::String currentLibraryName;

private:
    void makeTiles (const juce::Array<juce::File>& folders);
    void markNotPlayingTile();
    void librariesFound (const juce::Array<juce::File>& found, const LibraryItem::Pictures& pictures);
    void tellLookedAt();
    void deleteConfirmed (const juce::String& name);
    void openShopPage() const;

    juce::OwnedArray<juce::ToggleButton> tiles;
    int voiceIndex;
    const Folders folders;
    juce::File librariesRoot;
    std::unique_ptr<vesk::AutoMessageHandler<vesk::MessageRouterProxy>> messageHandler;
    juce::OwnedArray<juce::TextButton> deleteButtons;
    juce::OwnedArray<juce::TextButton> openButtons;
    LibraryEditButtonLAF openButtonLook;
    int visibleCount = 0;
    const int rowHeight = 67;
    const int openButtonWidth = 40;
    juce::Array<juce::File> libraryFolders;
    std::unique_ptr<LibraryItem> tileLook;
    std::vector<Listener*> listeners;
    juce::Component::SafePointer<juce::Button> lastClickedTile;
    DeleteLibraryButtonLAF deleteButtonLook;
    juce::String filterText;
    juce::SharedResourcePointer<library_browser::LibraryDeletion> deletion;
    int scanQuestion = 0; // the last look asked for; older answers are dropped
    bool isScanning = false;
    bool isListed = false; // a look has answered: the tiles are the libraries found
    // The voice's library that does not play, and why (plays: none).
    juce::String notPlayingLibrary;
    VoiceState notPlayingState = VoiceState::plays;

    JUCE_DECLARE_NON_COPYABLE (LibraryList)
};
