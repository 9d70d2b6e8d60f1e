#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace library_browser
{
/** One entry of the custom thumbnail list that Corpusmaker appends to. */
struct CustomThumbnailEntry
{
    /** The library the picture belongs to (the text after the last ".png "). */
    juce::String libraryName;
    /** The image path without its ".png" (the text before the first ".png "). */
    juce::String imageStem;
    /** The image file as written, extension included in its own letter case. */
    juce::String imagePath;
};

/** The largest list file read; a longer one is read only up to here. */
constexpr juce::int64 maxCustomThumbnailListBytes = 1024 * 1024;

/** Every line of the text as an entry, empty ones included; a line without ".png " (any case)
    gives the whole line as name and stem. CR LF and LF line ends both end a line. */
std::vector<CustomThumbnailEntry> parseCustomThumbnailList (const juce::String& text);

/** The entries of the list file; none when it is missing or not a regular file. */
std::vector<CustomThumbnailEntry> loadCustomThumbnailList (const juce::File& listFile);
} // namespace library_browser
