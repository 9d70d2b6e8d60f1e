#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vesk
{
/**
    A copy, in a log's folder, of the texts that one process's log writer (LogWriter) has queued
    for the logs there and not yet written: a small file mapped into memory, whose pages the kernel
    keeps when the process dies, however it dies (a crash, SIGKILL, a host that ends itself with
    _exit, a module stuck on a stalled disk at the end). A text is kept as it is queued and
    released once it is in its log, dropped or handed elsewhere. The next process that logs in the
    folder adopts the spools that processes which ended left there (adoptLeft), appends their texts
    to their logs and releases each as it is written; should it end too before it has written them
    all, the rest stay in the same spool for the process after it.

    Each process (each copy of the code in it: a host may load the VST3 and the LV2 module) makes
    its own spool, named with its process id and a random part, and holds an exclusive lock
    (flock) of each spool it made or adopted for as long as it holds it: a lock that can be taken
    says its holder has ended, and taking it adopts the spool, so a live process's spool is never
    taken and two processes never both adopt one. Where the folder's file system has no locks, no
    spool is made.

    A process made by fork (without exec) shares the spool's pages with its parent: only the
    process that made or adopted a spool keeps and releases texts in it.

    A text longer than maxTextBytes is kept cut, still ending its line. When every slot holds a
    text, a new one takes the slot of the oldest notice, and an error that finds none takes the
    oldest error's: the last texts before a crash are the ones that explain it.

    Thread-safety: make, adoptLeft and remove wait for the disk: the log writer's thread only.
    keep, release and the rest write or read memory only, from any thread but the audio thread,
    one at a time (the writer's lock).
*/
class LogSpool
{
public:
    /** Texts kept at once. */
    static constexpr int numSlots = 64;
    /** Longest text kept; the rest of a longer one is cut off. */
    static constexpr size_t maxTextBytes = 2000;
    /** Longest log file name kept; texts for longer ones are not, nor for names that do not end
        with ".log". */
    static constexpr size_t maxNameBytes = 120;
    /** How every spool's file name begins (a hidden file beside the logs). */
    static constexpr const char* namePrefix = ".sonaplex-log-spool-";

    /** A kept text's claim, for release; none is 0. */
    using Claim = std::uint64_t;

    /** A text kept in a spool. */
    struct Kept
    {
        Claim claim = 0;
        std::string fileName; // of its log, in the spool's folder
        std::string text;
        std::uint64_t queuedAtNs = 0; // by the system clock, to order the texts of several spools
        bool isError = false;
    };

    /** This process's new spool in folder (an absolute path), locked; null when none can be made
        there (no such folder, no room, no locks). */
    static std::unique_ptr<LogSpool> make (const std::string& folder);

    /** The spools of processes that ended in folder, at most maxSpools, each locked and mapped:
        their texts are this process's to write and release now. Spools such a process had not
        finished making are deleted. */
    static std::vector<std::unique_ptr<LogSpool>> adoptLeft (const std::string& folder, int maxSpools);

    /** Unmaps the spool and lets its lock go; the file stays unless remove() deleted it. */
    ~LogSpool();

    /** Keeps a copy of text for the log fileName (in the spool's folder) until released;
        queuedAtNs (the system clock's) orders it among other spools' texts. Returns the claim,
        or 0 when it was not kept. */
    Claim keep (const std::string& fileName, const std::string& text, std::uint64_t queuedAtNs, bool isError) noexcept;

    /** The text is in its log, dropped or handed elsewhere: nothing of it is left behind. */
    void release (Claim claim) noexcept;

    /** The texts kept now, oldest first. */
    std::vector<Kept> getKept() const;

    /** How many texts are kept now. */
    int getNumKept() const noexcept;

    /** The process that made the spool. */
    int getProcessId() const noexcept;

    /** Deletes the spool's file (nothing of it is needed any more). */
    void remove();

    /** The spool's file. */
    const std::string& getPath() const noexcept { return path; }

    LogSpool (const LogSpool&) = delete;
    LogSpool& operator= (const LogSpool&) = delete;

private:
    LogSpool (std::string path, int fd, void* mapping, std::uint64_t nextNumber);

    const std::string path;
    const int fd;
    void* const mapping;
    const int holder; // the process that made or adopted it
    std::uint64_t nextNumber;
    int nextSlot = 0;
};
} // namespace vesk
