#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <vector>

namespace sonaplex::audio
{
/**
    What the voices' loaders may open inside a library: only regular files (a FIFO or a device
    could block open() or never end), and what else is at a path named in a few words. Loader
    threads; nothing here blocks on a special file.
*/
namespace RegularFiles
{
    /** Tests: a function called with the path before each stat() made through lookAt (a file's
        identity, size or stamp), on the thread that makes it (null: none), so a test can hold a
        thread inside a look at the disk as a stalled network mount would. */
    using LookHook = void (*) (const char* path);
    void setLookHook (LookHook hook) noexcept;

    /** stat() on path, the tests' hook called first: the one way the library looks at a file's
        identity, size or stamp. */
    int lookAt (const juce::String& path, struct stat& info);

    /** Whether file is a regular file, following links (a link to a regular file counts); never opens it. */
    bool isRegularFile (const juce::File& file);

    /** The size of a regular file in bytes, or -1 when it is none. */
    juce::int64 regularFileSize (const juce::File& file);

    /** The first bytes of a regular file, with the size it had when opened. */
    struct FileHead
    {
        std::vector<uint8_t> bytes;
        juce::int64 fileBytes = 0;
    };

    /** Up to maxBytes from the start of a regular file; nothing when it is none or cannot be read. */
    std::optional<FileHead> readHead (const juce::File& file, size_t maxBytes);

    /** What is at path, in a few words for a message ("a named pipe (FIFO)", "a link that loops",
        "nothing"); looks without opening or following more than the system does. */
    juce::String whatIsAt (const juce::String& path);

    /** Why nothing can be looked at through path although something may be there: a name on
        the way longer than the file system allows, a link on the way that loops, something on
        the way that is no folder, a folder on the way that may not be looked into. */
    struct Unreachable
    {
        juce::String why;  // after "cannot be reached: ", naming what is in the way
        juce::String mend; // what the user can do about it, a sentence
    };

    /** Why path cannot be reached; nothing when something is there or nothing is (the path is
        simply absent). Looks without opening or following more than the system does. */
    std::optional<Unreachable> whyUnreachable (const juce::String& path);

    /** Whether path is a link whose chain of links never ends (it loops). */
    bool isLinkLoop (const juce::String& path);
} // namespace RegularFiles
} // namespace sonaplex::audio
