#include "LibraryStaging.h"

#include "CheckedFileWrite.h"
#include "LibraryLayout.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corpusmaker
{
namespace
{
    using Folder = sonaplex::platform::FolderHandle;
    using Kind = Folder::Kind;

    const juce::String buildPrefix ("build-");
    const juce::String lockSuffix (".lock");
    const juce::String newLockPrefix (".new ");
    const juce::String asideFolderName (LibraryLayout::setAsideFolderName);

    // Places a staging root may take beside the root: the first that is a folder of ours is used.
    constexpr int stagingPlaces = 8;

    juce::String stagingNameFor (const juce::File& librariesRoot, int place)
    {
        return "." + librariesRoot.getFileName() + " (building" + (place == 0 ? juce::String() : " " + juce::String (place + 1)) + ")";
    }

    // True when nobody holds the lock file's lock: its build has ended, normally or not.
    bool isAbandoned (const Folder& staging, const juce::String& lockName, int& fdOut)
    {
        fdOut = staging.openFile (lockName, O_RDWR | O_NONBLOCK);
        if (fdOut < 0)
            return false;
        struct stat info
        {
        };
        if (::fstat (fdOut, &info) == 0 && S_ISREG (info.st_mode) && ::flock (fdOut, LOCK_EX | LOCK_NB) == 0)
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
    bool looksLikeALibrary (const Folder& aside, const juce::String& name)
    {
        const auto folder = aside.openChild (name);
        return folder.isOpen() && (folder.kindOf ("NewSamplesPath.txt") == Kind::file || folder.kindOf ("Clustering") == Kind::folder);
    }

    void restore (const Folder& root, const Folder& aside, const juce::String& name)
    {
        // An earlier version may have built a library under the aside folder's own name.
        const auto mayHaveBeenBuilt = LibraryLayout::isValidLibraryName (name) || LibraryLayout::isBuilderFolderName (name);
        if (mayHaveBeenBuilt && aside.kindOf (name) == Kind::folder)
            aside.moveWithoutReplacing (name, root, name);
    }

    // A replacement that a crash cut short set the old library aside in its build folder: it goes
    // back when the root has no library of that name, so the root never stays without it. Only the
    // library the build recorded is touched; without a record (an earlier version's build), only
    // folders there that look like libraries. Anything else is what the build staged, and goes with it.
    void restoreSetAside (const Folder& root, const Folder& build, const std::optional<juce::String>& record)
    {
        const auto aside = build.openChild (asideFolderName);
        if (!aside.isOpen())
            return;
        if (record.has_value() && record->startsWith (asideRecordPrefix))
        {
            restore (root, aside, record->substring (asideRecordPrefix.length()));
            return;
        }
        for (const auto& name : aside.list())
            if (looksLikeALibrary (aside, name))
                restore (root, aside, name);
    }

    void removeAbandonedBuild (const Folder& root, const Folder& staging, const juce::String& buildName, const std::optional<juce::String>& record)
    {
        if (const auto build = staging.openChild (buildName); build.isOpen())
            restoreSetAside (root, build, record);
        staging.removeTree (buildName);
    }

    void cleanStagingRoot (const Folder& root, const Folder& staging)
    {
        for (const auto& name : staging.list())
        {
            int fd = -1;
            const auto isLockName = name.startsWith (buildPrefix) && name.endsWith (lockSuffix);
            if (isLockName || name.startsWith (newLockPrefix))
            {
                if (isAbandoned (staging, name, fd))
                {
                    // A lock that never got its name: its build either renames it at once or gave up.
                    if (isLockName)
                        removeAbandonedBuild (root, staging, name.dropLastCharacters (lockSuffix.length()), readRecord (fd));
                    staging.removeFile (name);
                    ::close (fd);
                }
                else if (staging.kindOf (name) != Kind::file)
                {
                    staging.removeTree (name); // no build makes its lock as anything but a file
                }
            }
            else if (name.startsWith (buildPrefix))
            {
                // Locks are made before their folders, as files, and removed after them: no lock, no build.
                if (staging.kindOf (name + lockSuffix) != Kind::file)
                    removeAbandonedBuild (root, staging, name, std::nullopt);
            }
            else if (name.startsWith (asideFolderName + " "))
            {
                // Left by builds that staged all libraries side by side in the staging root.
                const auto target = name.fromFirstOccurrenceOf (" ", false, false);
                const auto putBack = staging.kindOf (name) == Kind::folder && LibraryLayout::isValidLibraryName (target)
                                     && staging.moveWithoutReplacing (name, root, target) == 0;
                if (!putBack)
                    staging.removeTree (name);
            }
            else
            {
                staging.removeTree (name);
            }
        }
    }

    std::atomic<int> buildSequence{0};
} // namespace

juce::File LibraryStaging::stagingRootFor (const juce::File& librariesRoot)
{
    return librariesRoot.getSiblingFile (stagingNameFor (librariesRoot, 0));
}

juce::Array<juce::File> LibraryStaging::stagingPlacesFor (const juce::File& librariesRoot)
{
    juce::Array<juce::File> places;
    for (int place = 0; place < stagingPlaces; ++place)
        places.add (librariesRoot.getSiblingFile (stagingNameFor (librariesRoot, place)));
    return places;
}

void LibraryStaging::cleanLeftovers (const juce::File& librariesRoot)
{
    // Without the root, a library set aside could not go back: then nothing is cleaned.
    const auto parent = Folder::open (librariesRoot.getParentDirectory());
    const auto root = Folder::open (librariesRoot);
    if (!parent.isOpen() || !root.isOpen())
        return;

    for (int place = 0; place < stagingPlaces; ++place)
    {
        const auto name = stagingNameFor (librariesRoot, place);
        // A link here is somebody else's: never listed, never entered.
        if (const auto staging = parent.openChild (name); staging.isOpen())
            cleanStagingRoot (root, staging);
        parent.removeEmptyFolder (name); // only an empty folder, never a link
    }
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
    placeTaken = false;
    const auto parentPath = root.getParentDirectory();
    if (const auto created = CheckedFileWrite::createFolder (parentPath); !created.ok)
    {
        error = created.error;
        diskFull = created.diskFull;
        placeTaken = created.notAFolder;
        return false;
    }
    auto parent = Folder::open (parentPath);
    if (!parent.isOpen())
        return fail (parent.getError(), "cannot open " + parentPath.getFullPathName());

    // Another build may remove the (empty) staging root at any moment, or a dead one may have left
    // a lock of the same name: both only mean another try.
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        Folder staging;
        juce::String name;
        bool removedMeanwhile = false;
        for (int place = 0; place < stagingPlaces && !staging.isOpen() && !removedMeanwhile; ++place)
        {
            name = stagingNameFor (root, place);
            if (const auto made = parent.makeFolder (name); made != 0 && made != EEXIST)
                return fail (made, "cannot create " + parentPath.getChildFile (name).getFullPathName());
            staging = parent.openChild (name);
            removedMeanwhile = staging.getError() == ENOENT;
            if (!staging.isOpen() && !removedMeanwhile && staging.getError() != ELOOP && staging.getError() != ENOTDIR)
                return fail (staging.getError(), "cannot open " + parentPath.getChildFile (name).getFullPathName());
        }
        if (removedMeanwhile)
            continue;
        if (!staging.isOpen())
        {
            placeTaken = true;
            error = stagingRootFor (root).getFullPathName().quoted() + " and the " + juce::String (stagingPlaces - 1)
                    + " places for a staging folder after it are symbolic links or files, which Corpusmaker leaves as they are:"
                      " it builds only in a folder of its own. Remove them, or move them elsewhere, and build again.";
            return false;
        }
        const auto stagingPath = parentPath.getChildFile (name);

        const auto build = buildPrefix + juce::String (static_cast<int> (::getpid())) + "-" + juce::String (++buildSequence);
        const auto fresh = newLockPrefix + build + lockSuffix;
        const auto lock = build + lockSuffix;
        if (staging.kindOf (lock) != Kind::missing || staging.kindOf (build) != Kind::missing)
            continue;

        const auto fd = staging.openFile (fresh, O_CREAT | O_EXCL | O_RDWR, 0644);
        if (fd < 0)
        {
            if (errno == ENOENT || errno == EEXIST)
                continue;
            return fail (errno, "cannot create " + stagingPath.getChildFile (fresh).getFullPathName());
        }

        // Locked before it gets the name that cleaners look at, so a named lock is always a live build's.
        auto code = ::flock (fd, LOCK_EX) != 0 ? errno : staging.rename (fresh, staging, lock);
        if (code != 0)
        {
            staging.removeFile (fresh);
            ::close (fd);
            if (code == ENOENT)
                continue; // a cleaner took the unnamed lock for a dead one's
            return fail (code, "cannot create " + stagingPath.getChildFile (lock).getFullPathName());
        }

        code = staging.makeFolder (build);
        auto buildHandle = code == 0 ? staging.openChild (build) : Folder();
        if (!buildHandle.isOpen())
        {
            code = code != 0 ? code : buildHandle.getError();
            staging.removeTree (build);
            staging.removeFile (lock);
            ::close (fd);
            return fail (code, "cannot create " + stagingPath.getChildFile (build).getFullPathName());
        }

        lockFd = fd;
        parentFolder = std::move (parent);
        stagingFolder = std::move (staging);
        buildFolder = std::move (buildHandle);
        stagingName = name;
        buildName = build;
        lockName = lock;
        folder = stagingPath.getChildFile (build);
        return true;
    }
    error = "cannot create a staging folder in " + stagingRootFor (root).getFullPathName();
    return false;
}

bool LibraryStaging::publish (const juce::String& name)
{
    jassert (isActive());
    error.clear();
    diskFull = false;
    const auto target = root.getChildFile (name);
    if (const auto created = CheckedFileWrite::createFolder (root); !created.ok)
    {
        error = created.error;
        diskFull = created.diskFull;
        return false;
    }
    const auto rootFolder = Folder::open (root);
    if (!rootFolder.isOpen())
        return fail (rootFolder.getError(), "cannot open " + root.getFullPathName());

    for (int attempt = 0; attempt < 10; ++attempt)
    {
        auto code = buildFolder.rename (name, rootFolder, name, RENAME_NOREPLACE);
        if (code == 0)
            return true;
        if (code == EINVAL || code == ENOSYS)
            break;
        if (code != EEXIST && code != ENOTEMPTY)
            return fail (code, "cannot move the new library to " + target.getFullPathName());

        // One step: the root holds the old library until it holds the new one. What stood there,
        // a link too, is then deleted as itself.
        code = buildFolder.rename (name, rootFolder, name, RENAME_EXCHANGE);
        if (code == 0)
        {
            buildFolder.removeTree (name); // now the old library
            return true;
        }
        if (code == EINVAL || code == ENOSYS)
            break;
        if (code != ENOENT) // another build moved it away in between
            return fail (code, "cannot replace " + target.getFullPathName());
    }

    // Two steps where the file system cannot exchange: the old library is set aside inside this
    // build's locked folder, so that a crash in between leaves it where the next build puts it back.
    // Builds doing this at the same time take turns on a lock of the root.
    ::flock (rootFolder.getDescriptor(), LOCK_EX);
    const auto made = buildFolder.makeFolder (asideFolderName);
    const auto aside = made == 0 || made == EEXIST ? buildFolder.openChild (asideFolderName) : Folder();
    const auto hadOne = rootFolder.kindOf (name) != Kind::missing;
    int code = 0;
    if (hadOne)
    {
        if (!writeRecord (lockFd, asideRecordPrefix + name))
            code = errno;
        else if (!aside.isOpen())
            code = made != 0 && made != EEXIST ? made : aside.getError();
        else
            code = rootFolder.rename (name, aside, name);
    }
    if (code == 0)
    {
        // A folder made there in between by someone else is theirs: the build fails, the old
        // library goes back.
        code = buildFolder.moveWithoutReplacing (name, rootFolder, name);
        if (code != 0 && hadOne)
            aside.rename (name, rootFolder, name);
    }
    ::flock (rootFolder.getDescriptor(), LOCK_UN);

    if (code != 0)
        return fail (code, "cannot move the new library to " + target.getFullPathName());
    if (aside.isOpen())
        aside.removeTree (name);
    return true;
}

void LibraryStaging::release()
{
    if (lockFd < 0)
        return;
    // Folder first, lock last: a folder without its lock is a dead build's to anyone who looks.
    stagingFolder.removeTree (buildName);
    stagingFolder.removeFile (lockName);
    ::close (lockFd);
    lockFd = -1;
    parentFolder.removeEmptyFolder (stagingName); // only when empty: other builds may be staging
    buildFolder = Folder();
    stagingFolder = Folder();
    parentFolder = Folder();
    folder = juce::File();
}
} // namespace corpusmaker
