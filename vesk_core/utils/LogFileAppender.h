#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <sys/types.h>

namespace vesk
{
/** The one writer of a log file in the process: appends whole texts to a file that already exists
    as a regular file (or a link to one in its own folder). The file is never created, and a
    folder, a named pipe or a link leading out of the file's folder there takes nothing. Each text goes out in one write of a descriptor opened for appending,
    under an exclusive lock of the file (flock), so threads, another copy of the plug-in in the
    process and other processes writing the same log take turns: none overwrites, splits or trims
    away what another wrote.

    The header is written before the first text this writer puts into a file, once per start of
    logging; a file made anew (or emptied or trimmed by another writer) starts it again.

    Any thread but the audio thread. */
class LogFileAppender
{
public:
    /** How long a text waits for another writer's lock at most (milliseconds; writers hold it
        for one trim and one write): a writer stopped while it holds it (a host paused in a
        debugger) delays texts by this much, which then go out unlocked, still whole, untrimmed. */
    static constexpr int lockWaitMs = 10000;

    /** trimAboveBytes: a file longer than this when a text is about to be added keeps only its
        last trimAboveBytes bytes, from the first line break among them on; -1 never trims. */
    explicit LogFileAppender (juce::int64 trimAboveBytes = -1);

    /** Appends text, after makeHeader's text when this starts logging into the file; false when
        nothing was written (no such regular file, or it cannot be opened for reading and writing). */
    bool append (const juce::File& file, const juce::String& text, const std::function<juce::String()>& makeHeader = {});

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
