/*
 * Draws library tiles and remembers whether the shop page was opened for the current selection.
 * Pictures arrive in two steps: readPictures reads the disk without touching any look, then
 * setPictures swaps the result in through the image cache. For a draw, getTileContent turns the
 * tile's text into picture layers and text lines, getFace turns its toggle state and property into
 * a highlight, and drawToggleButton paints the one over the other. Catalogue pictures are found by
 * slot and custom ones by entry index, so both lists keep a place for a picture that could not be
 * read.
 */
#include "LibraryItem.h"

#include "LibraryCatalogue.h"

#include <algorithm>

using library_browser::LibraryCatalogue;

namespace
{
const juce::Colour highlightColour (0xff6c859d);
// The voice name box's "does not play" face: the same dark red with a red rim.
const juce::Colour notPlayingColour (0xff5c1f24);
const juce::Colour notPlayingRimColour (0xffd04040);
// Serves both as the panel's left edge and as the limit of its height, so a change moves both.
constexpr int thumbnailColumn = 56;
} // namespace

const juce::Identifier LibraryItem::notPlayingProperty ("voiceDoesNotPlay");

LibraryItem::Face LibraryItem::getFace (const juce::Button& tile)
{
    // The property counts only on a toggled tile, so a value left on an unlit one has no effect.
    if (!tile.getToggleState())
        return Face::unlit;

    const auto notPlaying = tile.getProperties()[notPlayingProperty].toString();
    return notPlaying == "failed" ? Face::litFailed : notPlaying == "waiting" ? Face::litWaiting
                                                                              : Face::lit;
}

// tileFont is made from faces, which works because the class declares faces first; members are
// initialised in declaration order.
LibraryItem::LibraryItem()
    : tileBackground (library_browser::loadEmbeddedDrawable ("library_tile_panel_40x40.svg"))
    , tileFont (faces->get (sonaplex::platform::EmbeddedFaces::Face::robotoMedium))
{
}

LibraryItem::LibraryItem (std::vector<library_browser::CustomThumbnailEntry> customThumbnailsToUse, const juce::File& thumbnailsFolder)
    : LibraryItem()
{
    setPictures (readPictures (std::move (customThumbnailsToUse), thumbnailsFolder));
}

LibraryItem::Pictures LibraryItem::readPictures (std::vector<library_browser::CustomThumbnailEntry> customThumbnails, const juce::File& thumbnailsFolder)
{
    Pictures pictures;

    // An unreadable file still adds an entry with a null image, as the position in this list is
    // the slot number.
    for (const auto& file : LibraryCatalogue::getImageFiles())
        pictures.catalogue.push_back (library_browser::readPicture (thumbnailsFolder.getChildFile (file)));

    for (const auto& entry : customThumbnails)
    {
        // A juce::File must be made from an absolute path. Any other path becomes an empty File,
        // which readPicture answers with a null image, keeping the pictures in step with the
        // entries.
        const auto file = juce::File::isAbsolutePath (entry.imagePath) ? juce::File (entry.imagePath) : juce::File();
        pictures.customPictures.push_back (library_browser::readPicture (file));
    }

    pictures.custom = std::move (customThumbnails);
    return pictures;
}

void LibraryItem::setPictures (const Pictures& pictures)
{
    // Through the image cache, so one decoded copy of a file serves every list.
    catalogueImages.clear();
    for (const auto& picture : pictures.catalogue)
        catalogueImages.push_back (library_browser::sharePicture (picture));

    customThumbnails = pictures.custom;
    customImages.clear();
    for (const auto& picture : pictures.customPictures)
        customImages.push_back (library_browser::sharePicture (picture));
}

void LibraryItem::addListener (Listener* listener)
{
    // Null and repeated listeners are ignored. The look stores plain pointers and has no call to
    // remove one, so a listener must live as long as the look draws tiles.
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

const juce::Image& LibraryItem::getCatalogueImage (int slot) const
{
    // The result is a reference, so a slot out of range needs an image that outlives the call. A
    // reference to a real slot holds only until the next setPictures.
    static const juce::Image none;
    return slot >= 0 && slot < (int) catalogueImages.size() ? catalogueImages[(size_t) slot] : none;
}

juce::Rectangle<float> LibraryItem::getPanelArea (int width, int height)
{
    // A tile 300 wide gets a panel from x = 56 to 295, leaving 5 pixels free at the right.
    return {(float) thumbnailColumn, 0.0f, (float) (width - 61), (float) juce::jmin (height, thumbnailColumn)};
}

// Clicks on "Buy More Libraries" twice, "Low Tide", then "Buy More Libraries" again return true,
// false, false, true: the other tile clears the flag.
bool LibraryItem::takeShopPageOpening (const juce::String& selectedTileText)
{
    if (!selectedTileText.contains ("Buy"))
    {
        shopPageOpened = false;
        return false;
    }

    if (shopPageOpened)
        return false;

    shopPageOpened = true;
    return true;
}

void LibraryItem::noteSelectionWithoutClick (const juce::String& selectedTileText)
{
    // The flag is only ever cleared here, so after the shop tile is selected without a click, a
    // first click on it can still open the page.
    if (!selectedTileText.contains ("Buy"))
        shopPageOpened = false;
}

LibraryItem::TileContent LibraryItem::getTileContent (const juce::String& text) const
{
    TileContent content;
    // Layers are drawn in the order added, so later ones cover earlier ones. "Amber Glass Pro"
    // collects slots 0, 3 and 7, and its tag line comes from the second table.
    content.layers.push_back (getCatalogueImage (0));

    if (const auto* row = LibraryCatalogue::findFirstMatch (LibraryCatalogue::getPrimaryRows(), text))
    {
        content.layers.push_back (getCatalogueImage (row->imageSlot));
        content.tags = row->tagLine;
        content.vendor = row->vendor;
    }
    else
    {
        content.layers.push_back (getCatalogueImage (LibraryCatalogue::fallbackSlot));
    }

    if (const auto* row = LibraryCatalogue::findFirstMatch (LibraryCatalogue::getSecondaryRows(), text))
    {
        content.layers.push_back (getCatalogueImage (row->imageSlot));
        content.tags = row->tagLine;
        content.vendor = row->vendor;
        // Returning here puts the second table above custom thumbnails: a tile it matches never
        // shows one.
        return content;
    }

    for (size_t i = 0; i < customThumbnails.size(); ++i)
    {
        const auto& entry = customThumbnails[i];

        if (entry.libraryName.isEmpty() || entry.libraryName != text)
            continue;

        // Read with the list, off the message thread: a draw never waits for the disk.
        content.layers.push_back (i < customImages.size() ? customImages[i] : juce::Image());
        // The catalogue's texts go even when the custom picture is null; the catalogue layers
        // below then stay visible.
        content.tags.clear();
        content.vendor.clear();
    }

    return content;
}

void LibraryItem::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton, bool)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    const auto text = button.getButtonText();

    g.setFont (tileFont.withHeight (18.0f));
    // The thumbnail layers are drawn at this opacity.
    g.setColour (juce::Colour (0xe6000000));

    // The vector is walked by iterator, so a listener must not add another one from this call.
    if (isMouseOverButton)
        for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
            (*i)->libraryHovered (text);

    const auto content = getTileContent (text);

    // Unscaled, top-left at the tile's corner, cut at its edges.
    for (const auto& layer : content.layers)
        if (layer.isValid())
            g.drawImage (layer, 0, 0, w, h, 0, 0, w, h);

    const auto& tags = content.tags;
    const auto& vendor = content.vendor;

    const auto panel = getPanelArea (w, h);

    if (tileBackground != nullptr)
        tileBackground->drawWithin (g, panel, juce::RectanglePlacement::stretchToFit, 1.0f);

    // Each text is centred in a box of the tile's full height shifted by its y: in a tile 56 high
    // the lines centre at 8, 26 and 40.
    const auto drawTexts = [&] (juce::Colour nameColour, juce::Colour tagColour, juce::Colour vendorColour, const juce::String& tagLine)
    {
        g.setFont (tileFont.withHeight (18.0f));
        g.setColour (nameColour);
        g.drawText (text, 65, -20, w, h, juce::Justification::centredLeft, true);
        g.setFont (tileFont.withHeight (14.0f));
        g.setColour (tagColour);
        g.drawText (tagLine, 65, -2, w - tagsRightMargin, h, juce::Justification::centredLeft, true);
        g.setColour (vendorColour);
        g.drawText (vendor, 65, 12, w, h, juce::Justification::centredLeft, true);
    };

    // Drawn for every face first; a highlight then fills the panel over these texts, which is why
    // each branch below draws them again in its own colours.
    drawTexts (juce::Colour (0xff555555), juce::Colour (0x66000000), juce::Colour (0x3f000000), tags);

    const auto face = getFace (button);

    if (button.isMouseOver (false) && face == Face::unlit)
    {
        g.setColour (juce::Colour (0x666c859d));
        g.fillRect (panel);
        drawTexts (juce::Colours::white, juce::Colour (0xccffffff), juce::Colour (0x3f000000), tags);
    }
    else if (face == Face::lit)
    {
        g.setColour (highlightColour);
        g.fillRect (panel);
        drawTexts (juce::Colours::white, juce::Colour (0x66ffffff), juce::Colour (0x3f000000), tags);
    }
    else if (face != Face::unlit)
    {
        // Lit as the voice's choice, but nothing of it plays: the tag line says why, and that a
        // click on the tile asks for it again.
        g.setColour (notPlayingColour);
        g.fillRect (panel);
        g.setColour (notPlayingRimColour);
        g.drawRect (panel, 2.0f);
        drawTexts (juce::Colours::white, juce::Colour (0xccffffff), juce::Colour (0x3f000000), face == Face::litWaiting ? "WAITING for it to hold still on disk" : "NOT LOADED: click to try again");
    }
}
