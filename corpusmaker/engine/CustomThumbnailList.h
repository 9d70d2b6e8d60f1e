#pragma once

#include <juce_core/juce_core.h>

namespace corpusmaker
{
/** The append-only list of custom thumbnails: each entry is CR LF, the image path, a blank and the library name. */
class CustomThumbnailList
{
public:
    /** A list kept in the given file (normally getCustomThumbnailListFile()). */
    explicit CustomThumbnailList (juce::File listFile);

    /** Starts an entry: appends CR LF and the image's full path; creates the file and its folders when missing. */
    bool appendImagePath (const juce::File& image) const;

    /** Completes an entry: appends a blank and the library name. */
    bool appendLibraryName (const juce::String& libraryName) const;

    const juce::File& getFile() const noexcept { return file; }

    /** Why the last append failed: a list file that is a link leading out of its folder is never
        written, nor is anything made where a link leads. */
    const juce::String& getError() const noexcept { return error; }

private:
    bool append (const juce::String& text) const;

    juce::File file;
    mutable juce::String error;
};
} // namespace corpusmaker
