#include "LibraryTrash.h"

#include <sys/stat.h>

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
    if (!file.exists() && !file.isSymbolicLink())
        return juce::Result::ok();

    const auto trash = getTrashFolder();
    const auto filesFolder = trash.getChildFile ("files");
    const auto infoFolder = trash.getChildFile ("info");

    if (!makePrivateFolder (trash) || !makePrivateFolder (filesFolder) || !makePrivateFolder (infoFolder))
        return juce::Result::fail ("Move failed. The trash folder could not be created.");

    // Pick a name free in both folders; the info file is created first so that a second
    // deletion of the same name can't claim it meanwhile.
    const auto baseName = file.getFileName();
    juce::File target, info;

    for (int attempt = 1; attempt < 10000; ++attempt)
    {
        const auto candidate = attempt == 1 ? baseName : baseName + "." + juce::String (attempt);
        target = filesFolder.getChildFile (candidate);
        info = infoFolder.getChildFile (candidate + ".trashinfo");

        if (!target.exists() && !target.isSymbolicLink() && !info.exists())
            break;

        target = juce::File();
    }

    if (target == juce::File())
        return juce::Result::fail ("Move failed. The trash holds too many items of this name.");

    const auto infoText = juce::String ("[Trash Info]\n") + "Path=" + encodeTrashPath (file.getFullPathName()) + "\n"
                          + "DeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";

    if (!info.replaceWithText (infoText, false, false, "\n"))
        return juce::Result::fail ("Move failed. The trash information could not be written.");

    if (!file.moveFileTo (target))
    {
        info.deleteFile();
        return juce::Result::fail ("Move failed.");
    }

    return juce::Result::ok();
}
} // namespace vesk
