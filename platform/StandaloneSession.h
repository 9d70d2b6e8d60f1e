#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace sonaplex::platform
{
/**
    The stand-alone program's session as its window reads and changes it, kept on the message
    thread, whose file (a StandaloneSessionFile) is read and written only on a thread of the
    session's own, in the order asked: a home on a network mount that stops answering must hold
    neither the window's opening nor its clicks. The
    session begins empty, as a new one; the file's values come once the disk has answered, for
    every key this run has not set meanwhile (what the user did is never overwritten). Each change
    goes to the file as it is made, and only the keys this run set: a file that was never read is
    never written over with a new session's values. The file's rules (a link, an unreadable file,
    what is no regular file) are StandaloneSessionFile's. Message thread only.
*/
class StandaloneSession final : public juce::PropertySet
{
public:
    /** Receives each problem with the file as one or more sentences naming it; on the message thread. */
    using Reporter = std::function<void (const juce::String& message)>;
    /** Told on the message thread, once, which keys the file's values were taken for. */
    using Loaded = std::function<void (const juce::StringArray& takenKeys)>;
    /** Finds the file to read and write; run off the message thread, where it may wait for the disk. */
    using FileFinder = std::function<juce::File()>;

    /** Begins empty and asks for the file findFile names, off the message thread. */
    StandaloneSession (FileFinder findFile, Reporter report, Loaded loaded);

    /** Ends the session's thread, waiting a moment at most: one the disk holds is left to end
        when the disk answers, or with the process, dropping what was still queued. */
    ~StandaloneSession() override;

    /** Whether the file's values have come (or there was no file to read). */
    bool isLoaded() const noexcept { return loaded; }

    /** Waits at most timeoutMs for the file to be read, and takes its values at once when it was
        (told to Loaded before this returns); true when they are taken. A program waits so
        before it opens its window, as long as a user would not notice. */
    bool waitUntilLoaded (int timeoutMs);

    /** Waits at most timeoutMs for the disk to answer every change so far: true when it did,
        each written or found not writable (which the file's own report says); false when the disk
        held one past the bound. After one wait has timed out, later ones only look: the disk that
        held it is taken for stalled. */
    bool waitUntilWritten (int timeoutMs);

    /** As waitUntilWritten, but polls on the message thread, never blocking it, and tells done
        whether the disk answered in time. */
    void whenWritten (int timeoutMs, std::function<void (bool answered)> done);

    /** Where the session is kept, once found; empty before. */
    juce::File getFile() const { return file; }

protected:
    void propertyChanged() override;

private:
    struct Read;
    struct Disk;
    class Poll;

    void takeRead();
    void fileRead (const juce::File& found, const juce::StringPairArray& values, const juce::StringArray& problems);
    void post (std::function<void (Disk&)> job);

    std::shared_ptr<Disk> disk;
    Reporter report;
    Loaded loadedCallback;
    juce::File file;
    // What the file holds as far as this thread knows once every job posted has run.
    juce::StringPairArray lastSent;
    // The keys this run set (or removed); the file's values for them are never taken.
    juce::StringArray touched;
    std::uint64_t numPosted = 0;
    bool loaded = false;
    bool isTakingFileValues = false;
    bool hasTimedOut = false;
    std::unique_ptr<Poll> poll;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (StandaloneSession)
};
} // namespace sonaplex::platform
