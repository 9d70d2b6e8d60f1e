/*
 * Holds the fixed tables that give a tile its picture, tag line and vendor, and the search that
 * picks a row by the tile's text. Rows name their picture by its position in getImageFiles(), and
 * findFirstMatch walks a table from the top, so row order decides between overlapping keys. The
 * tables are built on first call from the strings defined at the top, so they must not be asked
 * for while other files' static objects are still being constructed.
 */
#include "LibraryCatalogue.h"

namespace library_browser
{
namespace
{
    using Match = CatalogueRow::Match;

    const juce::String maker ("Vantric");
    const juce::String guestVendor ("Guest Designer");
    const juce::String shopLine ("Visit the Vantric web site for more libraries");
} // namespace

const juce::String LibraryCatalogue::shopKey ("Buy More");

bool CatalogueRow::matches (const juce::String& tileText) const
{
    // "Amber Glass Pro" matches the substring row "Amber Glass", but not an exact row of that key.
    return match == Match::exact ? tileText == key : tileText.contains (key);
}

const juce::StringArray& LibraryCatalogue::getImageFiles()
{
    // The position is the slot number stored in the rows and in fallbackSlot, so an entry inserted
    // in the middle would shift the pictures of the later slots.
    static const juce::StringArray files{
        "default_library_icon.png", // 0
        "generic_library.png",      // 1: the first table's fallback
        "BuyMore.png",              // 2
        "amber_glass.png",          // 3
        "rust_choir.png",           // 4
        "low_tide.png",             // 5
        "paper_engines.png",        // 6
        "amber_glass_pro.png",      // 7
        "guest_kit.png",            // 8
    };
    return files;
}

const std::vector<CatalogueRow>& LibraryCatalogue::getPrimaryRows()
{
    // A substring row also serves the edition with a suffix; exact rows name each edition.
    static const std::vector<CatalogueRow> rows{
        {Match::substring, "Amber Glass", 3, "TAGS: glass, bells, shimmer, pads", maker},
        {Match::substring, "Rust Choir", 4, "TAGS: voices, metal, drones", maker},
        {Match::substring, "Low Tide", 5, "TAGS: water, waves, ambience", maker},
        {Match::exact, "Paper Engines", 6, "TAGS: paper, foley, mechanical", maker},
        {Match::exact, "Paper Engines Pro", 6, "TAGS: paper, foley, mechanical", maker},
        {Match::exact, "Guest Kit", 8, "TAGS: drums, percussion", guestVendor},
        {Match::substring, shopKey, 2, shopLine, {}},
    };
    return rows;
}

const std::vector<CatalogueRow>& LibraryCatalogue::getSecondaryRows()
{
    // The trailing space in "Guest Kit " is part of the key: "Guest Kit 2" matches here, while
    // plain "Guest Kit" is left to the exact row of the first table.
    static const std::vector<CatalogueRow> rows{
        {Match::exact, "Amber Glass Pro", 7, "TAGS: glass, bells, shimmer, pads, extended", maker},
        {Match::substring, "Guest Kit ", 8, "TAGS: drums, percussion, one-shots", guestVendor},
    };
    return rows;
}

const CatalogueRow* LibraryCatalogue::findFirstMatch (const std::vector<CatalogueRow>& rows, const juce::String& tileText)
{
    for (const auto& row : rows)
        if (row.matches (tileText))
            return &row;

    return nullptr;
}
} // namespace library_browser
