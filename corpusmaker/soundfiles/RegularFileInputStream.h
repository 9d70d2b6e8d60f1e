#pragma once

#include <juce_core/juce_core.h>

namespace corpusmaker
{
/**
    Reads a file only when it is a regular file: anything else (a FIFO, a device, a socket) is
    refused before it can block, and the check is made on the opened descriptor as well, so a file
    swapped for a FIFO in between is refused too. Links are followed to regular files only.
*/
class RegularFileInputStream final : public juce::InputStream
{
public:
    /** Opens path (raw bytes as on disk); check openedOk() and getError(). */
    explicit RegularFileInputStream (const std::string& path);

    /** Opens file by its full path. */
    explicit RegularFileInputStream (const juce::File& file);

    ~RegularFileInputStream() override;

    /** True when the file is a regular file and was opened for reading. */
    bool openedOk() const noexcept { return fd >= 0; }

    /** Why opening or the last read failed ("not a regular file (a FIFO)", "Permission denied", ...). */
    const juce::String& getError() const noexcept { return error; }

    /** True when a read failed (as opposed to reaching the end). */
    bool hasReadError() const noexcept { return readFailed; }

    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return position >= size; }
    int read (void* destination, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

    /** "a FIFO", "a character device", ... for the file type bits of a stat mode; empty for a regular file. */
    static juce::String describeSpecialFile (unsigned int mode);

private:
    int fd = -1;
    juce::int64 size = 0;
    juce::int64 position = 0;
    bool readFailed = false;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE (RegularFileInputStream)
};
} // namespace corpusmaker
