#pragma once

#include "CustomThumbnailEntries.h"
#include "LibraryBrowserArtwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The look of a library tile (a toggle button whose text is the library's folder name): its
    thumbnail from the built-in catalogue or the custom thumbnails, a light panel with the name,
    tag and vendor lines, and the hover and selection highlights; a lit tile whose library the
    voice does not play (its load failed, or it waits) is framed in red with the reason. While it
    draws a tile under the mouse it tells its listeners that tile's name. It also keeps whether
    the shop page was opened for the current selection. Message thread. */
class LibraryItem : public juce::LookAndFeel_V3
{
public:
    /** Told the name of a tile each time it is drawn under the mouse. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Called from inside the tile's painting; must not delete the look or the tile. */
        virtual void libraryHovered (juce::String libraryName) = 0;
    };

    /** The tiles' pictures as read from the disk: the catalogue's (per slot; missing ones draw
        nothing) and the custom thumbnails with theirs (per entry). */
    struct Pictures
    {
        std::vector<library_browser::Picture> catalogue;
        std::vector<library_browser::CustomThumbnailEntry> custom;
        std::vector<library_browser::Picture> customPictures;
    };

    /** Reads the catalogue's pictures from the thumbnails folder and those of the custom
        thumbnails. Any thread: it looks at the disk, so the editor's lists call it off the
        message thread. */
    static Pictures readPictures (std::vector<library_browser::CustomThumbnailEntry> customThumbnails, const juce::File& thumbnailsFolder);

    /** A look without pictures yet: tiles draw their panel and text only. */
    LibraryItem();

    /** Reads the pictures here (readPictures): for a caller that may wait for the disk. */
    LibraryItem (std::vector<library_browser::CustomThumbnailEntry> customThumbnails, const juce::File& thumbnailsFolder);

    /** Draws with these pictures from now on (a repaint of the tiles shows them). */
    void setPictures (const Pictures& pictures);

    /** Adds a listener once; listeners are called from the last added to the first. */
    void addListener (Listener* listener);

    /** How a tile shows the library: unlit, lit for the voice's library that plays, or lit for one
        the voice has but does not play, its load having failed or waiting. */
    enum class Face
    {
        unlit,
        lit,
        litFailed,
        litWaiting
    };

    /** The tile property saying the voice does not play the tile's library: "failed" or
        "waiting" (absent: it plays, or the voice has another library). */
    static const juce::Identifier notPlayingProperty;

    /** The face a tile is drawn with, from its toggle state and notPlayingProperty. */
    static Face getFace (const juce::Button& tile);

    /** Draws one tile; the button-down flag is not used. */
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool isButtonDown) override;

    /** A click selected the tile of that text: true when the shop page should open now (a text
        containing "Buy" while the page has not been opened for this selection). A text without
        "Buy" ends the selection the page was opened for. */
    bool takeShopPageOpening (const juce::String& selectedTileText);

    /** The tile of that text was selected without a click: a text without "Buy" ends the
        selection the shop page was opened for; nothing opens. */
    void noteSelectionWithoutClick (const juce::String& selectedTileText);

    /** What a tile of that text shows: its picture layers (bottom first; null ones draw
        nothing), tag line and vendor line. */
    struct TileContent
    {
        std::vector<juce::Image> layers;
        juce::String tags;
        juce::String vendor;
    };

    /** The content of the tile of that text, from the two catalogue tables and the custom thumbnails. */
    TileContent getTileContent (const juce::String& tileText) const;

    /** The picture of a catalogue slot (null when its file was missing). */
    const juce::Image& getCatalogueImage (int slot) const;

    /** The panel area of a tile of that size: (56, 0, w - 61, min (h, 56)). */
    static juce::Rectangle<float> getPanelArea (int width, int height);

private:
    std::vector<juce::Image> catalogueImages;
    std::unique_ptr<juce::Drawable> tileBackground;
    library_browser::SharedFaces faces;
    juce::Font tileFont;
    std::vector<Listener*> listeners;
    std::vector<library_browser::CustomThumbnailEntry> customThumbnails;
    std::vector<juce::Image> customImages; // per custom thumbnail
    bool shopPageOpened = false;
    const int tagsRightMargin = 40;

    JUCE_DECLARE_NON_COPYABLE (LibraryItem)
};
