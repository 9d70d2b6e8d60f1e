#pragma once

#include <vesk_plugin/presets/LibraryFile.h>

namespace vesk
{
/** The cached stepping listing of one library folder: subfolders and preset files, sorted
    together by name. Message thread. */
class LibraryFolderListing
{
public:
    LibraryFolderListing() = default;

    /** Lists the folder afresh with the file kind; the folder becomes the listed one. */
    void load (const LibraryFile::Ptr& folder, const juce::String& fileKind);

    /** The sibling offset places from entry in its parent's listing (reloaded when needed); for
        an entry no longer there, counted from where its name would stand; null outside the
        listing or when entry has no parent. */
    LibraryFile::Ptr getRelative (const LibraryFile::Ptr& entry, int offset, const juce::String& fileKind);

    /** The cached entries. */
    const LibraryFile::List& getEntries() const noexcept { return entries; }

    /** The listed folder, or null. */
    LibraryFile::Ptr getFolder() const { return folder; }

private:
    int indexOf (const LibraryFile::Ptr& entry) const;

    LibraryFile::List entries;
    LibraryFile::Ptr folder;
};

/** The number of entries of a folder's stepping listing (0 for a file). */
int countEntries (const LibraryFile::Ptr& folder, const juce::String& fileKind);

/** Entry i of a folder's stepping listing, or null. */
LibraryFile::Ptr getEntryAt (const LibraryFile::Ptr& folder, int i, const juce::String& fileKind);
} // namespace vesk
