// Stepping to the next and previous preset of a configuration target's library.
#include "ConfigurationTarget.h"

#include <vesk_plugin/presets/LibraryDiskFile.h>

namespace vesk
{
namespace
{
    // A safety net on top of the visited set and the depth cap: no walk runs away.
    constexpr int maxSteps = 100000;

    // Whether a walk may enter the folder: not too deep, and not a symbolic link back to a folder
    // above it (which would be entered again and again).
    bool mayEnter (const LibraryFile::Ptr& folder)
    {
        if (getLibraryDepth (folder) > kMaxLibraryDepth)
            return false;

        const auto identity = getEntryIdentity (folder);

        for (auto p = folder->getParent(); p != nullptr; p = p->getParent())
            if (getEntryIdentity (p) == identity)
                return false;

        return true;
    }
} // namespace

LibraryFile::Ptr ConfigurationTarget::findNextPresetFile (LibraryFile::Ptr start)
{
    auto p = std::move (start);

    for (int step = 0; p != nullptr && step < maxSteps; ++step)
    {
        if (p->isFolder() && countEntries (p, fileKind) > 0 && mayEnter (p))
        {
            p = getEntryAt (p, 0, fileKind);
        }
        else
        {
            auto next = folderListing.getRelative (p, 1, fileKind);

            while (next == nullptr)
            {
                p = p->getParent();

                if (p == nullptr)
                    return nullptr;

                next = folderListing.getRelative (p, 1, fileKind);
            }

            p = next;
        }

        if (p != nullptr && !p->isFolder())
            return p;
    }

    return nullptr;
}

LibraryFile::Ptr ConfigurationTarget::findLastPresetFile (LibraryFile::Ptr folder) const
{
    constexpr int maxLevels = 50;

    for (int level = 0; folder != nullptr && level <= maxLevels; ++level)
    {
        LibraryFile::List files;
        folder->getChildFiles (files, fileKind);

        if (!files.isEmpty())
            return files.getLast();

        LibraryFile::List folders;
        folder->getChildFolders (folders);
        folder = folders.getLast();
    }

    return nullptr;
}

void ConfigurationTarget::loadNextPreset()
{
    LibraryFile::Ptr next;

    if (currentPreset != nullptr)
        next = findNextPresetFile (currentPreset);

    if (next == nullptr)
        if (auto first = superRoot->getFirstRoot())
            next = findNextPresetFile (first);

    if (next != nullptr)
        loadPreset (next);
}

void ConfigurationTarget::loadPreviousPreset()
{
    if (currentPreset == nullptr)
    {
        if (auto last = findLastPresetFile (superRoot.get()))
            loadPreset (last);

        return;
    }

    auto p = currentPreset;

    for (int step = 0; step < maxSteps; ++step)
    {
        if (auto q = folderListing.getRelative (p, -1, fileKind))
        {
            for (auto count = countEntries (q, fileKind); count > 0 && mayEnter (q); count = countEntries (q, fileKind))
                q = getEntryAt (q, count - 1, fileKind);

            p = q;
        }
        else
        {
            p = p->getParent();

            if (p == nullptr)
                return;
        }

        if (!p->isFolder())
        {
            loadPreset (p);
            return;
        }
    }
}
} // namespace vesk
