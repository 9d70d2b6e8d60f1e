#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace vesk
{
/** "settings.dat" as one plug-in module reads and writes it, for every settings object of the
    module bound to that file (GlobalConfig): its looks, its saves and the last version of it the
    module has seen.

    The disk is met only on the module's settings thread (threadName), never on a thread a host or
    the user waits on: looks and saves are queued and their answers run on the message thread. One
    file's tasks run one at a time in the order queued, however slow its disk: an older save never
    lands over a newer one, and saves queued together are written at once. A save takes the file's
    lock (an OFD lock on lockFileName in the file's folder, which other processes and the
    plug-in's other module take too), reads the file, merges its changes into what the file holds,
    replaces it atomically and lets the lock go: no writer loses what another wrote. The lock is
    waited for lockWaitMs at most; a save that did not have it, or a last save (one nobody waits
    for) whose write failed, stays queued and is tried again a little later.

    The module's end (finishWrites: JUCE's shutdown once the instances have gone, or the process's
    end) waits endWaitMs at most for the saves still queued. A thread stuck on a stalled disk is
    left behind then: it keeps the module loaded (keepThisModuleLoaded) and writes what it holds if
    the disk answers while the process lives, and the log names what was not written.

    Thread-safety: any thread but the audio thread. */
class SettingsFile
{
public:
    /** The settings thread's name, as ps and gdb show it. */
    static constexpr const char* threadName = "Vesk Settings";
    /** The lock file beside the settings file. */
    static constexpr const char* lockFileName = ".settings.lock";
    /** How long a save waits for another writer's lock before it is put off. */
    static constexpr int lockWaitMs = 1000;
    /** How long a save that was put off waits before it is tried again (the first time). */
    static constexpr int retryMs = 250;
    /** How old a file's times must be for its stamp to be trusted: longer than any file
        system's clock tick (two seconds on the coarsest). */
    static constexpr juce::int64 settleNs = 2000000000;
    /** How long the module's end waits, in all, for the saves still queued: the half second a
        host's call (deleting the last instance, unloading) may wait on a disk that does not answer. */
    static constexpr int endWaitMs = 500;
    /** The largest settings file read; a longer one is refused unread, as unreadable. */
    static constexpr std::size_t maximumFileBytes = 16u * 1024u * 1024u;
    /** The deepest element nesting read from the settings file. */
    static constexpr int maximumDepth = 200;

    /** What identifies one version of the file: existence, inode, modification and change times in
        ns, and size. None of them tells two versions apart for sure while the file is young: a
        deleted file's inode number is given to the next file made, and both may be stamped within
        one tick of the file system's clock. */
    struct Stamp
    {
        bool exists = false;
        juce::uint64 inode = 0;
        juce::int64 modifiedNs = 0;
        juce::int64 changedNs = 0;
        juce::int64 size = 0;
        /** Whether the file's times were older than settleNs when the stamp was taken: only then
            does an equal stamp later show the same version. Not part of the identity. */
        bool settled = false;

        bool operator== (const Stamp& o) const noexcept
        {
            return exists == o.exists && inode == o.inode && modifiedNs == o.modifiedNs && changedNs == o.changedNs && size == o.size;
        }
        bool operator!= (const Stamp& o) const noexcept { return !operator== (o); }
    };

    /** What one save takes to the disk: copies only, never a store's trees. */
    struct Change
    {
        /** The settings object's "config", encoded: a tree of its own. */
        juce::ValueTree local;
        /** Keys set or removed there: they win over the file. */
        std::set<juce::Identifier> changedKeys;
        /** Keys given a default there: written only where the file has no value. */
        std::set<juce::Identifier> defaultKeys;
        /** Types of the children other than encoded objects that changed there (added, removed,
            moved or changed below): the file's children of those types give way to these; the
            file's others, another writer's, stay. */
        std::set<juce::Identifier> changedChildTypes;

        /** Whether it changes nothing. */
        bool isEmpty() const noexcept { return changedKeys.empty() && defaultKeys.empty() && changedChildTypes.empty(); }
    };

    /** What the disk answered to a look or a save. */
    struct Answer
    {
        enum class Outcome
        {
            unchanged, // a look: the file is as the asker knew it
            read,      // a look: tree is what the file holds now
            missing,   // a look: there is no file
            broken,    // a look: the file cannot be taken in; failedLine says why
            failed,    // the disk did not answer a look, or a save was not written
            written    // a save: tree is what the file holds now
        };

        Outcome outcome = Outcome::failed;
        Stamp stamp;
        /** Encoded, as the file holds it (read or written). */
        juce::ValueTree tree;
        /** The report line for a broken file ("79"), or a tree with no XML ("99"). */
        const char* failedLine = nullptr;
        /** What stands in the way of the file's folder, when that is why a save failed. */
        juce::String blocked;
        /** Why the disk refused a save's write (its state, and what mends it), when it did. */
        juce::String why;
    };

    /** Run on the message thread with the disk's answer. */
    using Reply = std::function<void (Answer)>;

    /** The module's object for the file, made on first asking and kept for the module's life. */
    static std::shared_ptr<SettingsFile> forFile (const juce::File& file);

    /** The user data folder's "settings.dat", found without making or looking at anything. */
    static juce::File getDefaultFile();

    /** The file. */
    const juce::File& getFile() const noexcept { return file; }

    /** The file as this module last read or wrote it. */
    struct Known
    {
        /** False until the module has had an answer from the disk. */
        bool isKnown = false;
        Stamp stamp;
        /** Its XML; empty when there was no file or it could not be taken in. */
        juce::String text;
    };

    /** Any thread: what the module last learned of the file. */
    Known getLastKnown() const;

    /** Queues a look: the file's stamp, and what it holds when that differs from known. */
    void look (const Stamp& known, Reply reply);

    /** Queues a save of change, merged into what the file holds; reply may be empty (nobody waits
        for the answer: the save is then tried until it is written, or until the module's end). */
    void save (Change change, Reply reply);

    /** A look made on the calling thread (tests and tools): the file is read whatever its stamp. */
    Answer readNow();

    /** A save made on the calling thread (tests and tools), taking the lock as the settings
        thread does; failed when the lock was not had within lockWaitMs. Saves queued meanwhile may
        land after it. */
    Answer writeNow (const Change& change);

    /** The tree base with change merged in, as a save writes it: the keys changed win, defaults
        fill only what base lacks, and encoded objects and children follow their keys. base is
        changed and returned. */
    static juce::ValueTree merge (juce::ValueTree base, const Change& change);

    /** The module's end: waits endWaitMs at most, in all, for the queued tasks (no longer than
        endWaitMs after the task on the disk began, when one is); answers still
        undelivered are dropped. Ends the settings thread, or leaves it behind when it is stuck on
        a stalled disk (see the class), once for that stall. True when every save was written. */
    static bool finishWrites();

    /** For tests only: a step the settings thread takes before each task, which can hold it there
        as a stalled disk would. An empty function removes it. */
    static void setGateForTests (std::function<void()> gate);

    /** For tests: how many tasks were queued so far in this module. */
    static std::uint64_t getNumQueued();

    /** For tests: whether the first numQueued tasks are done and their answers run (or dropped). */
    static bool haveAnswered (std::uint64_t numQueued);

    /** For tests: how many times a save was put off (the lock not had, or a last save's write
        failed) so far in this module. */
    static std::uint64_t getNumPutOff();

    /** For tests: whether the settings thread runs (a thread left behind too). */
    static bool isThreadRunning();

    /** Any thread: made by forFile only. */
    explicit SettingsFile (const juce::File& file);

private:
    friend struct SettingsWriter;

    void remember (const Stamp& stamp, const juce::String& text);

    const juce::File file;
    mutable std::mutex knownLock;
    Known known;

    JUCE_DECLARE_NON_COPYABLE (SettingsFile)
};
} // namespace vesk
