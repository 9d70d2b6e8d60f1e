#include "FolderHandle.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonaplex::platform
{
namespace
{
    // Deeper than any tree the programs make; each level holds one descriptor while it is emptied.
    constexpr int deepestTree = 256;

    // A name with a separator would be walked by the system, following every link on its way.
    bool isSingleEntry (const juce::String& name)
    {
        return name.isNotEmpty() && name != "." && name != ".." && !name.containsChar ('/') && !name.containsChar (0);
    }

    std::vector<std::string> namesIn (int folder)
    {
        std::vector<std::string> names;
        const auto copy = ::dup (folder);
        if (copy < 0)
            return names;
        auto* stream = ::fdopendir (copy);
        if (stream == nullptr)
        {
            ::close (copy);
            return names;
        }
        ::rewinddir (stream);
        while (const auto* entry = ::readdir (stream))
        {
            const std::string name (entry->d_name);
            if (name != "." && name != "..")
                names.push_back (name);
        }
        ::closedir (stream);
        return names;
    }

    bool removeTreeAt (int parent, const char* name, dev_t device, int depth)
    {
        struct stat entry
        {
        };
        if (::fstatat (parent, name, &entry, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT;
        if (!S_ISDIR (entry.st_mode))
            return ::unlinkat (parent, name, 0) == 0 || errno == ENOENT;
        // A file system mounted below is no part of the tree: left, and the tree with it.
        if (entry.st_dev != device || depth > deepestTree)
            return false;

        const auto folder = ::openat (parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            return false;
        struct stat opened
        {
        };
        // Replaced between the look and the open: not the folder that was looked at.
        if (::fstat (folder, &opened) != 0 || opened.st_ino != entry.st_ino || opened.st_dev != entry.st_dev)
        {
            ::close (folder);
            return false;
        }
        bool emptied = true;
        for (const auto& child : namesIn (folder))
            emptied = removeTreeAt (folder, child.c_str(), device, depth + 1) && emptied;
        ::close (folder);
        return emptied && (::unlinkat (parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
    }

    int outcome (int result)
    {
        return result == 0 ? 0 : errno;
    }
} // namespace

FolderHandle::FolderHandle (int openedDescriptor, int openError) noexcept
    : descriptor (openedDescriptor)
    , error (openError)
{
}

FolderHandle::~FolderHandle()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

FolderHandle::FolderHandle (FolderHandle&& other) noexcept
    : descriptor (other.descriptor)
    , error (other.error)
{
    other.descriptor = -1;
}

FolderHandle& FolderHandle::operator= (FolderHandle&& other) noexcept
{
    if (this != &other)
    {
        if (descriptor >= 0)
            ::close (descriptor);
        descriptor = other.descriptor;
        error = other.error;
        other.descriptor = -1;
    }
    return *this;
}

FolderHandle FolderHandle::open (const juce::File& folder)
{
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return FolderHandle (fd, fd < 0 ? errno : 0);
}

FolderHandle FolderHandle::openChild (const juce::String& name) const
{
    if (!isSingleEntry (name))
        return FolderHandle (-1, EINVAL);
    if (descriptor < 0)
        return FolderHandle (-1, EBADF);
    const auto fd = ::openat (descriptor, name.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return FolderHandle (fd, fd < 0 ? errno : 0);
}

FolderHandle::Kind FolderHandle::kindOf (const juce::String& name) const
{
    struct stat entry
    {
    };
    if (!isSingleEntry (name) || ::fstatat (descriptor, name.toRawUTF8(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return Kind::missing;
    if (S_ISDIR (entry.st_mode))
        return Kind::folder;
    if (S_ISLNK (entry.st_mode))
        return Kind::link;
    return S_ISREG (entry.st_mode) ? Kind::file : Kind::other;
}

juce::StringArray FolderHandle::list() const
{
    juce::StringArray names;
    if (descriptor >= 0)
        for (const auto& name : namesIn (descriptor))
            names.add (juce::String::fromUTF8 (name.c_str(), static_cast<int> (name.size())));
    return names;
}

int FolderHandle::makeFolder (const juce::String& name, mode_t mode) const
{
    return isSingleEntry (name) ? outcome (::mkdirat (descriptor, name.toRawUTF8(), mode)) : EINVAL;
}

int FolderHandle::openFile (const juce::String& name, int flags, mode_t mode) const
{
    if (!isSingleEntry (name))
    {
        errno = EINVAL;
        return -1;
    }
    return ::openat (descriptor, name.toRawUTF8(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

int FolderHandle::removeFile (const juce::String& name) const
{
    return isSingleEntry (name) ? outcome (::unlinkat (descriptor, name.toRawUTF8(), 0)) : EINVAL;
}

int FolderHandle::removeEmptyFolder (const juce::String& name) const
{
    return isSingleEntry (name) ? outcome (::unlinkat (descriptor, name.toRawUTF8(), AT_REMOVEDIR)) : EINVAL;
}

bool FolderHandle::removeTree (const juce::String& name) const
{
    struct stat here
    {
    };
    if (!isSingleEntry (name) || descriptor < 0 || ::fstat (descriptor, &here) != 0)
        return false;
    return removeTreeAt (descriptor, name.toRawUTF8(), here.st_dev, 0);
}

int FolderHandle::rename (const juce::String& name, const FolderHandle& destination, const juce::String& destinationName, unsigned int flags) const
{
    if (!isSingleEntry (name) || !isSingleEntry (destinationName))
        return EINVAL;
    // Without flags the plain call, which every file system has.
    if (flags == 0)
        return outcome (::renameat (descriptor, name.toRawUTF8(), destination.descriptor, destinationName.toRawUTF8()));
    return outcome (::renameat2 (descriptor, name.toRawUTF8(), destination.descriptor, destinationName.toRawUTF8(), flags));
}

int FolderHandle::moveWithoutReplacing (const juce::String& name, const FolderHandle& destination, const juce::String& destinationName) const
{
    const auto code = rename (name, destination, destinationName, RENAME_NOREPLACE);
    if (code != EINVAL && code != ENOSYS)
        return code;

    // No exclusive rename on this file system (NFS, some FUSE ones). Asking first and renaming
    // after would replace whatever came in between.
    const auto kind = kindOf (name);
    if (kind == Kind::missing)
        return ENOENT;

    if (kind == Kind::folder)
    {
        // rename replaces only an empty folder: the one made here, where nothing stood, unless
        // another has put something into it meanwhile, when it fails.
        if (const auto made = destination.makeFolder (destinationName, 0700); made != 0)
            return made;
        const auto renamed = rename (name, destination, destinationName);
        if (renamed != 0)
            destination.removeEmptyFolder (destinationName);
        return renamed == ENOTEMPTY ? EEXIST : renamed;
    }

    // link never replaces; the old name goes only once the new one stands.
    if (::linkat (descriptor, name.toRawUTF8(), destination.descriptor, destinationName.toRawUTF8(), 0) == 0)
    {
        if (const auto removed = removeFile (name); removed != 0)
        {
            destination.removeFile (destinationName);
            return removed;
        }
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;

    // Without links either: an empty file made where nothing stood is all the rename replaces.
    const auto placeholder = destination.openFile (destinationName, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (placeholder < 0)
        return errno;
    ::close (placeholder);
    const auto renamed = rename (name, destination, destinationName);
    if (renamed != 0)
        destination.removeFile (destinationName);
    return renamed;
}

namespace
{
    // A fresh hidden file of the folder with what fill writes, synced and closed: its name, or an
    // errno value when it could not be made whole (then it is gone again).
    int makeWholeHiddenFile (const FolderHandle& folder, const std::function<bool (int)>& fill, mode_t mode, juce::String& fresh)
    {
        // A hidden name of its own, short whatever the target's length, and no preset's or session's.
        // The system's shared Random is no thread's own: each call seeds one of its own.
        juce::Random random;
        auto fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
        {
            fresh = ".new-" + juce::String::toHexString (random.nextInt64());
            fd = folder.openFile (fresh, O_WRONLY | O_CREAT | O_EXCL, mode);
            if (fd < 0 && errno != EEXIST)
                return errno;
        }
        if (fd < 0)
            return EEXIST;

        errno = 0;
        auto isWritten = fill (fd);
        auto code = isWritten ? 0 : (errno != 0 ? errno : EIO);
        if (isWritten && ::fsync (fd) != 0 && errno != EINVAL)
        {
            isWritten = false;
            code = errno;
        }
        if (::close (fd) != 0 && isWritten)
        {
            isWritten = false;
            code = errno;
        }
        if (code != 0)
            folder.removeFile (fresh);
        return code;
    }

    // A whole hidden file that place (given its name; 0 or an errno value) moves to name, or
    // removes again when that fails: readers meet the file whole or not at all.
    template <typename Place>
    int placeWholeFile (const FolderHandle& folder, const juce::String& name, const std::function<bool (int)>& fill, mode_t mode, Place&& place)
    {
        if (!isSingleEntry (name) || !folder.isOpen())
            return EINVAL;

        juce::String fresh;
        auto code = makeWholeHiddenFile (folder, fill, mode, fresh);
        if (code != 0)
            return code;

        code = place (fresh);
        if (code != 0)
            folder.removeFile (fresh);
        return code;
    }
} // namespace

int FolderHandle::makeFileWithoutReplacing (const juce::String& name, const std::function<bool (int)>& fill, mode_t mode) const
{
    return placeWholeFile (*this, name, fill, mode, [this, &name] (const juce::String& fresh)
                           { return moveWithoutReplacing (fresh, *this, name); });
}

int FolderHandle::replaceFile (const juce::String& name, const std::function<bool (int)>& fill, mode_t mode) const
{
    const auto code = placeWholeFile (*this, name, fill, mode, [this, &name] (const juce::String& fresh)
                                      { return rename (fresh, *this, name); });
    if (code != 0)
        return code;

    // The new name itself outlasts a power cut only once the folder is synced too; a folder that
    // cannot be synced (some file systems refuse) still holds one whole version or the other.
    ::fsync (descriptor);
    return 0;
}
} // namespace sonaplex::platform
