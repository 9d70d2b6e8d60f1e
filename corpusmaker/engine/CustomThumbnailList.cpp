#include "CustomThumbnailList.h"

#include "CheckedFileWrite.h"

#include <platform/ResolvedPlace.h>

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
    error.clear();
    const auto folder = file.getParentDirectory();
    if (const auto created = CheckedFileWrite::createFolder (folder); !created.ok)
    {
        error = created.error;
        return false;
    }
    // The folder is the program's wherever the user keeps it; a list that is a link leading out
    // of it is somebody else's file.
    if (!sonaplex::platform::liesWithin (file, folder, true))
    {
        error = file.getFullPathName() + " is a link leading out of " + folder.getFullPathName() + ", and nothing is written where it leads";
        return false;
    }
    // Readers parse the list line by line from its start, so it is only ever appended to.
    const auto appended = CheckedFileWrite::appendText (file, text);
    error = appended.error;
    return appended.ok;
}
} // namespace corpusmaker
