#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <sys/types.h>

namespace vesk
{
/** One writer's appends to a log file that already exists as a regular file (or a link to one in
    its own folder). The file is never created unless asked, and a folder, a named pipe or a link
    leading out of the file's folder there takes nothing. Each text goes out through a descriptor
    opened for appending while this writer holds an exclusive lock of the file (flock), so threads,
    another copy of the plug-in in the process and other processes writing the same log take
    turns: none overwrites, splits or trims away what another wrote. A write that fails part-way
    (a full disk, a file size limit) is cut off again, so each text is in the file whole or not at
    all.

    The header is written before the first text this writer puts into a file, once per start of
    logging; a file made anew (or emptied or trimmed by another writer) starts it again.

    append() never waits for another writer's lock of the file: it says that the file is busy, and
    the caller tries again later. It does wait for the disk, and for another thread's append
    through the same object, so call it from a thread that no user waits on (LogWriter's); any
    thread but the audio thread. */
class LogFileAppender
{
public:
    /** What became of a text. */
    enum class Outcome
    {
        written, // whole, after the header when it started logging
        busy,    // another writer holds the file's lock: nothing written, try again later
        noFile,  // no regular file there to add to (or it cannot be opened): nothing written
        failed   // the write failed (errno says why): nothing of it is left in the file
    };

    /** trimAboveBytes: a file longer than this when a text is about to be added keeps only its
        last trimAboveBytes bytes, from the first line break among them on; -1 never trims. */
    explicit LogFileAppender (juce::int64 trimAboveBytes = -1);

    /** Appends text, after makeHeader's text when this starts logging into the file. With
        makeMissing, a file that is missing is made first (only where no entry, not even a
        link, stands). beforeWrite, when given, is told the file (device, inode) and the offset
        at which text is about to go, just before it is written. */
    Outcome append (const juce::File& file, const juce::String& text, const std::function<juce::String()>& makeHeader = {}, bool makeMissing = false,
                    const std::function<void (dev_t, ino_t, off_t)>& beforeWrite = {});

    LogFileAppender (const LogFileAppender&) = delete;
    LogFileAppender& operator= (const LogFileAppender&) = delete;

private:
    bool isStartOfLogging (dev_t device, ino_t inode, off_t size) const noexcept;

    const juce::int64 trimAboveBytes;

    std::mutex lock;
    bool hasWritten = false;
    dev_t writtenDevice = 0;
    ino_t writtenInode = 0;
    off_t sizeAfterLastText = 0;
};
} // namespace vesk
