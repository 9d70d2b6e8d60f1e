#include "LibraryStaging.h"

#include "CheckedFileWrite.h"
#include "LibraryLayout.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corpusmaker
{
namespace
{
    const juce::String buildPrefix ("build-");
    const juce::String lockSuffix (".lock");
    const juce::String newLockPrefix (".new ");
    const juce::String asideFolderName (LibraryLayout::setAsideFolderName);

    std::string pathOf (const juce::File& file)
    {
        return file.getFullPathName().toStdString();
    }

    bool exists (const juce::File& file)
    {
        return file.exists() || file.isSymbolicLink();
    }

    // True when nobody holds the lock file's lock: its build has ended, normally or not.
    bool isAbandoned (const juce::File& lock, int& fdOut)
    {
        fdOut = ::open (pathOf (lock).c_str(), O_RDWR | O_CLOEXEC);
        if (fdOut < 0)
            return false;
        if (::flock (fdOut, LOCK_EX | LOCK_NB) == 0)
            return true;
        ::close (fdOut);
        fdOut = -1;
        return false;
    }

    // What a build's lock file says: empty, or, from just before an old library is set aside, its name.
    const juce::String asideRecordPrefix ("aside ");

    bool writeRecord (int fd, const juce::String& record)
    {
        const auto* text = record.toRawUTF8();
        const auto length = static_cast<ssize_t> (record.getNumBytesAsUTF8());
        return ::ftruncate (fd, 0) == 0 && ::pwrite (fd, text, static_cast<size_t> (length), 0) == length;
    }

    std::optional<juce::String> readRecord (int fd)
    {
        char text[1024];
        const auto length = ::pread (fd, text, sizeof (text), 0);
        if (length <= 0)
            return std::nullopt;
        return juce::String::fromUTF8 (text, static_cast<int> (length));
    }

    // A library that earlier versions set aside looks like one: its folder holds what every build
    // writes first. A library named like the aside folder holds "Clustering" and the rate folders
    // directly, none of which does.
    bool looksLikeALibrary (const juce::File& folder)
    {
        return folder.isDirectory() && !folder.isSymbolicLink()
               && (folder.getChildFile ("NewSamplesPath.txt").existsAsFile() || folder.getChildFile ("Clustering").isDirectory());
    }

    void restore (const juce::File& librariesRoot, const juce::File& setAside)
    {
        // An earlier version may have built a library under the aside folder's own name.
        const auto name = setAside.getFileName();
        const auto mayHaveBeenBuilt = LibraryLayout::isValidLibraryName (name) || LibraryLayout::isBuilderFolderName (name);
        const auto target = librariesRoot.getChildFile (name);
        if (setAside.isDirectory() && mayHaveBeenBuilt && target.getParentDirectory() == librariesRoot && !exists (target))
            std::rename (pathOf (setAside).c_str(), pathOf (target).c_str());
    }

    // A replacement that a crash cut short set the old library aside in its build folder: it goes
    // back when the root has no library of that name, so the root never stays without it. Only the
    // library the build recorded is touched; without a record (an earlier version's build), only
    // folders there that look like libraries. Anything else is what the build staged, and goes with it.
    void restoreSetAside (const juce::File& librariesRoot, const juce::File& buildFolder, const std::optional<juce::String>& record)
    {
        const auto aside = buildFolder.getChildFile (asideFolderName);
        if (!aside.isDirectory() || aside.isSymbolicLink())
            return;
        if (record.has_value() && record->startsWith (asideRecordPrefix))
        {
            restore (librariesRoot, aside.getChildFile (record->substring (asideRecordPrefix.length())));
            return;
        }
        for (const auto& entry : aside.findChildFiles (juce::File::findDirectories, false))
            if (looksLikeALibrary (entry))
                restore (librariesRoot, entry);
    }

    void removeAbandonedBuild (const juce::File& librariesRoot, const juce::File& stagingRoot, const juce::File& buildFolder, const std::optional<juce::String>& record)
    {
        restoreSetAside (librariesRoot, buildFolder, record);
        LibraryLayout::deleteChildRecursively (stagingRoot, buildFolder);
    }

    std::atomic<int> buildSequence{0};
} // namespace

juce::File LibraryStaging::stagingRootFor (const juce::File& librariesRoot)
{
    return librariesRoot.getSiblingFile ("." + librariesRoot.getFileName() + " (building)");
}

void LibraryStaging::cleanLeftovers (const juce::File& librariesRoot)
{
    const auto stagingRoot = stagingRootFor (librariesRoot);
    if (!stagingRoot.isDirectory())
        return;

    for (const auto& entry : stagingRoot.findChildFiles (juce::File::findFilesAndDirectories, false))
    {
        const auto name = entry.getFileName();
        int fd = -1;
        if (name.startsWith (buildPrefix) && name.endsWith (lockSuffix))
        {
            if (isAbandoned (entry, fd))
            {
                removeAbandonedBuild (librariesRoot, stagingRoot, stagingRoot.getChildFile (name.dropLastCharacters (lockSuffix.length())), readRecord (fd));
                ::unlink (pathOf (entry).c_str());
                ::close (fd);
            }
        }
        else if (name.startsWith (newLockPrefix))
        {
            // A lock that never got its name: its build either renames it at once or gave up.
            if (isAbandoned (entry, fd))
            {
                ::unlink (pathOf (entry).c_str());
                ::close (fd);
            }
        }
        else if (name.startsWith (buildPrefix))
        {
            // Locks are made before their folders and removed after them: no lock, no build.
            if (!stagingRoot.getChildFile (name + lockSuffix).exists())
                removeAbandonedBuild (librariesRoot, stagingRoot, entry, std::nullopt);
        }
        else if (name.startsWith (asideFolderName + " "))
        {
            // Left by builds that staged all libraries side by side in the staging root.
            const auto target = librariesRoot.getChildFile (name.fromFirstOccurrenceOf (" ", false, false));
            if (entry.isDirectory() && LibraryLayout::isValidLibraryName (target.getFileName()) && !exists (target))
                std::rename (pathOf (entry).c_str(), pathOf (target).c_str());
            else
                LibraryLayout::deleteChildRecursively (stagingRoot, entry);
        }
        else
        {
            LibraryLayout::deleteChildRecursively (stagingRoot, entry);
        }
    }
    ::rmdir (pathOf (stagingRoot).c_str()); // only when empty
}

LibraryStaging::~LibraryStaging()
{
    release();
}

bool LibraryStaging::fail (int code, const juce::String& what)
{
    error = what + ": " + juce::String (juce::CharPointer_UTF8 (std::strerror (code)));
    diskFull = code == ENOSPC || code == EDQUOT;
    return false;
}

bool LibraryStaging::create (const juce::File& librariesRoot)
{
    release();
    root = librariesRoot;
    error.clear();
    diskFull = false;
    const auto stagingRoot = stagingRootFor (root);

    // Another build may remove the (empty) staging root at any moment, or a dead one may have left
    // a lock of the same name: both only mean another try.
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        if (const auto created = CheckedFileWrite::createFolder (stagingRoot); !created.ok)
        {
            error = created.error;
            diskFull = created.diskFull;
            return false;
        }

        const auto name = buildPrefix + juce::String (static_cast<int> (::getpid())) + "-" + juce::String (++buildSequence);
        const auto fresh = stagingRoot.getChildFile (newLockPrefix + name + lockSuffix);
        const auto lock = stagingRoot.getChildFile (name + lockSuffix);
        const auto buildFolder = stagingRoot.getChildFile (name);
        if (exists (lock) || exists (buildFolder))
            continue;

        const auto fd = ::open (pathOf (fresh).c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
        if (fd < 0)
        {
            if (errno == ENOENT || errno == EEXIST)
                continue;
            return fail (errno, "cannot create " + fresh.getFullPathName());
        }

        // Locked before it gets the name that cleaners look at, so a named lock is always a live build's.
        if (::flock (fd, LOCK_EX) != 0 || std::rename (pathOf (fresh).c_str(), pathOf (lock).c_str()) != 0)
        {
            const auto code = errno;
            ::unlink (pathOf (fresh).c_str());
            ::close (fd);
            if (code == ENOENT)
                continue; // a cleaner took the unnamed lock for a dead one's
            return fail (code, "cannot create " + lock.getFullPathName());
        }

        if (::mkdir (pathOf (buildFolder).c_str(), 0755) != 0)
        {
            const auto code = errno;
            ::unlink (pathOf (lock).c_str());
            ::close (fd);
            return fail (code, "cannot create " + buildFolder.getFullPathName());
        }

        lockFd = fd;
        lockFile = lock;
        folder = buildFolder;
        return true;
    }
    error = "cannot create a staging folder in " + stagingRoot.getFullPathName();
    return false;
}

bool LibraryStaging::publish (const juce::String& name)
{
    jassert (isActive());
    error.clear();
    diskFull = false;
    const auto staged = folder.getChildFile (name);
    const auto target = root.getChildFile (name);
    if (const auto created = CheckedFileWrite::createFolder (root); !created.ok)
    {
        error = created.error;
        diskFull = created.diskFull;
        return false;
    }

    for (int attempt = 0; attempt < 10; ++attempt)
    {
        if (::renameat2 (AT_FDCWD, pathOf (staged).c_str(), AT_FDCWD, pathOf (target).c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EINVAL || errno == ENOSYS)
            break;
        if (errno != EEXIST && errno != ENOTEMPTY)
            return fail (errno, "cannot move the new library to " + target.getFullPathName());

        // One step: the root holds the old library until it holds the new one.
        if (::renameat2 (AT_FDCWD, pathOf (staged).c_str(), AT_FDCWD, pathOf (target).c_str(), RENAME_EXCHANGE) == 0)
        {
            LibraryLayout::deleteChildRecursively (folder, staged); // now the old library
            return true;
        }
        if (errno == EINVAL || errno == ENOSYS)
            break;
        if (errno != ENOENT) // ENOENT: another build moved it away in between
            return fail (errno, "cannot replace " + target.getFullPathName());
    }

    // Two steps where the file system cannot exchange: the old library is set aside inside this
    // build's locked folder, so that a crash in between leaves it where the next build puts it back.
    // Builds doing this at the same time take turns on a lock of the root.
    const auto rootFd = ::open (pathOf (root).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return fail (errno, "cannot open " + root.getFullPathName());
    ::flock (rootFd, LOCK_EX);

    const auto asideFolder = folder.getChildFile (asideFolderName);
    const auto aside = asideFolder.getChildFile (name);
    bool moved = false;
    int code = 0;
    if (exists (target) && !writeRecord (lockFd, asideRecordPrefix + name))
    {
        code = errno;
    }
    else if (exists (target) && ((::mkdir (pathOf (asideFolder).c_str(), 0755) != 0 && errno != EEXIST) || std::rename (pathOf (target).c_str(), pathOf (aside).c_str()) != 0))
    {
        code = errno;
    }
    else if (std::rename (pathOf (staged).c_str(), pathOf (target).c_str()) != 0)
    {
        code = errno;
        if (exists (aside))
            std::rename (pathOf (aside).c_str(), pathOf (target).c_str());
    }
    else
    {
        moved = true;
    }
    ::close (rootFd);

    if (!moved)
        return fail (code, "cannot move the new library to " + target.getFullPathName());
    LibraryLayout::deleteChildRecursively (asideFolder, aside);
    return true;
}

void LibraryStaging::release()
{
    if (lockFd < 0)
        return;
    const auto stagingRoot = stagingRootFor (root);
    // Folder first, lock last: a folder without its lock is a dead build's to anyone who looks.
    LibraryLayout::deleteChildRecursively (stagingRoot, folder);
    ::unlink (pathOf (lockFile).c_str());
    ::close (lockFd);
    lockFd = -1;
    folder = juce::File();
    lockFile = juce::File();
    ::rmdir (pathOf (stagingRoot).c_str()); // only when empty: other builds may be staging
}
} // namespace corpusmaker
