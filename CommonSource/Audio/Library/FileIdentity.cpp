/*
 * Turns what the file system reports about a path into text or a folder chain, which a caller
 * keeps and later compares with a fresh one. The text functions build on one content format, so
 * stateOf and identityOf agree for an unchanged regular file. foldersOf gathers the chain that
 * isSameWayAs then compares. No result is kept here.
 */
#include "FileIdentity.h"

#include "RegularFiles.h"

#include <sys/stat.h>

#include <string>

namespace sonaplex::audio::FileIdentity
{
namespace
{
    // Nanoseconds are not zero-padded: 5 s and 7 ns give "5.7". The text serves for equality, not
    // for ordering or arithmetic.
    std::string timeText (const struct timespec& time)
    {
        return std::to_string (time.tv_sec) + '.' + std::to_string (time.tv_nsec);
    }

    // Device, inode, size and modification time: what tells one content from another.
    std::string contentText (const struct stat& info)
    {
        return std::to_string (info.st_dev) + ' ' + std::to_string (info.st_ino) + ' ' + std::to_string (info.st_size) + ' ' + timeText (info.st_mtim);
    }

    // info may be read only after a true result; callers leave it uninitialised.
    bool statRegular (const juce::String& path, struct stat& info)
    {
        return path.isNotEmpty() && RegularFiles::lookAt (path, info) == 0 && S_ISREG (info.st_mode);
    }
} // namespace

std::string identityOf (const juce::String& path)
{
    struct stat info;
    return statRegular (path, info) ? contentText (info) : std::string();
}

std::string strictIdentityOf (const juce::String& path)
{
    struct stat info;
    return statRegular (path, info) ? contentText (info) + ' ' + timeText (info.st_ctim) : std::string();
}

std::string stateOf (const juce::String& path)
{
    struct stat info;
    if (path.isEmpty() || RegularFiles::lookAt (path, info) != 0)
        return "-";
    // The mask drops the permission bits, so a chmod on a folder leaves its text alone.
    if (!S_ISREG (info.st_mode))
        return "mode " + std::to_string (info.st_mode & S_IFMT);
    return contentText (info);
}

bool FolderChain::isSameWayAs (const FolderChain& now) const
{
    // Two unknown chains do not match either. Equal sizes keep the index below valid for both.
    if (!isKnown() || !now.isKnown() || folders.size() != now.folders.size())
        return false;
    for (size_t i = 0; i < folders.size(); ++i)
    {
        const auto& a = folders[i];
        const auto& b = now.folders[i];
        if (a.device != b.device || a.inode != b.inode)
            return false;
        // Only a rename moves the change time alone.
        if (a.changed != b.changed && a.modified == b.modified && a.mode == b.mode && a.owner == b.owner && a.group == b.group && a.links == b.links)
            return false;
    }
    return true;
}

FolderChain foldersOf (const juce::String& path, const juce::File& folder)
{
    const juce::File file (path);
    if (path.isEmpty() || !file.isAChildOf (folder))
        return {};
    FolderChain chain;
    // Climbs from the file's own folder, so the deepest comes first and folder itself last; the
    // isAChildOf test above ensures the climb meets it.
    for (auto at = file.getParentDirectory();; at = at.getParentDirectory())
    {
        struct stat info;
        if (RegularFiles::lookAt (at.getFullPathName(), info) != 0 || !S_ISDIR (info.st_mode))
            return {};
        chain.folders.push_back ({info.st_dev, info.st_ino, info.st_mode, info.st_uid, info.st_gid, info.st_nlink, timeText (info.st_mtim), timeText (info.st_ctim)});
        if (at == folder)
            return chain;
    }
}
} // namespace sonaplex::audio::FileIdentity
