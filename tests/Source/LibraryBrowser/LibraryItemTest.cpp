#include "LibraryBrowserTestSupport.h"

#include <ArtworkTable.h>
#include <Source/LibraryBrowser/DeleteLibraryButtonLAF.h>
#include <Source/LibraryBrowser/LibraryCatalogue.h>
#include <Source/LibraryBrowser/LibraryEditButtonLAF.h>
#include <Source/LibraryBrowser/LibraryItem.h>

#include <gtest/gtest.h>

#include <set>

namespace library_browser::test
{
namespace
{
    struct HoverLog : LibraryItem::Listener
    {
        void libraryHovered (juce::String name) override { names.add (name); }
        juce::StringArray names;
    };

    juce::Image paintTile (LibraryItem& look, juce::ToggleButton& tile, bool mouseOver)
    {
        juce::Image image (juce::Image::ARGB, tile.getWidth(), tile.getHeight(), true);
        juce::Graphics g (image);
        look.drawToggleButton (g, tile, mouseOver, false);
        return image;
    }

    // The thumbnail column as the tile draws it: each picture at 0.9 opacity over the last.
    juce::Colour expectedCorner (const std::vector<juce::Image>& pictures)
    {
        juce::Image image (juce::Image::ARGB, 56, 56, true);
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xe6000000));
        for (const auto& p : pictures)
            g.drawImage (p, 0, 0, 56, 56, 0, 0, 56, 56);
        return image.getPixelAt (3, 3);
    }

    juce::Image thumbnail (const BrowserFolders& folders, const juce::String& file)
    {
        return juce::ImageFileFormat::loadFrom (folders.thumbnails.getChildFile (file));
    }
} // namespace

TEST (LibraryItemTest, EveryCatalogueSlotIsAThumbnailTheArtworkGeneratorDraws)
{
    std::set<juce::String> drawn;
    for (const auto& row : sonaplex::artwork::getArtworkRows())
        if (row.group == "thumbnails")
        {
            drawn.insert (row.name);
            EXPECT_EQ (row.width, 56) << row.name;
            EXPECT_EQ (row.height, 56) << row.name;
        }

    for (const auto& file : LibraryCatalogue::getImageFiles())
        EXPECT_EQ (drawn.count (file), 1u) << file;

    EXPECT_EQ (LibraryCatalogue::getImageFiles()[0], "default_library_icon.png");
    EXPECT_EQ (LibraryCatalogue::getImageFiles()[2], "BuyMore.png");
}

TEST (LibraryItemTest, FirstMatchOfEachTableThenCustomPicturesDecideTheTile)
{
    BrowserFolders folders;
    folders.writeThumbnails();
    const auto custom = folders.temp.get().getChildFile ("custom.png");
    const auto customUpper = folders.temp.get().getChildFile ("Other.PNG");
    {
        juce::Image red (juce::Image::ARGB, 56, 56, true), green (juce::Image::ARGB, 56, 56, true);
        red.clear (red.getBounds(), juce::Colours::red);
        green.clear (green.getBounds(), juce::Colour (0xff00ff00));
        juce::FileOutputStream a (custom), b (customUpper);
        juce::PNGImageFormat().writeImageToStream (red, a);
        juce::PNGImageFormat().writeImageToStream (green, b);
    }
    const auto stem = custom.getFullPathName().dropLastCharacters (4);
    const auto list = parseCustomThumbnailList ("\r\n" + custom.getFullPathName() + " My Lib\r\n" + custom.getFullPathName() + " Amber Glass\r\n"
                                                + custom.getFullPathName() + " Amber Glass Pro\r\n" + customUpper.getFullPathName() + " Twice\r\n"
                                                + custom.getFullPathName() + " Twice\r\n" + "/nowhere/missing.png Lost\r\n"
                                                + folders.temp.get().getFullPathName() + "/.png Empty\r\n");
    ASSERT_EQ (list[1].imageStem, stem);
    LibraryItem look (list, folders.thumbnails);

    const auto defaultIcon = thumbnail (folders, "default_library_icon.png");
    const auto fallback = thumbnail (folders, "generic_library.png");
    const auto amber = thumbnail (folders, "amber_glass.png");
    const auto amberPro = thumbnail (folders, "amber_glass_pro.png");
    const auto paper = thumbnail (folders, "paper_engines.png");
    const auto guest = thumbnail (folders, "guest_kit.png");
    const auto shop = thumbnail (folders, "BuyMore.png");
    const auto red = juce::ImageFileFormat::loadFrom (custom);
    const auto green = juce::ImageFileFormat::loadFrom (customUpper);

    const struct
    {
        const char* text;
        std::vector<juce::Image> pictures;
        const char* tags;
        const char* vendor;
    } cases[] = {
        {"Amber Glass", {defaultIcon, amber, red}, "", ""},                                                            // first table and a custom picture over it
        {"Amber Glass Pro", {defaultIcon, amber, amberPro}, "TAGS: glass, bells, shimmer, pads, extended", "Vantric"}, // second table wins, custom ignored
        {"Amber Glass Vol 2", {defaultIcon, amber}, "TAGS: glass, bells, shimmer, pads", "Vantric"},                   // substring row
        {"Paper Engines", {defaultIcon, paper}, "TAGS: paper, foley, mechanical", "Vantric"},
        {"paper engines", {defaultIcon, fallback}, "", ""}, // exact rows mind letter case
        {"Guest Kit Vol 2", {defaultIcon, fallback, guest}, "TAGS: drums, percussion, one-shots", "Guest Designer"},
        {"Buy More Libraries", {defaultIcon, shop}, "Visit the Vantric web site for more libraries", ""},
        {"My Lib", {defaultIcon, fallback, red}, "", ""},
        {"my lib", {defaultIcon, fallback}, "", ""},
        {"Twice", {defaultIcon, fallback, green, red}, "", ""}, // the later entry on top
        {"Lost", {defaultIcon, fallback}, "", ""},
        {"Unknown", {defaultIcon, fallback}, "", ""},
    };

    juce::ToggleButton tile;
    tile.setSize (360, 67);

    for (const auto& c : cases)
    {
        const auto content = look.getTileContent (c.text);
        EXPECT_EQ (content.tags, c.tags) << c.text;
        EXPECT_EQ (content.vendor, c.vendor) << c.text;

        tile.setButtonText (c.text);
        const auto corner = paintTile (look, tile, false).getPixelAt (3, 3);
        const auto expected = expectedCorner (c.pictures);
        EXPECT_TRUE (isNear (corner, expected)) << c.text << ": " << corner.toString() << " expected " << expected.toString();
    }
}

TEST (LibraryItemTest, MissingThumbnailsDrawNothingAndTheTileStillPaints)
{
    BrowserFolders folders;
    LibraryItem look ({}, folders.thumbnails);
    juce::ToggleButton tile ("Anything");
    tile.setSize (360, 67);
    const auto image = paintTile (look, tile, false);
    EXPECT_EQ (image.getPixelAt (20, 20).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (60, 30).getAlpha(), 200) << "the panel is drawn";
    EXPECT_EQ (image.getPixelAt (60, 60).getAlpha(), 0) << "the panel keeps to the top 56 rows";
    EXPECT_EQ (image.getPixelAt (357, 30).getAlpha(), 0) << "the panel ends 5 before the right edge";
}

TEST (LibraryItemTest, HoverIsReportedOncePerRepaintUnderTheMouse)
{
    BrowserFolders folders;
    LibraryItem look ({}, folders.thumbnails);
    HoverLog first, second;
    look.addListener (&first);
    look.addListener (&second);
    look.addListener (&first);

    juce::ToggleButton tile ("Rust Choir");
    tile.setSize (360, 67);
    paintTile (look, tile, true);
    paintTile (look, tile, false);
    paintTile (look, tile, true);
    EXPECT_EQ (first.names, juce::StringArray ({"Rust Choir", "Rust Choir"}));
    EXPECT_EQ (second.names, juce::StringArray ({"Rust Choir", "Rust Choir"}));
}

TEST (LibraryItemTest, SelectedTileFillsThePanelAndTheOpenButtonShowsItsIcon)
{
    BrowserFolders folders;
    LibraryItem look ({}, folders.thumbnails);
    juce::ToggleButton tile ("Low Tide");
    tile.setSize (320, 67);
    tile.setToggleState (true, juce::dontSendNotification);
    const auto image = paintTile (look, tile, false);
    EXPECT_EQ (image.getPixelAt (60, 30), juce::Colour (0xff6c859d));
    EXPECT_EQ (image.getPixelAt (314, 50), juce::Colour (0xff6c859d));

    LibraryEditButtonLAF openLook;
    juce::TextButton open;
    open.setSize (37, 67);
    juce::Image icon (juce::Image::ARGB, 37, 67, true);
    {
        juce::Graphics g (icon);
        openLook.drawButtonBackground (g, open, {}, false, false);
    }
    EXPECT_TRUE (isNear (icon.getPixelAt (4, 4), juce::Colour (0xff6c859d), 2)) << icon.getPixelAt (4, 4).toString();
    float brightest = 0.0f;
    for (int y = 16; y < 40; ++y)
        for (int x = 10; x < 26; ++x)
            brightest = juce::jmax (brightest, icon.getPixelAt (x, y).getBrightness());
    EXPECT_GT (brightest, 0.85f) << "the light chevron in the middle";
    EXPECT_EQ (icon.getPixelAt (4, 60).getAlpha(), 0) << "the icon keeps to the top 56 rows";
    EXPECT_EQ (icon.getPixelAt (36, 10).getAlpha(), 0) << "two columns stay free at the right";

    DeleteLibraryButtonLAF deleteLook;
    juce::TextButton cross ("x");
    cross.setSize (20, 20);
    juce::Image x (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (x);
        deleteLook.drawButtonBackground (g, cross, juce::Colours::red, true, true);
    }
    EXPECT_EQ (x.getPixelAt (0, 0).getAlpha(), 0) << "no background";
}
} // namespace library_browser::test
