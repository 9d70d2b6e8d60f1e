#pragma once

#include <vesk_plugin/presets/LibraryFile.h>

#include <vector>

namespace vesk
{
/** Where a disk entry of a library is, in plain values any thread may hold: the files from its
    library root down to it. Entries are counted without atomics, so a thread other than the one
    that made an entry builds its own from an address. */
class LibraryEntryAddress
{
public:
    /** No entry. */
    LibraryEntryAddress() = default;

    /** The address of entry: its disk entries up to the first that is not one (the super root).
        Memory only: the disk is not asked. */
    static LibraryEntryAddress of (const LibraryFile::Ptr& entry);

    /** A new chain of disk entries for the address (root first, as top level when it was), or
        null for no entry. Memory only; any thread, for entries that thread alone uses. */
    LibraryFile::Ptr makeEntry() const;

    /** Whether the address names no entry. */
    bool isEmpty() const noexcept { return links.empty(); }

    /** The entry's file; none for no entry. */
    juce::File getFile() const;

private:
    struct Link
    {
        juce::File file;
        juce::String displayName;
        bool isTopLevel = false;
    };

    std::vector<Link> links;
};
} // namespace vesk
