#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace corpusmaker
{
/**
    The entries directly inside a media folder, as the file system names them: names are kept as
    bytes, so a name that is not valid UTF-8 is listed (and can be reported) rather than dropped,
    and each entry says what it is without opening it.
*/
class MediaFolder
{
public:
    struct Entry
    {
        enum class Kind
        {
            regular, // a regular file, or a link to one
            folder,  // a folder, or a link to one
            special, // a FIFO, device or socket, or a link to one
            broken   // a link to nothing, or an entry that cannot be looked at
        };

        std::string rawName; // the bytes of the name
        juce::String name;   // for messages: the UTF-8 name, bytes that are not UTF-8 as \xNN
        bool hasUtf8Name = true;
        Kind kind = Kind::broken;
        juce::String kindText; // "a FIFO", "No such file or directory", ... for special and broken entries
        juce::int64 size = 0;  // bytes, for regular files
        juce::File file;       // the entry as a JUCE file; only meaningful when hasUtf8Name
    };

    /** Why the folder cannot be listed ("The folder ... does not exist"), or nothing when it can. */
    static std::optional<juce::String> checkReadable (const juce::File& folder);

    /** Every entry directly inside folder except "." and "..", sorted by the bytes of their names. */
    static std::vector<Entry> list (const juce::File& folder);

    /** The bytes as UTF-8 text, with every byte of an invalid name above 127 written as \xNN. */
    static juce::String displayName (const std::string& rawName, bool* isUtf8 = nullptr);
};
} // namespace corpusmaker
