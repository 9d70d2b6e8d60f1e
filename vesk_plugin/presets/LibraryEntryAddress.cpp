#include "LibraryEntryAddress.h"

#include <vesk_plugin/presets/LibraryDiskFile.h>

namespace vesk
{
LibraryEntryAddress LibraryEntryAddress::of (const LibraryFile::Ptr& entry)
{
    LibraryEntryAddress address;

    for (auto p = entry; p != nullptr; p = p->getParent())
    {
        const auto* disk = dynamic_cast<const LibraryDiskFile*> (p.get());

        if (disk == nullptr)
            break;

        // Only a root's shown name differs from its file's; a listed entry shows its own.
        address.links.insert (address.links.begin(), {disk->getFile(), disk->isTopLevel() ? disk->getDisplayName() : juce::String(), disk->isTopLevel()});
    }

    return address;
}

LibraryFile::Ptr LibraryEntryAddress::makeEntry() const
{
    LibraryFile::Ptr entry;

    for (const auto& link : links)
        entry = link.isTopLevel ? new LibraryDiskFile (link.file, link.displayName, entry, true)
                                : new LibraryDiskFile (link.file, entry);

    return entry;
}

juce::File LibraryEntryAddress::getFile() const
{
    return links.empty() ? juce::File() : links.back().file;
}
} // namespace vesk
