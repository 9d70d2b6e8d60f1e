#include "LibraryDiskFile.h"

#include <platform/DescriptorWrite.h>
#include <platform/DiskWriteFailure.h>
#include <platform/FolderHandle.h>
#include <vesk_core/serialisation/StrictXmlReader.h>
#include <vesk_plugin/presets/LibraryNames.h>
#include <vesk_plugin/presets/LibraryTrash.h>

#include <cerrno>
#include <dirent.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vesk
{
namespace
{
    // JUCE asks access(), which says yes to root for every file; a factory folder installed
    // without write permission must read as read-only for everyone, so the mode bits decide.
    bool canWriteExisting (const juce::File& file)
    {
        struct stat info;

        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return false;

        if (::geteuid() == 0)
            return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;

        return ::access (file.getFullPathName().toRawUTF8(), W_OK) == 0;
    }

    bool isOnReadOnlyDisk (const juce::File& folder)
    {
        struct statvfs disk;
        return ::statvfs (folder.getFullPathName().toRawUTF8(), &disk) == 0 && (disk.f_flag & ST_RDONLY) != 0;
    }

    bool hasWriteAccess (const juce::File& file)
    {
        if (file.exists())
            return canWriteExisting (file);

        const auto parent = file.getParentDirectory();
        return parent != file && hasWriteAccess (parent);
    }

    std::string canonicalPath (const juce::File& file)
    {
        std::error_code error;
        const auto path = std::filesystem::weakly_canonical (std::filesystem::path (file.getFullPathName().toStdString()), error);
        return error ? file.getFullPathName().toStdString() : path.string();
    }

    bool isSameOrInside (const std::string& path, const std::string& folder)
    {
        if (path == folder)
            return true;

        const auto prefix = folder.size() > 0 && folder.back() == '/' ? folder : folder + "/";
        return path.compare (0, prefix.size(), prefix) == 0;
    }

    // 0 or an errno value; EEXIST when anything stands at to, whatever came there meanwhile.
    int moveWithoutReplacing (const juce::File& from, const juce::File& to)
    {
        using Folder = sonaplex::platform::FolderHandle;
        const auto fromFolder = Folder::open (from.getParentDirectory());
        const auto toFolder = Folder::open (to.getParentDirectory());

        if (!fromFolder.isOpen())
            return fromFolder.getError();

        if (!toFolder.isOpen())
            return toFolder.getError();

        return fromFolder.moveWithoutReplacing (from.getFileName(), toFolder, to.getFileName());
    }

    const LibraryDiskFile* asDiskFile (const LibraryFile* entry)
    {
        return dynamic_cast<const LibraryDiskFile*> (entry);
    }

    struct FolderContent
    {
        std::vector<juce::File> files, folders;
    };

    // One pass over the folder that asks the file system about an entry only when the listing
    // does not say what it is (links, some file systems): a library of thousands of presets is
    // listed on the message thread whenever the preset manager shows or refreshes a folder.
    // As JUCE's listing: hidden entries count, links are followed, "files" are all non-folders,
    // and names match the extension with case.
    FolderContent readFolder (const juce::File& folder, const juce::String& fileSuffix)
    {
        FolderContent content;
        const auto folderPath = folder.getFullPathName();
        auto* dir = ::opendir (folderPath.toRawUTF8());

        if (dir == nullptr)
            return content;

        while (const auto* entry = ::readdir (dir))
        {
            const juce::String name (juce::CharPointer_UTF8 (entry->d_name));

            if (name == "." || name == "..")
                continue;

            const juce::File child (folderPath + "/" + name);
            auto isFolder = entry->d_type == DT_DIR;

            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
            {
                struct stat info;

                if (::stat (child.getFullPathName().toRawUTF8(), &info) != 0)
                    continue;

                isFolder = S_ISDIR (info.st_mode);
            }

            if (isFolder)
                content.folders.push_back (child);
            else if (name.endsWith (fileSuffix))
                content.files.push_back (child);
        }

        ::closedir (dir);
        return content;
    }

    void collectRecursive (const juce::File& folder, const LibraryFile::Ptr& listingEntry, const juce::String& extension, int depth, std::set<std::string>& visited, LibraryFile::List& result)
    {
        if (depth > kMaxLibraryDepth || !visited.insert (canonicalPath (folder)).second)
            return;

        const auto content = readFolder (folder, "." + extension);

        for (const auto& found : content.files)
            result.add (new LibraryDiskFile (found, listingEntry));

        // Each file's parent is the entry of its own folder, so that what is done beside a file
        // (a rename, a new folder) happens in that folder, not in the one that was listed.
        for (const auto& sub : content.folders)
            collectRecursive (sub, new LibraryDiskFile (sub, listingEntry), extension, depth + 1, visited, result);
    }
} // namespace

LibraryDiskFile::LibraryDiskFile (const juce::File& f, Ptr parentEntry)
    : LibraryFile (std::move (parentEntry))
    , file (f)
{
}

LibraryDiskFile::LibraryDiskFile (const juce::File& f, const juce::String& shownName, Ptr parentEntry, bool isRoot)
    : LibraryFile (std::move (parentEntry))
    , file (f)
    , displayName (shownName)
    , topLevel (isRoot)
{
}

bool LibraryDiskFile::isFolder() const
{
    return file.isDirectory();
}

bool LibraryDiskFile::isReadOnly() const
{
    if (!hasWriteAccess (file))
        return true;

    if (file.isDirectory())
        return false;

    return !hasWriteAccess (file.getParentDirectory());
}

juce::String LibraryDiskFile::getName() const
{
    return file.getFileName();
}

juce::String LibraryDiskFile::getDisplayName() const
{
    return displayName.isNotEmpty() ? displayName : file.getFileNameWithoutExtension();
}

LibraryFile::Ptr LibraryDiskFile::withDisplayName (const juce::String& name) const
{
    return new LibraryDiskFile (file, name, parent, false);
}

juce::Result LibraryDiskFile::createFolder()
{
    if (file.exists())
        return juce::Result::fail (nameTakenRefusal);

    if (!isInsideItsRoot())
        return juce::Result::fail ("A folder can only be created inside the preset library.");

    if (!hasWriteAccess (file.getParentDirectory()))
        return juce::Result::fail ("You do not have permission to create a folder here.");

    return file.createDirectory();
}

bool LibraryDiskFile::exists() const
{
    return file.exists();
}

void LibraryDiskFile::getChildFolders (List& result) const
{
    if (!file.isDirectory())
        return;

    for (const auto& found : file.findChildFiles (juce::File::findDirectories, false, "*"))
        result.add (new LibraryDiskFile (found, const_cast<LibraryDiskFile*> (this)));

    sortLibraryFiles (result);
}

void LibraryDiskFile::getChildFiles (List& result, const juce::String& extension) const
{
    if (!file.isDirectory())
        return;

    for (const auto& found : file.findChildFiles (juce::File::findFiles, false, "*." + extension))
        result.add (new LibraryDiskFile (found, const_cast<LibraryDiskFile*> (this)));

    sortLibraryFiles (result);
}

void LibraryDiskFile::getChildFilesRecursive (List& result, const juce::String& extension) const
{
    if (!file.isDirectory())
        return;

    std::set<std::string> visited;
    collectRecursive (file, const_cast<LibraryDiskFile*> (this), extension, 0, visited, result);
    sortLibraryFiles (result);
}

LibraryFile::Ptr LibraryDiskFile::getChild (const juce::String& name) const
{
    if (checkLibraryName (name).failed())
        return nullptr;

    return new LibraryDiskFile (file.getChildFile (name), const_cast<LibraryDiskFile*> (this));
}

juce::Result LibraryDiskFile::read (juce::String& text) const
{
    if (!file.exists())
        return juce::Result::fail ("File not found");

    if (file.isDirectory())
    {
        text = {};
        return juce::Result::ok();
    }

    // Regular files only, bounded, checked before a byte is read: a pipe or device named like
    // a preset must never block the message thread.
    using Problem = StrictXmlReader::Problem;
    const auto finding = StrictXmlReader::readTextFile (file, (std::size_t) maxReadBytes, text);

    switch (finding.problem)
    {
        case Problem::none:
            return juce::Result::ok();
        case Problem::tooLarge:
            return juce::Result::fail ("The file is too large to be a preset.");
        case Problem::binary:
            return juce::Result::fail ("The file holds binary data, not text.");
        case Problem::notUtf8:
            return juce::Result::fail ("The file is not UTF-8 text.");
        case Problem::notRegularFile:
            return juce::Result::fail ("The file is " + finding.what + ", not a regular file, and was not read.");
        default:
            return juce::Result::fail ("The file could not be read.");
    }
}

juce::Result LibraryDiskFile::write (const juce::String& text)
{
    return writeText (text, false);
}

juce::Result LibraryDiskFile::writeNew (const juce::String& text)
{
    return writeText (text, true);
}

juce::Result LibraryDiskFile::writeText (const juce::String& text, bool asNew)
{
    if (asNew && (file.exists() || file.isSymbolicLink()))
        return juce::Result::fail (nameTakenRefusal);

    const auto folder = file.getParentDirectory();

    // A disk mounted read-only says so by name, with what mends it.
    if (isOnReadOnlyDisk (folder))
        return juce::Result::fail ("The preset " + getDisplayName().quoted() + " was not saved: " + sonaplex::platform::describeDiskWriteFailure (EROFS, folder));

    if (file.exists() && isReadOnly())
        return juce::Result::fail ("Trying to overwrite a read-only file.");

    if (file.isDirectory())
        return juce::Result::fail ("You cannot overwrite a folder with a file of the same name.");

    if (!isInsideItsRoot())
        return juce::Result::fail ("A preset can only be saved inside the preset library.");

    if (folder.isDirectory() && !canWriteExisting (folder))
        return juce::Result::fail ("Trying to write into a read-only folder.");

    // Made whole beside it (written, synced) and only then given the name: a disk that is full,
    // read-only or failing leaves the preset that stood there as it was, and no half file.
    juce::MemoryOutputStream bytes;
    bytes.writeText (text, false, false, "\r\n");
    const auto fill = [&bytes] (int fd)
    { return sonaplex::platform::writeAll (fd, static_cast<const char*> (bytes.getData()), bytes.getDataSize()); };
    const auto into = sonaplex::platform::FolderHandle::open (folder);
    const auto code = !into.isOpen() ? into.getError()
                      : asNew        ? into.makeFileWithoutReplacing (file.getFileName(), fill, 0666)
                                     : into.replaceFile (file.getFileName(), fill, 0666);

    if (code == EEXIST && asNew)
        return juce::Result::fail (nameTakenRefusal);

    if (code != 0)
        return juce::Result::fail ("The preset " + getDisplayName().quoted() + " was not saved: " + sonaplex::platform::describeDiskWriteFailure (code, folder)
                                   + (asNew ? juce::String() : " The preset saved there before is kept as it was."));

    return juce::Result::ok();
}

juce::Result LibraryDiskFile::moveTo (Ptr destination)
{
    if (topLevel)
        return juce::Result::fail ("You cannot move this top level folder.");

    // Checked with links resolved: through a linked sub-folder a move would take a file that
    // lives outside the library.
    if (!isInsideItsRoot())
        return juce::Result::fail (outsideRootRefusal);

    if (isReadOnly())
        return juce::Result::fail ("You do not have permission to move this file.");

    if (destination == nullptr)
        return juce::Result::fail ("There is no place to move to.");

    if (auto* target = asDiskFile (destination.get()))
    {
        const auto& to = target->getFile();

        if (to == file)
            return juce::Result::ok();

        // JUCE would delete what stands at the destination first; a rename must never cost
        // the user another preset. Asked first for the message; the move itself refuses what
        // came there meanwhile.
        if (to.exists() || to.isSymbolicLink())
            return juce::Result::fail (nameTakenRefusal);

        if (!target->isInsideItsRoot())
            return juce::Result::fail ("Presets can only be moved inside the preset library.");

        if (file.isDirectory() && isSameOrInside (canonicalPath (to), canonicalPath (file)))
            return juce::Result::fail ("You cannot move a folder into itself.");

        if (!hasWriteAccess (to.getParentDirectory()))
            return juce::Result::fail ("You do not have permission to move into this folder.");

        const auto code = moveWithoutReplacing (file, to);

        if (code == 0)
            return juce::Result::ok();

        if (code == EEXIST || code == ENOTEMPTY)
            return juce::Result::fail (nameTakenRefusal);

        if (code == ENOENT)
            return juce::Result::fail (goneRefusal);

        // Another disk (a mount inside the library): a preset is copied, then its first place
        // goes; the copy is the move's own, made where nothing stood.
        if (code == EXDEV && !file.isDirectory())
        {
            if (const auto copied = copyTo (destination); copied.failed())
                return copied;

            if (!file.deleteFile())
            {
                to.deleteFile();
                return juce::Result::fail ("Could not move. Source location read-only?");
            }

            return juce::Result::ok();
        }

        return juce::Result::fail ("Could not move. Source location read-only?");
    }

    juce::String text;
    const auto readResult = read (text);

    if (readResult.failed())
        return readResult;

    return destination->writeNew (text);
}

juce::Result LibraryDiskFile::erase()
{
    if (topLevel)
        return juce::Result::fail ("You cannot delete this folder");

    if (!file.exists() && !file.isSymbolicLink())
        return juce::Result::ok();

    if (!isInsideItsRoot())
        return juce::Result::fail (outsideRootRefusal);

    if (!hasWriteAccess (file.getParentDirectory()))
        return juce::Result::fail ("You do not have permission to delete this file.");

    return moveToTrash (file);
}

juce::Result LibraryDiskFile::createFolderStructure()
{
    if (file.exists())
        return juce::Result::fail (nameTakenRefusal);

    return file.createDirectory();
}

juce::String LibraryDiskFile::getLocation() const
{
    return file.getFullPathName();
}

LibraryFile::Ptr LibraryDiskFile::withExtension (const juce::String& extension) const
{
    // Appended, never substituted, so a name like "Pad v1.2" keeps its whole text.
    const auto name = file.getFileName();
    const auto suffix = "." + extension;

    if (extension.isEmpty() || name.endsWithIgnoreCase (suffix))
        return new LibraryDiskFile (file, parent);

    return new LibraryDiskFile (file.getSiblingFile (name + suffix), parent);
}

bool LibraryDiskFile::isSameEntry (const Ptr& other) const
{
    const auto* disk = asDiskFile (other.get());
    return disk != nullptr && disk->file == file;
}

bool LibraryDiskFile::isInsideItsRoot() const
{
    const LibraryDiskFile* root = topLevel ? this : nullptr;

    for (auto p = parent; root == nullptr && p != nullptr; p = p->getParent())
        if (p->isTopLevel())
            root = asDiskFile (p.get());

    if (root == nullptr || root == this)
        return true;

    return isSameOrInside (canonicalPath (file), canonicalPath (root->file)) && file.isAChildOf (root->file);
}

juce::String getEntryIdentity (const LibraryFile::Ptr& entry)
{
    if (const auto* disk = asDiskFile (entry.get()))
        return juce::String (canonicalPath (disk->getFile()));

    return entry != nullptr ? entry->getLocation() : juce::String();
}
} // namespace vesk
