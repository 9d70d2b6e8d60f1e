#include "CustomThumbnailList.h"

#include "CheckedFileWrite.h"

namespace corpusmaker
{
CustomThumbnailList::CustomThumbnailList (juce::File listFile)
    : file (std::move (listFile))
{
}

bool CustomThumbnailList::appendImagePath (const juce::File& image) const
{
    return append ("\r\n" + image.getFullPathName());
}

bool CustomThumbnailList::appendLibraryName (const juce::String& libraryName) const
{
    return append (" " + libraryName);
}

bool CustomThumbnailList::append (const juce::String& text) const
{
    // Readers parse the list line by line from its start, so it is only ever appended to.
    return CheckedFileWrite::createFolder (file.getParentDirectory()).ok && CheckedFileWrite::appendText (file, text).ok;
}
} // namespace corpusmaker
