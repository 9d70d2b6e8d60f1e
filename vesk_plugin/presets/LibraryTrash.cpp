#include "LibraryTrash.h"

#include <platform/DescriptorWrite.h>
#include <platform/FolderHandle.h>
#include <platform/ResolvedPlace.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vesk
{
namespace
{
    juce::String encodeTrashPath (const juce::String& path)
    {
        // The info file stores the original path as a URI path: every byte outside the unreserved
        // set is percent-encoded, "/" is kept.
        juce::String encoded;
        const auto utf8 = path.toRawUTF8();

        for (auto p = utf8; *p != 0; ++p)
        {
            const auto c = (unsigned char) *p;

            if (juce::CharacterFunctions::isLetterOrDigit ((char) c) && c < 0x80)
                encoded << (char) c;
            else if (c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
                encoded << (char) c;
            else
                encoded << "%" << juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 2);
        }

        return encoded;
    }

    bool writeAll (int fd, const juce::String& text)
    {
        return sonaplex::platform::writeAll (fd, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    // A regular file copied into the trash on another file system, then removed from its folder;
    // 0 or an errno value. Only a copy that is whole stands in the trash.
    int copyAcross (const sonaplex::platform::FolderHandle& from, const juce::String& name, const sonaplex::platform::FolderHandle& to, const juce::String& toName)
    {
        const auto in = from.openFile (name, O_RDONLY | O_NONBLOCK);

        if (in < 0)
            return errno;

        const auto out = to.openFile (toName, O_WRONLY | O_CREAT | O_EXCL, 0600);

        if (out < 0)
        {
            const auto code = errno;
            ::close (in);
            return code;
        }

        std::vector<char> buffer (1 << 16);
        auto copied = true;

        for (;;)
        {
            const auto got = ::read (in, buffer.data(), buffer.size());

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
            {
                copied = got == 0;
                break;
            }

            if (!sonaplex::platform::writeAll (out, buffer.data(), (size_t) got))
            {
                copied = false;
                break;
            }
        }

        ::close (in);
        const auto synced = ::fsync (out) == 0 || errno == EINVAL;
        const auto closed = ::close (out) == 0;
        copied = copied && synced && closed;

        if (!copied || from.removeFile (name) != 0)
        {
            to.removeFile (toName);
            return EXDEV;
        }

        return 0;
    }

    bool makePrivateFolder (const juce::File& folder)
    {
        if (folder.isDirectory())
            return true;

        if (!folder.createDirectory())
            return false;

        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
        return true;
    }
} // namespace

juce::File getTrashFolder()
{
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});

    if (dataHome.isNotEmpty() && juce::File::isAbsolutePath (dataHome))
        return juce::File (dataHome).getChildFile ("Trash");

    return juce::File ("~/.local/share/Trash");
}

juce::Result moveToTrash (const juce::File& file)
{
    struct stat entry
    {
    };
    if (::lstat (file.getFullPathName().toRawUTF8(), &entry) != 0)
        return juce::Result::ok();

    const auto trash = getTrashFolder();
    const auto filesFolder = trash.getChildFile ("files");
    const auto infoFolder = trash.getChildFile ("info");

    if (!makePrivateFolder (trash) || !makePrivateFolder (filesFolder) || !makePrivateFolder (infoFolder))
        return juce::Result::fail ("Move failed. The trash folder could not be created.");

    // The trash lies wherever the user keeps it; its own two folders must lie in it, or what is
    // moved and written there would go wherever a link leads.
    for (const auto& folder : {filesFolder, infoFolder})
        if (!sonaplex::platform::liesWithin (folder, trash, true))
            return juce::Result::fail ("Move failed. The trash's folder " + folder.getFullPathName().quoted() + " is a link leading out of the trash "
                                       + trash.getFullPathName().quoted() + ", and nothing is moved or written there.");

    using Folder = sonaplex::platform::FolderHandle;
    const auto files = Folder::open (filesFolder);
    const auto info = Folder::open (infoFolder);
    const auto from = Folder::open (file.getParentDirectory());

    if (!files.isOpen() || !info.isOpen() || !from.isOpen())
        return juce::Result::fail ("Move failed. The trash folder could not be opened.");

    // Pick a name free in both folders; the info file is made first, and only where nothing
    // stands, so that a second deletion of the same name can't claim it meanwhile.
    const auto baseName = file.getFileName();
    const auto infoText = juce::String ("[Trash Info]\n") + "Path=" + encodeTrashPath (file.getFullPathName()) + "\n"
                          + "DeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";

    for (int attempt = 1; attempt < 10000; ++attempt)
    {
        const auto candidate = attempt == 1 ? baseName : baseName + "." + juce::String (attempt);
        const auto infoName = candidate + ".trashinfo";

        if (files.kindOf (candidate) != Folder::Kind::missing)
            continue;

        const auto fd = info.openFile (infoName, O_WRONLY | O_CREAT | O_EXCL, 0600);

        if (fd < 0 && errno == EEXIST)
            continue;

        if (fd < 0 || !writeAll (fd, infoText) || ::close (fd) != 0)
        {
            info.removeFile (infoName);
            return juce::Result::fail ("Move failed. The trash information could not be written.");
        }

        auto code = from.moveWithoutReplacing (baseName, files, candidate);

        // Another disk: a file is copied and then removed, a folder is not moved.
        if (code == EXDEV && S_ISREG (entry.st_mode))
            code = copyAcross (from, baseName, files, candidate);

        if (code == EEXIST)
        {
            info.removeFile (infoName);
            continue;
        }

        if (code != 0)
        {
            info.removeFile (infoName);
            return juce::Result::fail ("Move failed.");
        }

        return juce::Result::ok();
    }

    return juce::Result::fail ("Move failed. The trash holds too many items of this name.");
}
} // namespace vesk
