#include "CustomThumbnailEntries.h"

#include <sys/stat.h>

namespace library_browser
{
std::vector<CustomThumbnailEntry> parseCustomThumbnailList (const juce::String& text)
{
    static const juce::String separator (".png ");
    std::vector<CustomThumbnailEntry> entries;

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto first = line.indexOfIgnoreCase (separator);

        if (first < 0)
        {
            entries.push_back ({line, line, line});
            continue;
        }

        const auto last = line.toLowerCase().lastIndexOf (separator);
        const auto stem = line.substring (0, first);
        entries.push_back ({line.substring (last + separator.length()), stem, line.substring (0, first + 4)});
    }

    return entries;
}

std::vector<CustomThumbnailEntry> loadCustomThumbnailList (const juce::File& listFile)
{
    struct stat info
    {
    };

    // Only a regular file: opening a pipe or a device would block the message thread.
    if (::stat (listFile.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG (info.st_mode))
        return {};

    juce::FileInputStream stream (listFile);

    if (!stream.openedOk())
        return {};

    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock (bytes, (ssize_t) maxCustomThumbnailListBytes);
    return parseCustomThumbnailList (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
}
} // namespace library_browser
