#pragma once

#include "CustomThumbnailEntries.h"
#include "LibraryBrowserArtwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The look of a library tile (a toggle button whose text is the library's folder name): its
    thumbnail from the built-in catalogue or the custom thumbnails, a light panel with the name,
    tag and vendor lines, and the hover and selection highlights. While it draws a tile under the
    mouse it tells its listeners that tile's name. It also keeps whether the shop page was opened
    for the current selection. Message thread. */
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

    /** Loads the catalogue's pictures from the thumbnails folder (missing ones draw nothing) and
        keeps a copy of the custom thumbnails. */
    explicit LibraryItem (std::vector<library_browser::CustomThumbnailEntry> customThumbnails, const juce::File& thumbnailsFolder);

    /** Adds a listener once; listeners are called from the last added to the first. */
    void addListener (Listener* listener);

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
    bool shopPageOpened = false;
    const int tagsRightMargin = 40;

    JUCE_DECLARE_NON_COPYABLE (LibraryItem)
};
