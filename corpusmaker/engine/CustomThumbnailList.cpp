#include "CustomThumbnailList.h"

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
    if (!file.getParentDirectory().createDirectory())
        return false;

    // Readers parse the list line by line from its start, so it is only ever appended to.
    juce::FileOutputStream out (file);
    if (out.failedToOpen())
        return false;

    const auto utf8 = text.toUTF8();
    if (!out.write (utf8.getAddress(), utf8.sizeInBytes() - 1))
        return false;
    out.flush();
    return out.getStatus().wasOk();
}
} // namespace corpusmaker
