#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace library_browser
{
/** One row of a catalogue table: how it matches a tile's text and what a match shows. */
struct CatalogueRow
{
    enum class Match
    {
        /** The tile text contains the key (case-sensitive). */
        substring,
        /** The tile text equals the key, case included. */
        exact
    };

    Match match;
    juce::String key;
    /** Index into getCatalogueImageFiles(). */
    int imageSlot;
    juce::String tagLine;
    juce::String vendor;

    /** Whether the row matches the tile text. */
    bool matches (const juce::String& tileText) const;
};

/** The built-in catalogue of the tiles: which known library gets which picture, tag line and vendor. */
struct LibraryCatalogue
{
    /** The picture files of the catalogue's slots, in the thumbnails folder; slot 0 is the default icon. */
    static const juce::StringArray& getImageFiles();

    /** The first table: its first matching row wins; without one the fallback picture is drawn. */
    static const std::vector<CatalogueRow>& getPrimaryRows();

    /** The second table: its first matching row draws over the first table's and replaces its texts. */
    static const std::vector<CatalogueRow>& getSecondaryRows();

    /** The slot drawn when no row of the first table matches (a generic picture). */
    static constexpr int fallbackSlot = 1;

    /** The first matching row of a table, or null. */
    static const CatalogueRow* findFirstMatch (const std::vector<CatalogueRow>& rows, const juce::String& tileText);

    /** The shop tile's key, part of its text "Buy More Libraries". */
    static const juce::String shopKey;
};
} // namespace library_browser
