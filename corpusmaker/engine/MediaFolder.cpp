#include "MediaFolder.h"

#include <corpusmaker/soundfiles/RegularFileInputStream.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace corpusmaker
{
namespace
{
    struct DirCloser
    {
        void operator() (DIR* d) const noexcept { ::closedir (d); }
    };

    juce::String errnoText (int code)
    {
        return juce::String (juce::CharPointer_UTF8 (std::strerror (code)));
    }
} // namespace

juce::String MediaFolder::displayName (const std::string& rawName, bool* isUtf8)
{
    const auto valid = juce::CharPointer_UTF8::isValidString (rawName.c_str(), static_cast<int> (rawName.size()))
                       && std::find (rawName.begin(), rawName.end(), '\0') == rawName.end();
    if (isUtf8 != nullptr)
        *isUtf8 = valid;
    if (valid)
        return juce::String::fromUTF8 (rawName.c_str(), static_cast<int> (rawName.size()));

    juce::String text;
    for (const auto c : rawName)
    {
        const auto byte = static_cast<unsigned char> (c);
        if (byte < 128)
            text << juce::String::charToString (static_cast<juce::juce_wchar> (byte));
        else
            text << "\\x" << juce::String::toHexString (static_cast<int> (byte)).toUpperCase().paddedLeft ('0', 2);
    }
    return text;
}

std::optional<juce::String> MediaFolder::checkReadable (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    if (path.isEmpty())
        return juce::String ("No folder was chosen");

    struct stat info
    {
    };
    if (::stat (path.toRawUTF8(), &info) != 0)
    {
        const auto code = errno;
        if (code == ENOENT)
            return "The folder " + path + " does not exist";
        return "The folder " + path + " cannot be read: " + errnoText (code);
    }
    if (!S_ISDIR (info.st_mode))
        return path + " is not a folder";

    const std::unique_ptr<DIR, DirCloser> dir (::opendir (path.toRawUTF8()));
    if (dir == nullptr)
        return "The folder " + path + " cannot be read: " + errnoText (errno);
    return std::nullopt;
}

std::vector<MediaFolder::Entry> MediaFolder::list (const juce::File& folder)
{
    std::vector<Entry> entries;
    const auto folderPath = folder.getFullPathName().toStdString();
    const std::unique_ptr<DIR, DirCloser> dir (::opendir (folderPath.c_str()));
    if (dir == nullptr)
        return entries;

    while (const auto* item = ::readdir (dir.get()))
    {
        const std::string rawName (item->d_name);
        if (rawName == "." || rawName == "..")
            continue;

        Entry entry;
        entry.rawName = rawName;
        entry.name = displayName (rawName, &entry.hasUtf8Name);
        const auto rawPath = folderPath + "/" + rawName;
        // Built from the whole path: getChildFile would read a leading "~" as the home folder.
        if (entry.hasUtf8Name)
            entry.file = juce::File (folder.getFullPathName() + "/" + entry.name);

        struct stat info
        {
        };
        if (::stat (rawPath.c_str(), &info) != 0)
        {
            entry.kind = Entry::Kind::broken;
            entry.kindText = errno == ENOENT ? juce::String ("a link to nothing") : errnoText (errno);
        }
        else if (S_ISREG (info.st_mode))
        {
            entry.kind = Entry::Kind::regular;
            entry.size = static_cast<juce::int64> (info.st_size);
        }
        else if (S_ISDIR (info.st_mode))
        {
            entry.kind = Entry::Kind::folder;
        }
        else
        {
            entry.kind = Entry::Kind::special;
            entry.kindText = RegularFileInputStream::describeSpecialFile (info.st_mode);
        }
        entries.push_back (std::move (entry));
    }

    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
               { return a.rawName < b.rawName; });
    return entries;
}
} // namespace corpusmaker
