#include "LibraryFolderListing.h"

namespace vesk
{
void LibraryFolderListing::load (const LibraryFile::Ptr& newFolder, const juce::String& fileKind)
{
    entries.clear();

    // The second listing sorts the whole list, so folders and files end up sorted together.
    if (newFolder != nullptr)
    {
        newFolder->getChildFolders (entries);
        newFolder->getChildFiles (entries, fileKind);
    }

    folder = newFolder;
}

int LibraryFolderListing::indexOf (const LibraryFile::Ptr& entry) const
{
    for (int i = 0; i < entries.size(); ++i)
        if (entries.getUnchecked (i)->isSameEntry (entry))
            return i;

    return -1;
}

LibraryFile::Ptr LibraryFolderListing::getRelative (const LibraryFile::Ptr& entry, int offset, const juce::String& fileKind)
{
    if (entry == nullptr)
        return nullptr;

    const auto parent = entry->getParent();

    if (parent == nullptr)
        return nullptr;

    if (folder == nullptr || !parent->isSameEntry (folder))
        load (parent, fileKind);

    auto index = indexOf (entry);

    if (index < 0)
    {
        load (parent, fileKind);
        index = indexOf (entry);

        // An entry gone from its folder (renamed, moved, trashed) steps from where its name
        // would stand, so a step from it reaches its neighbours as they are now.
        if (index < 0)
        {
            if (offset == 0)
                return nullptr;

            auto position = 0;

            while (position < entries.size() && compareLibraryFileNames (entries.getUnchecked (position), entry) < 0)
                ++position;

            return entries[offset > 0 ? position + offset - 1 : position + offset];
        }
    }

    return entries[index + offset];
}

int countEntries (const LibraryFile::Ptr& folder, const juce::String& fileKind)
{
    if (folder == nullptr || !folder->isFolder())
        return 0;

    LibraryFolderListing listing;
    listing.load (folder, fileKind);
    return listing.getEntries().size();
}

LibraryFile::Ptr getEntryAt (const LibraryFile::Ptr& folder, int i, const juce::String& fileKind)
{
    if (folder == nullptr || !folder->isFolder())
        return nullptr;

    LibraryFolderListing listing;
    listing.load (folder, fileKind);
    return listing.getEntries()[i];
}
} // namespace vesk
