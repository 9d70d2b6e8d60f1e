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

    A store into a mapped page whose block the disk cannot give kills the process (SIGBUS): a
    spool is made only on a file system that writes a file's blocks in place (ext2/3/4, XFS,
    tmpfs), and only once every block of it has been taken (fallocate) and written by plain calls,
    each answer checked. An adopted spool is never mapped: it is read, and its slots released,
    with plain calls; one that is cut short, another user's, or has another name (a hard link) is
    never written through.

    A text is marked before it goes into its log with where it goes (the log's file and offset):
    a process that dies between the write and the release leaves the mark, and the process that
    adopts the spool finds the text there and does not append it again.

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

    Thread-safety: make, adoptLeft, remove, and markWriting and release of an adopted spool, wait
    for the disk: the log writer's thread only, outside its lock. keep, and markWriting and release
    of this process's own spool, write memory only: keep from any thread but the audio thread, one
    at a time (the writer's lock); markWriting and release from any thread.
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
        there, with the reason in failure (an errno value: ENOSPC or EDQUOT no room, EROFS,
        EIO, EOPNOTSUPP a file system whose blocks move or that has no locks). */
    static std::unique_ptr<LogSpool> make (const std::string& folder, int& failure);

    /** The spools of processes that ended in folder, at most maxSpools, each locked and read:
        their texts are this process's to write and release now. Texts already in their logs (a
        process that died between the write and the release) are released at once. Spools such a
        process had not finished making, and this version's spools cut short, are deleted; those
        of other users, and those with another name too (a hard link), are left as they are. */
    static std::vector<std::unique_ptr<LogSpool>> adoptLeft (const std::string& folder, int maxSpools);

    /** Unmaps the spool and lets its lock go; the file stays unless remove() deleted it. */
    ~LogSpool();

    /** Keeps a copy of text for the log fileName (in the spool's folder) until released;
        queuedAtNs (the system clock's) orders it among other spools' texts. Returns the claim,
        or 0 when it was not kept. */
    Claim keep (const std::string& fileName, const std::string& text, std::uint64_t queuedAtNs, bool isError) noexcept;

    /** The text is about to go into its log at offset of the file (device, inode), as a
        write that the caller makes next. False when the spool no longer holds it, or the mark
        could not be written (an adopted spool). */
    bool markWriting (Claim claim, std::uint64_t device, std::uint64_t inode, std::uint64_t offset) noexcept;

    /** The write after markWriting failed: the text waits again. */
    void unmarkWriting (Claim claim) noexcept;

    /** The text is in its log, dropped or handed elsewhere: nothing of it is left behind. False
        when an adopted spool's slot could not be released on its disk; the spool's file is then
        deleted, so that no text of it is appended twice. */
    bool release (Claim claim) noexcept;

    /** Whether the spool is another process's, adopted (read and released by plain calls). */
    bool isAdopted() const noexcept { return mapping == nullptr; }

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

    unsigned char* slotBytes (int index) const noexcept;
    bool writeSlotStart (int index, size_t bytes) noexcept;

    const std::string path;
    const int fd;
    void* const mapping;       // this process's own spool; null for an adopted one
    std::vector<unsigned char> copy; // an adopted spool's slots as read, kept as written back
    const int holder; // the process that made or adopted it
    int processId = 0; // the process that made it
    std::uint64_t nextNumber;
    int nextSlot = 0;
};
} // namespace vesk
