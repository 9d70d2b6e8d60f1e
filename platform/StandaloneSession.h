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
    goes to the file as it is made (those waiting together for the thread in one write), and only
    the keys this run set: a file that was never read is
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

    /** How a wait for the writes ended. */
    enum class Answer
    {
        // The disk answered every change so far: each was written, or its failure is among the
        // problems the wait gives back.
        answered,
        // The session's thread was waiting on the disk (or a mount) at the bound.
        diskHeld,
        // The session's thread was running, or ready to run but given no processor, at the
        // bound: the machine was too busy, whatever the disk would have answered.
        machineBusy
    };

    /** What a wait for the writes found: how it ended, and the problems the writes met during
        it, which are told nowhere else: the close, which waited, says them. */
    struct Written
    {
        Answer answer;
        juce::StringArray problems;
    };

    /** Told on the message thread, once, when the writes a close's wait gave up on have all
        been answered, with the problems they met after its bound (empty when each was written):
        the close has spoken for those writes, so a failure found then is its to say. */
    using LateAnswer = std::function<void (const juce::StringArray& problems)>;

    /** Waits for the disk to answer every change so far, blocking the message thread, as the
        program's end does (after which the message loop may not run again): timeoutMs while the
        session's thread waits on the disk, and on past that, to busyLimitMs in all, while the
        thread runs or waits for the processor, so that a machine too busy at the close does not
        lose a session its disk would have written. After one wait has given up, later ones only
        look: the disk that held it is taken for stalled. */
    Written waitUntilWritten (int timeoutMs, int busyLimitMs = 0);

    /** As waitUntilWritten, but polls on the message thread, never blocking it, and tells done
        what it found. When it gave up, late is told once those writes are answered, while the
        session lives. */
    void whenWritten (int timeoutMs, std::function<void (const Written&)> done, LateAnswer late = nullptr, int busyLimitMs = 0);

    /** Where the session is kept, once found; empty before. */
    juce::File getFile() const { return file; }

protected:
    void propertyChanged() override;

private:
    struct Read;
    struct Disk;
    class Watch;
    class Poll;

    void takeRead();
    // Tells what the thread found since the last look: to the Reporter, or kept for the close.
    void tellProblems();
    bool isAllDone() const;
    juce::StringArray takeHeldProblems();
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
    // While a close waits, and after its wait gave up until the writes answer, the problems they
    // meet are held for the close, which says them, rather than told to the Reporter.
    bool isHoldingProblems = false;
    juce::StringArray heldProblems;
    std::unique_ptr<Poll> poll;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (StandaloneSession)
};
} // namespace sonaplex::platform
