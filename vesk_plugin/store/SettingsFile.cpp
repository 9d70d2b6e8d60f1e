#include "SettingsFile.h"

#include <platform/DiskWriteFailure.h>
#include <platform/ModuleKeeper.h>
#include <platform/PlatformFolders.h>
#include <platform/ProductFolders.h>
#include <vesk_core/messaging/ProcessEnd.h>
#include <vesk_core/serialisation/SerializableFactory.h>
#include <vesk_core/serialisation/StrictXmlReader.h>
#include <vesk_core/utils/ErrorReporter.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk
{
namespace
{
    using Steady = std::chrono::steady_clock;
    using Outcome = SettingsFile::Answer::Outcome;

    const char* const sourceFile = "vesk_plugin/store/configuration";
    const juce::Identifier configType ("config");
    const juce::Identifier objectPropertyNameKey ("object_property_name");

    // A put-off save waits longer each time it is put off again, up to this.
    constexpr int longestRetryMs = 4000;
    // How long an idle settings thread stays for the next poll before it ends.
    constexpr int idleMs = 2000;
    // The thread gives up what it put off this long before the end stops waiting for it, so that
    // the end finds it gone rather than stuck.
    constexpr int endMarginMs = 150;

    // What stat says of the file: its stamp, or that the disk did not answer.
    struct Looked
    {
        bool isAnswered = true;
        SettingsFile::Stamp stamp;
    };

    Looked stampOf (const juce::File& f)
    {
        struct stat info
        {
        };

        if (::stat (f.getFullPathName().toRawUTF8(), &info) != 0)
            return {errno == ENOENT || errno == ENOTDIR, {}};

        // Nanosecond times: JUCE reports whole seconds on Linux, too coarse to see two saves of
        // one second apart.
        SettingsFile::Stamp stamp;
        stamp.exists = true;
        stamp.inode = (juce::uint64) info.st_ino;
        stamp.modifiedNs = (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec;
        stamp.changedNs = (juce::int64) info.st_ctim.tv_sec * 1000000000 + (juce::int64) info.st_ctim.tv_nsec;
        stamp.size = S_ISREG (info.st_mode) ? (juce::int64) info.st_size : 0;

        timespec now{};
        ::clock_gettime (CLOCK_REALTIME, &now);
        const auto nowNs = (juce::int64) now.tv_sec * 1000000000 + (juce::int64) now.tv_nsec;
        stamp.settled = nowNs - std::max (stamp.modifiedNs, stamp.changedNs) >= SettingsFile::settleNs;
        return {true, stamp};
    }

    // The file as read: what it holds, or why it could not be taken in.
    struct FileRead
    {
        Outcome outcome = Outcome::failed;
        SettingsFile::Stamp stamp;
        juce::String text;
        juce::ValueTree tree;
        const char* failedLine = nullptr;
    };

    // The disk's part of a read: the stamp and the text. No JUCE static is touched, so a thread
    // left behind on a stalled disk may run it while the process ends.
    FileRead readText (const juce::File& file)
    {
        FileRead result;
        const auto looked = stampOf (file);
        result.stamp = looked.stamp;

        if (!looked.isAnswered)
            return result;

        if (!looked.stamp.exists)
        {
            result.outcome = Outcome::missing;
            return result;
        }

        // The strict reader refuses special files, oversized or broken text and anything but the
        // plain element tree the writer produces, before JUCE's parser sees a byte.
        const auto finding = StrictXmlReader::readTextFile (file, SettingsFile::maximumFileBytes, result.text);

        if (finding.problem == StrictXmlReader::Problem::unreadable)
        {
            // A file refused to us stays so and may be replaced; any other error is the disk's,
            // which may answer next time.
            const auto refused = ::access (file.getFullPathName().toRawUTF8(), R_OK) != 0 && (errno == EACCES || errno == EPERM);
            result.outcome = refused ? Outcome::broken : Outcome::failed;
            result.failedLine = "79";
            return result;
        }

        if (finding.problem == StrictXmlReader::Problem::notRegularFile && finding.what == "missing")
        {
            result.outcome = Outcome::missing;
            return result;
        }

        result.outcome = finding.isOk() ? Outcome::read : Outcome::broken;
        result.failedLine = finding.isOk() ? nullptr : "79";
        return result;
    }

    // The text made a tree: CPU only, but JUCE's string pool is a static.
    void parse (FileRead& read)
    {
        if (read.outcome != Outcome::read)
            return;

        const auto parsed = StrictXmlReader::parseText (read.text, {SettingsFile::maximumFileBytes, SettingsFile::maximumDepth});

        if (parsed.wasOk() && parsed.element->hasTagName (configType.toString()))
            read.tree = juce::ValueTree::fromXml (*parsed.element);

        if (!read.tree.isValid())
        {
            read.outcome = Outcome::broken;
            read.failedLine = "79";
            read.text = {};
        }
    }

    bool isObjectNodeFor (const juce::ValueTree& child, const std::set<juce::Identifier>& keys)
    {
        if (!child.hasType (getSerializedObjectType()))
            return false;

        const auto name = child.getProperty (objectPropertyNameKey).toString();
        return name.isNotEmpty() && keys.count (juce::Identifier (name)) > 0;
    }

    bool holdsValue (const juce::ValueTree& tree, const juce::Identifier& key)
    {
        if (tree.hasProperty (key) && !tree.getProperty (key).isVoid())
            return true;

        for (const auto& child : tree)
            if (isObjectNodeFor (child, {key}))
                return true;

        return false;
    }

    // The file's lock, held while the object lives: an OFD lock, which belongs to the open file
    // and not to the process, so the plug-in's two modules in one host exclude each other too.
    class FileLock
    {
    public:
        enum class State
        {
            held,
            busy,       // another writer kept it until the wait was given up
            unavailable // no lock can be had here (a read-only folder, a file system without
                        // locks): the write goes on without, and fails or not on its own
        };

        FileLock (const juce::File& folder, const std::function<bool()>& giveUp)
        {
            // Never through a link, never blocking on a pipe put there.
            fd = ::open (folder.getChildFile (SettingsFile::lockFileName).getFullPathName().toRawUTF8(),
                         O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                         0600);

            struct stat info
            {
            };

            if (fd < 0 || ::fstat (fd, &info) != 0 || !S_ISREG (info.st_mode))
                return;

            struct flock whole
            {
            };
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;

            for (int pauseMs = 1;; pauseMs = std::min (pauseMs * 2, 20))
            {
                if (::fcntl (fd, F_OFD_SETLK, &whole) == 0)
                {
                    state = State::held;
                    return;
                }

                if (errno != EAGAIN && errno != EACCES && errno != EINTR)
                    return;

                if (giveUp())
                {
                    state = State::busy;
                    return;
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (pauseMs));
            }
        }

        // Closing the file lets the lock go.
        ~FileLock()
        {
            if (fd >= 0)
                ::close (fd);
        }

        State state = State::unavailable;

    private:
        int fd = -1;

        FileLock (const FileLock&) = delete;
        FileLock& operator= (const FileLock&) = delete;
    };

    const char* const temporaryPrefix = ".settings.dat.";

    // What a write cut short left in the folder (its thread stuck on a stalled disk until the
    // process ended, a crash): only a writer holding the folder's lock is making one, so under the
    // lock every one found is another's left over.
    void removeLeftTemporaries (const juce::File& folder)
    {
        auto* const listing = ::opendir (folder.getFullPathName().toRawUTF8());
        if (listing == nullptr)
            return;

        const auto prefixLength = std::strlen (temporaryPrefix);
        while (const auto* entry = ::readdir (listing))
            if (std::strncmp (entry->d_name, temporaryPrefix, prefixLength) == 0 && std::strlen (entry->d_name) == prefixLength + 6)
                ::unlinkat (::dirfd (listing), entry->d_name, 0);

        ::closedir (listing);
    }

    // Written beside the target, synced and renamed over it, so a reader never sees half a file
    // and a disk that is full, read-only or failing leaves the last whole file as it was; the name
    // in the folder is replaced, never what a link there leads to. 0 or an errno value.
    int writeAtomically (const juce::File& file, const std::string& text)
    {
        const auto folderPath = file.getParentDirectory().getFullPathName().toStdString();
        auto temp = folderPath + "/" + temporaryPrefix + "XXXXXX";
        const auto fd = ::mkostemp (temp.data(), O_CLOEXEC);

        if (fd < 0)
            return errno;

        int code = 0;

        for (std::size_t done = 0; code == 0 && done < text.size();)
        {
            const auto wrote = ::write (fd, text.data() + done, text.size() - done);

            if (wrote < 0 && errno == EINTR)
                continue;

            code = wrote > 0 ? 0 : (wrote < 0 ? errno : EIO);
            done += wrote > 0 ? (std::size_t) wrote : 0;
        }

        // Synced before it takes the name: a power cut never leaves the name on an empty file.
        if (code == 0 && ::fsync (fd) != 0 && errno != EINVAL)
            code = errno;

        if (::close (fd) != 0 && code == 0)
            code = errno;

        if (code == 0 && std::rename (temp.c_str(), file.getFullPathName().toRawUTF8()) != 0)
            code = errno;

        if (code != 0)
        {
            ::unlink (temp.c_str());
            return code;
        }

        // The folder too, so the new name outlasts a power cut; some file systems refuse.
        if (const auto folder = ::open (folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0)
        {
            ::fsync (folder);
            ::close (folder);
        }

        return 0;
    }

    SettingsFile::Answer answerOf (const FileRead& read)
    {
        SettingsFile::Answer answer;
        answer.outcome = read.outcome;
        answer.stamp = read.stamp;
        answer.tree = read.tree;
        answer.failedLine = read.failedLine;
        return answer;
    }

    // Why a save was not done, for the line the end writes in the log.
    enum class NotDone
    {
        stalled,
        locked,
        failed
    };

    void reportNotWritten (const juce::File& file, const std::set<juce::Identifier>& keys, NotDone why)
    {
        juce::StringArray names;

        for (const auto& key : keys)
            names.add (key.toString());

        const juce::String reason = why == NotDone::stalled  ? "its folder did not answer within a second; they are written if it answers while the program runs"
                                    : why == NotDone::locked ? "another program kept the file locked"
                                                             : "the file could not be written";
        reportError (0, "104", sourceFile, "Settings not written to " + file.getFullPathName() + " (" + names.joinIntoString (", ") + "): " + reason + ".");
    }
} // namespace

//==============================================================================
/** The module's settings thread and its queues, one per file. On the heap and never destroyed: a
    thread left behind on a stalled disk still uses it after JUCE's shutdown, or while the
    process's statics go. */
struct SettingsWriter final : ProcessEnd::Stopper
{
    struct Task
    {
        std::uint64_t number = 0;
        bool isSave = false;
        SettingsFile::Stamp known;
        SettingsFile::Change change;
        SettingsFile::Reply reply;
    };

    struct Queue
    {
        std::shared_ptr<SettingsFile> file;
        std::deque<Task> tasks;
        Steady::time_point notBefore{};
        int putOff = 0; // times in a row the first task was put off
        NotDone why = NotDone::failed;
    };

    // In the module's storage and never destroyed: threads of instances a host never deleted may
    // post while the process ends. What it holds on the heap is let go as the module unloads.
    static SettingsWriter& get()
    {
        alignas (SettingsWriter) static unsigned char storage[sizeof (SettingsWriter)];
        static auto* const writer = new (storage) SettingsWriter();
        made.store (writer);
        return *writer;
    }

    static inline std::atomic<SettingsWriter*> made{nullptr};

    // The module unloads (or the process ends, every handler run): an idle writer lets go of
    // what it kept on the heap, which an unloaded module's storage would no longer reach. A
    // thread still running (one a stalled disk holds keeps the module loaded) keeps it all.
    void releaseIfIdle()
    {
        std::thread ended;
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (isRunning)
                return;
            ended = std::move (thread);
            decltype (onDisk)().swap (onDisk);
            queues.clear();
            unanswered.clear();
        }
        if (ended.joinable())
            ended.join();
        const std::lock_guard<std::mutex> locked (gateLock);
        gate = nullptr;
    }

    void post (const std::shared_ptr<SettingsFile>& file, Task task)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (isStopped)
            return;

        // Only a live settings object waits for answers, and it lives while JUCE is up.
        if (task.reply != nullptr)
        {
            mayAnswer = true;
            endAtJucesShutdown();
        }

        task.number = numQueued++;
        unanswered.insert (task.number);

        auto queue = std::find_if (queues.begin(), queues.end(), [&file] (const Queue& q)
                                   { return q.file == file; });
        if (queue == queues.end())
            queue = queues.insert (queues.end(), Queue{file, {}, {}, 0, NotDone::failed});

        queue->tasks.push_back (std::move (task));
        startThread();
        changed.notify_all();
    }

    bool finish (bool isProcessEnd)
    {
        std::thread ended;
        std::vector<std::pair<juce::File, std::set<juce::Identifier>>> stuck;
        bool isAllWritten = true;
        bool isLeftBehindNow = false;
        {
            std::unique_lock<std::mutex> guard (lock);
            mayAnswer = false;

            if (isLeftBehind)
            {
                // Still stuck since an earlier end, which said what waits: no second wait.
                isStopped = isStopped || isProcessEnd;
                return false;
            }

            if (isRunning)
            {
                // A task on the disk is given endWaitMs from when it began: one that has taken
                // that long already is taken for stuck at once (an instance made and deleted
                // while the disk stalls, as a host's scan does, must not wait for it twice).
                const auto wait = std::chrono::milliseconds (SettingsFile::endWaitMs);
                auto deadline = Steady::now() + wait;
                if (batchSince != Steady::time_point::max())
                    deadline = std::max (Steady::now(), std::min (deadline, batchSince + wait));
                isEnding = true;
                endBy = deadline - std::chrono::milliseconds (endMarginMs);
                endByTicks = endBy.time_since_epoch().count();
                numDropped = 0;
                changed.notify_all();
                changed.wait_until (guard, deadline, [this]
                                    { return !isRunning; });
            }

            if (isRunning)
            {
                // What it holds is written should the disk answer while the process lives: no
                // later bound of this end's drops it.
                isLeftBehind = true;
                isStopped = isStopped || isProcessEnd;
                endBy = Steady::time_point::max();
                endByTicks = endBy.time_since_epoch().count();
                if (thread.joinable())
                    thread.detach();
                for (const auto& [onDiskFile, keys] : onDisk)
                    if (!keys.empty())
                        stuck.push_back ({onDiskFile, keys});
                for (const auto& queue : queues)
                    for (const auto& task : queue.tasks)
                        if (task.isSave && (!task.change.changedKeys.empty() || !task.change.changedChildTypes.empty()))
                            stuck.push_back ({queue.file->getFile(), task.change.changedKeys});
                isAllWritten = false;
                isLeftBehindNow = true;
            }
            else
            {
                ended = std::move (thread);
                isAllWritten = numDropped == 0;
                isEnding = false;
                endBy = Steady::time_point::max();
                endByTicks = endBy.time_since_epoch().count();
                isStopped = isStopped || isProcessEnd;
            }
        }

        if (ended.joinable())
            ended.join();

        if (isLeftBehindNow)
        {
            // Its code runs on once the disk answers, maybe after the host has unloaded the module.
            sonaplex::platform::keepThisModuleLoaded();

            const ProcessEnd::Entry entry;
            if (entry)
                for (const auto& [file, keys] : stuck)
                    reportNotWritten (file, keys, NotDone::stalled);
        }

        return isAllWritten;
    }

    // The process ends (or the module unloads without JUCE's shutdown): what is queued is waited
    // for as at JUCE's shutdown, then nothing more is done.
    void stopAtEnd() override { finish (true); }

    std::mutex lock;
    std::condition_variable changed;
    std::list<Queue> queues;
    std::thread thread;
    bool isRunning = false;    // a thread has not ended
    bool isLeftBehind = false; // an end found it stuck on the disk and left it
    bool isEnding = false;     // an end waits: the thread ends once nothing is left
    bool isStopped = false;    // the process ends: nothing more is done
    bool mayAnswer = false;    // JUCE's message manager takes answers
    Steady::time_point endBy = Steady::time_point::max();
    // When the task on the disk now began; max between tasks (lock).
    Steady::time_point batchSince = Steady::time_point::max();
    // endBy for the lock's wait, which reads it without the lock.
    std::atomic<Steady::rep> endByTicks{Steady::time_point::max().time_since_epoch().count()};
    // The saves the thread has on the disk now: the end names them when it leaves them there.
    std::vector<std::pair<juce::File, std::set<juce::Identifier>>> onDisk;
    int numDropped = 0; // saves given up by the thread since the end began
    std::uint64_t numQueued = 0;
    std::uint64_t numPutOff = 0;
    std::set<std::uint64_t> unanswered;

    std::mutex gateLock;
    std::function<void()> gate;

    // JUCE's shutdown ends the settings thread too, for a program that used the settings without
    // an instance (whose end would have waited for them): its last saves are waited for there and
    // its thread is joined, not left for the process's end to find.
    struct EndAtShutdown;
    EndAtShutdown* endAtShutdown = nullptr;
    void endAtJucesShutdown(); // with the lock held

private:
    SettingsWriter() = default;

    void startThread() // with the lock held
    {
        if (isRunning)
            return;

        // An ended thread has only its return left to do, which needs no lock.
        if (thread.joinable())
            thread.join();

        try
        {
            thread = std::thread ([this]
                                  { run(); });
            isRunning = true;
        }
        catch (...)
        {
            // No thread to be had: the tasks wait for the next post to try again.
        }
    }

    // The queue whose first task may run now, and where in it: a queue whose saves are put off
    // still runs the looks behind them, which need no lock and change nothing.
    std::pair<std::list<Queue>::iterator, std::deque<Task>::iterator> nextReady (Steady::time_point now)
    {
        for (auto queue = queues.begin(); queue != queues.end(); ++queue)
        {
            if (queue->notBefore <= now && !queue->tasks.empty())
                return {queue, queue->tasks.begin()};

            const auto look = std::find_if (queue->tasks.begin(), queue->tasks.end(), [] (const Task& t)
                                            { return !t.isSave; });
            if (look != queue->tasks.end())
                return {queue, look};
        }

        return {queues.end(), {}};
    }

    void run()
    {
        ::pthread_setname_np (::pthread_self(), SettingsFile::threadName);
        std::unique_lock<std::mutex> guard (lock);

        while (!isStopped)
        {
            const auto now = Steady::now();
            const auto [queue, first] = nextReady (now);

            if (queue == queues.end())
            {
                if (queues.empty() && isEnding)
                    break;

                if (isEnding && now >= endBy)
                {
                    dropPutOff (guard);
                    continue;
                }

                auto wakeAt = queues.empty() ? now + std::chrono::milliseconds (idleMs) : Steady::time_point::max();
                for (const auto& q : queues)
                    wakeAt = std::min (wakeAt, q.notBefore);
                if (isEnding)
                    wakeAt = std::min (wakeAt, endBy);

                if (changed.wait_until (guard, wakeAt) == std::cv_status::timeout && queues.empty() && !isEnding)
                    break;
                continue;
            }

            // The first task; a save takes every save right behind it along, to be written at once.
            std::vector<Task> batch;
            auto next = first;
            do
            {
                batch.push_back (std::move (*next));
                next = queue->tasks.erase (next);
            } while (batch.front().isSave && next != queue->tasks.end() && next->isSave);

            const auto file = queue->file;
            for (const auto& task : batch)
                if (task.isSave)
                    onDisk.push_back ({file->getFile(), task.change.changedKeys});

            // The lock is waited for a bounded time, less once an end waits.
            const auto giveUpAt = Steady::now() + std::chrono::milliseconds (SettingsFile::lockWaitMs);
            const auto giveUp = [this, giveUpAt]
            {
                const auto now = Steady::now();
                return now >= giveUpAt || now.time_since_epoch().count() >= endByTicks.load();
            };
            batchSince = Steady::now();
            guard.unlock();

            std::function<void()> step;
            {
                const std::lock_guard<std::mutex> locked (gateLock);
                step = gate;
            }
            if (step != nullptr)
                step();

            auto answer = batch.front().isSave ? write (*file, batch, giveUp) : look (*file, batch.front().known);

            guard.lock();
            batchSince = Steady::time_point::max();
            onDisk.clear();
            finishBatch (queue, std::move (batch), std::move (answer));
        }

        isRunning = false;
        isLeftBehind = false;
        isEnding = false;
        endBy = Steady::time_point::max();
        endByTicks = endBy.time_since_epoch().count();
        changed.notify_all();
    }

    // Answers the batch, or puts back what must be tried again. With the lock held.
    void finishBatch (std::list<Queue>::iterator queue, std::vector<Task> batch, std::optional<SettingsFile::Answer> answer)
    {
        std::vector<Task> again;
        const auto isSaveBatch = batch.front().isSave;

        // The disk answers again: a later end may wait for this thread as for any.
        isLeftBehind = false;

        for (auto& task : batch)
        {
            const auto isDone = answer.has_value() && (answer->outcome != Outcome::failed || task.reply != nullptr || !task.isSave);

            if (isDone)
                deliver (std::move (task), *answer);
            else
                again.push_back (std::move (task));
        }

        if (again.empty())
        {
            // A look that ran beside saves put off leaves them so.
            if (isSaveBatch)
            {
                queue->putOff = 0;
                queue->notBefore = {};
            }
        }
        else
        {
            queue->tasks.insert (queue->tasks.begin(), std::make_move_iterator (again.begin()), std::make_move_iterator (again.end()));
            queue->why = answer.has_value() ? NotDone::failed : NotDone::locked;
            queue->notBefore = Steady::now() + std::chrono::milliseconds (std::min (longestRetryMs, SettingsFile::retryMs << std::min (queue->putOff, 8)));
            ++queue->putOff;
            ++numPutOff;
        }

        if (queue->tasks.empty())
            queues.erase (queue);

        changed.notify_all();
    }

    // With the lock held, so that no answer is posted once an end has closed the message manager.
    void deliver (Task task, const SettingsFile::Answer& answer)
    {
        if (task.reply == nullptr || !mayAnswer
            || !juce::MessageManager::callAsync ([this, number = task.number, reply = std::move (task.reply), answer]
                                                 {
                                                     {
                                                         const ProcessEnd::Entry entry;
                                                         if (entry)
                                                             reply (answer);
                                                     }
                                                     const std::lock_guard<std::mutex> guarded (lock);
                                                     unanswered.erase (number); }))
            unanswered.erase (task.number);
    }

    // The end's time is up: what was put off is given up and said. With the lock held.
    void dropPutOff (std::unique_lock<std::mutex>& guard)
    {
        std::vector<std::tuple<juce::File, std::set<juce::Identifier>, NotDone>> dropped;

        for (auto& queue : queues)
        {
            for (auto& task : queue.tasks)
            {
                if (task.isSave && (!task.change.changedKeys.empty() || !task.change.changedChildTypes.empty()))
                {
                    dropped.emplace_back (queue.file->getFile(), task.change.changedKeys, queue.why);
                    ++numDropped;
                }
                unanswered.erase (task.number);
            }
        }

        queues.clear();
        guard.unlock();
        {
            const ProcessEnd::Entry entry;
            if (entry)
                for (const auto& [file, keys, why] : dropped)
                    reportNotWritten (file, keys, why);
        }
        guard.lock();
    }

    // A look: the stamp, and the text when it differs from known.
    static SettingsFile::Answer look (SettingsFile& file, const SettingsFile::Stamp& known)
    {
        const auto looked = stampOf (file.getFile());

        // A version stamped within a tick of the one before can only be told apart by reading it.
        if (looked.isAnswered && known.settled && looked.stamp == known)
        {
            SettingsFile::Answer answer;
            answer.outcome = Outcome::unchanged;
            answer.stamp = known;
            return answer;
        }

        auto read = readText (file.getFile());
        const ProcessEnd::Entry entry;
        if (!entry)
            return {};

        parse (read);
        if (read.outcome != Outcome::failed)
            file.remember (read.stamp, read.text);
        return answerOf (read);
    }

public:
    // A save of the batch's changes, in order, under the file's lock; nothing when the lock was
    // not had. Any thread.
    static std::optional<SettingsFile::Answer> write (SettingsFile& file, const std::vector<Task>& batch, const std::function<bool()>& giveUp)
    {
        const auto folder = file.getFile().getParentDirectory();
        folder.createDirectory();

        SettingsFile::Answer answer;
        const FileLock fileLock (folder, giveUp);

        if (fileLock.state == FileLock::State::busy)
            return std::nullopt;

        if (fileLock.state == FileLock::State::held)
            removeLeftTemporaries (folder);

        auto read = readText (file.getFile());

        // A disk that did not answer is no empty file: nothing is written over what it holds.
        if (read.outcome == Outcome::failed)
            return answer;

        std::string text;
        {
            const ProcessEnd::Entry entry;
            if (!entry)
                return answer;

            parse (read);

            // A file that cannot be taken in has nothing to keep: the first change's whole view
            // replaces it, as its owner saw the settings. A file gone takes the changes only.
            auto merged = read.outcome == Outcome::read      ? read.tree
                          : read.outcome == Outcome::missing ? juce::ValueTree (configType)
                                                             : batch.front().change.local.createCopy();

            for (const auto& task : batch)
                merged = SettingsFile::merge (merged, task.change);

            const auto xml = merged.createXml();

            if (xml == nullptr)
            {
                answer.failedLine = "99";
                return answer;
            }

            text = xml->toString().toStdString();
            answer.tree = merged;
        }

        if (const auto code = writeAtomically (file.getFile(), text); code != 0)
        {
            const ProcessEnd::Entry entry;
            if (!entry)
                return answer;

            answer.blocked = sonaplex::platform::describeWhatBlocksFolder (folder);
            answer.why = sonaplex::platform::describeDiskWriteFailure (code, folder);
            answer.tree = {};
            return answer;
        }

        const auto looked = stampOf (file.getFile());
        const ProcessEnd::Entry entry;
        if (!entry)
            return answer;

        answer.outcome = Outcome::written;
        answer.stamp = looked.stamp;
        file.remember (looked.stamp, juce::String::fromUTF8 (text.data(), (int) text.size()));
        return answer;
    }

    static FileRead readNow (SettingsFile& file)
    {
        auto read = readText (file.getFile());
        parse (read);
        if (read.outcome != Outcome::failed)
            file.remember (read.stamp, read.text);
        return read;
    }
};

//==============================================================================
SettingsFile::SettingsFile (const juce::File& f)
    : file (f)
{
}

namespace
{
    // One object per path for the module's life: what it learned of its file outlives the
    // settings objects. In the module's storage and never destroyed, as the settings writer.
    struct Files
    {
        std::mutex lock;
        std::map<juce::String, std::shared_ptr<SettingsFile>> byPath;
    };

    Files& getFiles()
    {
        alignas (Files) static unsigned char storage[sizeof (Files)];
        static auto* const files = new (storage) Files();
        return *files;
    }

    // The loader runs this as it unloads the module, and at the process's end after every exit
    // handler. The objects stay usable: a later asker (a host thread at the end) makes them anew.
    // After the destructor functions of default priority, among them the one that ends the
    // plug-in's work as its module unloads: the settings thread has been stopped by then.
    __attribute__ ((destructor (1000))) void releaseAsTheModuleUnloads()
    {
        if (auto* writer = SettingsWriter::made.load())
            writer->releaseIfIdle();
        std::map<juce::String, std::shared_ptr<SettingsFile>> released;
        {
            auto& files = getFiles();
            const std::lock_guard<std::mutex> guard (files.lock);
            released.swap (files.byPath);
        }
    }
} // namespace

struct SettingsWriter::EndAtShutdown final : juce::DeletedAtShutdown
{
    ~EndAtShutdown() override
    {
        auto& writer = SettingsWriter::get();
        {
            const std::lock_guard<std::mutex> guard (writer.lock);
            if (writer.endAtShutdown == this)
                writer.endAtShutdown = nullptr;
        }
        writer.finish (false);
    }
};

void SettingsWriter::endAtJucesShutdown()
{
    if (endAtShutdown == nullptr)
        endAtShutdown = new EndAtShutdown();
}

std::shared_ptr<SettingsFile> SettingsFile::forFile (const juce::File& f)
{
    auto& files = getFiles();
    const std::lock_guard<std::mutex> guard (files.lock);
    auto& entry = files.byPath[f.getFullPathName()];
    if (entry == nullptr)
        entry = std::make_shared<SettingsFile> (f);
    return entry;
}

juce::File SettingsFile::getDefaultFile()
{
    return sonaplex::platform::locateUserDataFolder().getChildFile ("settings.dat");
}

SettingsFile::Known SettingsFile::getLastKnown() const
{
    const std::lock_guard<std::mutex> guard (knownLock);
    return known;
}

void SettingsFile::remember (const Stamp& stamp, const juce::String& text)
{
    const std::lock_guard<std::mutex> guard (knownLock);
    known = {true, stamp, text};
}

void SettingsFile::look (const Stamp& knownStamp, Reply reply)
{
    SettingsWriter::Task task;
    task.known = knownStamp;
    task.reply = std::move (reply);
    SettingsWriter::get().post (forFile (file), std::move (task));
}

void SettingsFile::save (Change change, Reply reply)
{
    SettingsWriter::Task task;
    task.isSave = true;
    task.change = std::move (change);
    task.reply = std::move (reply);
    SettingsWriter::get().post (forFile (file), std::move (task));
}

SettingsFile::Answer SettingsFile::readNow()
{
    return answerOf (SettingsWriter::readNow (*this));
}

SettingsFile::Answer SettingsFile::writeNow (const Change& change)
{
    std::vector<SettingsWriter::Task> batch (1);
    batch.front().isSave = true;
    batch.front().change = change;
    const auto giveUpAt = Steady::now() + std::chrono::milliseconds (lockWaitMs);
    const auto answer = SettingsWriter::write (*this, batch, [giveUpAt]
                                               { return Steady::now() >= giveUpAt; });
    return answer.has_value() ? *answer : Answer{};
}

juce::ValueTree SettingsFile::merge (juce::ValueTree base, const Change& change)
{
    const auto& local = change.local;
    auto taken = change.changedKeys;

    for (const auto& key : change.changedKeys)
    {
        if (local.hasProperty (key))
            base.setProperty (key, local.getProperty (key), nullptr);
        else
            base.removeProperty (key, nullptr);
    }

    // A default is the file's only where the file has no value: a value set elsewhere, maybe
    // never seen here, wins over it.
    for (const auto& key : change.defaultKeys)
    {
        if (change.changedKeys.count (key) > 0 || holdsValue (base, key) || !holdsValue (local, key))
            continue;

        taken.insert (key);
        if (local.hasProperty (key))
            base.setProperty (key, local.getProperty (key), nullptr);
    }

    // Only the plain children this writer touched: another writer's stay as the file holds them.
    const auto isTaken = [&taken, &change] (const juce::ValueTree& child)
    { return isObjectNodeFor (child, taken) || (!child.hasType (getSerializedObjectType()) && change.changedChildTypes.count (child.getType()) > 0); };

    for (int i = base.getNumChildren(); --i >= 0;)
        if (isTaken (base.getChild (i)))
            base.removeChild (i, nullptr);

    for (const auto& child : local)
        if (isTaken (child))
            base.appendChild (child.createCopy(), nullptr);

    return base;
}

bool SettingsFile::finishWrites()
{
    return SettingsWriter::get().finish (false);
}

void SettingsFile::setGateForTests (std::function<void()> newGate)
{
    auto& writer = SettingsWriter::get();
    const std::lock_guard<std::mutex> locked (writer.gateLock);
    writer.gate = std::move (newGate);
}

std::uint64_t SettingsFile::getNumQueued()
{
    auto& writer = SettingsWriter::get();
    const std::lock_guard<std::mutex> guard (writer.lock);
    return writer.numQueued;
}

bool SettingsFile::haveAnswered (std::uint64_t numQueued)
{
    auto& writer = SettingsWriter::get();
    const std::lock_guard<std::mutex> guard (writer.lock);
    return writer.unanswered.empty() || *writer.unanswered.begin() >= numQueued;
}

std::uint64_t SettingsFile::getNumPutOff()
{
    auto& writer = SettingsWriter::get();
    const std::lock_guard<std::mutex> guard (writer.lock);
    return writer.numPutOff;
}

bool SettingsFile::isThreadRunning()
{
    auto& writer = SettingsWriter::get();
    const std::lock_guard<std::mutex> guard (writer.lock);
    return writer.isRunning;
}
} // namespace vesk
