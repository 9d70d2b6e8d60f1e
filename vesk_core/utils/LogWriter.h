#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vesk
{
/**
    The process's one thread that writes the logs (the error log, the plug-in log): a thread that
    logs hands its text to a queue and goes on, so that none waits for a disk or for another
    process's lock of a log file. The thread starts with the first text and writes each queue's
    texts in order, each whole or not at all (LogFileAppender). While another process holds a
    file's lock, or a write fails (a full disk), the texts wait and are tried again, more and more
    seldom (at most 50 ms apart while the file is locked, 1 s while writes fail).

    Each queue holds at most maxWaitingBytes of texts: a text that would pass that is refused and
    counted, and the log says how many were refused (makeLossNotice) just before the next text
    that is queued, or once the queue has been written. An error is refused only when errors
    fill the queue: the oldest notices waiting (not being written) make room for it, and count
    as refused.

    Every text waiting is also kept in a spool in its log's folder (LogSpool), which the kernel
    keeps when the process dies: a process that dies before its texts are written, of a crash or
    of anything else, leaves them there, and the writer of the next process that logs in that
    folder appends them to their log first, each marked "[left by process N, which ended before
    writing it]". The spool is made, and the texts left there are looked for, on the writer's
    thread as it first writes to a log that is there. Nothing of the process's is changed: no
    signal handler, no signal mask but the writer thread's own.

    The thread is the library's: stop() asks it to stop and waits for it, and the library's static
    destruction (a host unloading the plug-in, or calling exit() with instances loaded) does the
    same before any code or state the thread uses can go; it is never killed. Everything it
    touches lives until the process ends. A stop never waits for a lock: each text still waiting
    gets one more try, and a text that finds its file locked by another process, or its write
    failing, is written to standard error instead (a heading names the file, the reason and the
    count; standard error is never waited for) and, at the end, stays in the spool. After stop()
    the next text starts the thread again; after the static destruction began, texts are refused
    and counted.

    The end is bounded: a thread inside a disk call that does not answer (a stalled network
    home) is waited for at most endWaitMs, then left to finish whenever the disk answers, with
    what it has not written in its spool. At JUCE's shutdown (the last instance gone, before a
    host unloads the module) what waits is written and the spools that hold nothing go, within
    endWaitMs; a thread not done by then keeps the module loaded (keepThisModuleLoaded), so its
    code stays, and so does a text queued after the shutdown. A module being unloaded that was
    not kept calls the disk no more: what still waits goes to standard error and stays in its
    spool. At the process's end the code stays anyway. Only a module unloaded without JUCE's
    shutdown while its thread is in a disk call waits for that call.

    A text is marked in its spool with where it goes just before it is written, so that a
    process dying between the write and the release leaves nothing the next one appends twice.
    A spool is made only where its blocks can be taken for certain (LogSpool); where it cannot
    (a full or read-only disk), that is told once on standard error, and the logs are written
    all the same.
*/
class LogWriter
{
public:
    /** How one log is written. */
    struct Options
    {
        /** A file longer than this when texts are added keeps its last trimAboveBytes bytes,
            from a line break on; -1 never trims. */
        juce::int64 trimAboveBytes = -1;

        /** Bytes of texts that may wait at once; past it new texts are refused. A text is
            always taken when none waits, however long. */
        size_t maxWaitingBytes = 1024 * 1024;

        /** Whether a missing file is made (only where no entry stands); otherwise texts for a
            missing file are dropped, as a log that nobody switched on takes nothing. */
        bool makesMissingFile = false;

        /** The text before the first text written into a file anew (none when empty). Called on
            the writer's thread: it must touch no static that the process's end destroys. */
        std::function<juce::String()> makeHeader;

        /** The whole line (with its end) telling that numRefused texts were refused for a full
            queue; none when empty. Called on any thread, with the same restriction. */
        std::function<juce::String (int numRefused)> makeLossNotice;
    };

    /** What became of a queue's texts so far. */
    struct Counts
    {
        juce::int64 written = 0;   // texts in their file
        int waiting = 0;           // texts queued, not yet written or dropped
        int refused = 0;           // texts refused for a full queue
        int refusedAfterClose = 0; // texts refused once the static destruction began
        int lockedTries = 0;       // tries that found the file locked by another writer
        int failedWrites = 0;      // tries whose write failed and was cut off again
        int givenUp = 0;           // texts a stop handed to standard error
    };

    /** One log's queue. */
    class Queue;

    /** What a text tells: a full queue drops notices to make room for errors. */
    enum class Importance
    {
        notice,
        error
    };

    /** A new queue, which lives as long as the process. Any thread. */
    static Queue& addQueue (Options options);

    /** Queues text for file and returns at once: false when refused (the queue is full, for an
        error full of errors, or the static destruction began). Waits for no disk and no file
        lock, only for the queue's own lock, which is never held while a file is written. Any
        thread but the audio thread. */
    static bool add (Queue& queue, const juce::File& file, const juce::String& text, Importance importance = Importance::notice);

    /** Waits until every text queued before the call (and the notice of texts refused before
        it) has been written, dropped or handed to standard error, or timeoutMs passed; true when
        they have. For tests and tools: it waits for the disk and for other processes' locks. */
    static bool waitUntilWritten (Queue& queue, int timeoutMs);

    /** Waits until isReached holds for the queue's counts (looked at each time the writer made
        a try), or timeoutMs passed; true when it holds. For tests. */
    static bool waitForCounts (Queue& queue, const std::function<bool (const Counts&)>& isReached, int timeoutMs);

    /** The queue's counts now. Any thread. */
    static Counts getCounts (Queue& queue);

    /** Asks the thread to stop and waits for it (a write in progress ends first; no lock is
        waited for). Each text still waiting gets one more try; those that cannot be written go
        to standard error. Returns how many went there; 0 when the thread was not running. Texts
        queued meanwhile start a new thread. Any thread but the writer's. */
    static int stop();

    /** For tests only: a step the thread takes inside each call that writes a log, which can hold
        it there as a stalled disk would. An empty function removes it. Any thread. */
    static void setDiskCallGateForTests (std::function<void()> gate);

    /** How long the end waits for a thread inside a disk call before it leaves it there: the
        half second a host's call (deleting the last instance, unloading) may wait on a disk that
        does not answer. */
    static constexpr int endWaitMs = 500;

    /** The thread's name, as the system lists it. */
    static const char* const threadName;
};
} // namespace vesk
