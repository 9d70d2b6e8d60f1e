#include "LogWriter.h"

#include <vesk_core/utils/LogFileAppender.h>
#include <vesk_core/utils/LogSpool.h>

#include <platform/DiskLook.h>
#include <platform/ModuleKeeper.h>
#include <platform/QuitSignals.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vesk
{
const char* const LogWriter::threadName = "Vesk Log Writer";

// The log keeps a thread of its own rather than the disk looks (it writes in crash paths and at
// the process's end, after their singleton has gone), and follows their rule (DiskLook.h): the same
// bound at every end, its stuck thread left there with the module kept loaded.
static_assert (LogWriter::endWaitMs == sonaplex::platform::DiskLook::shutdownWaitMs);

namespace
{
    using Steady = std::chrono::steady_clock;

    struct Text
    {
        std::string path;
        std::string text;
        bool isError = false;
        std::uint64_t queuedAtNs = 0; // by the system clock
        LogSpool* spool = nullptr;    // its copy, for a process that ends before it is written
        LogSpool::Claim claim = 0;
        size_t keptFrom = 0; // where the kept copy's bytes begin in text (after what the writer put before them)
    };

    // One append takes at most this much of a queue at once, so that another log's turn comes.
    constexpr size_t mostBytesPerWrite = 64 * 1024;

    // A locked file is looked at again soon (its holder writes one text), a failing disk seldom.
    constexpr int firstLockedRetryMs = 1, lastLockedRetryMs = 50;
    constexpr int firstFailedRetryMs = 50, lastFailedRetryMs = 1000;

    // Spools of processes that ended, adopted at most in one folder at once; more wait for the
    // next process.
    constexpr int mostSpoolsAdopted = 16;

    // The loader runs this as it unloads the module, before any static goes; at the process's end
    // it runs after the statics. A static's destructor that finds it unset runs at the process's
    // end, when no code goes away under a thread.
    std::atomic<bool> isModuleUnloading{false};
    __attribute__ ((destructor)) void noteTheUnloading()
    {
        isModuleUnloading = true;
    }

    // A folder the writer has written to: its spool, and those it adopted from processes that
    // ended, once the folder was prepared.
    struct Folder
    {
        std::string path;
        std::unique_ptr<LogSpool> spool; // null where none could be made
        std::vector<std::unique_ptr<LogSpool>> adopted;
        bool isPrepared = false;
    };

    struct ShutdownWatch;

    struct Writer
    {
        std::mutex lock;
        std::condition_variable wake;       // the thread: a text came, or stop
        std::condition_variable progressed; // waiters: a try was made, a disk call ended
        std::vector<LogWriter::Queue*> queues;
        LogWriter::Queue* leftQueue = nullptr; // texts that processes which ended left behind
        std::vector<std::unique_ptr<Folder>> folders;
        std::vector<std::string> toldFolders; // whose disk could not hold a spool, told once
        size_t nextQueue = 0;
        std::unique_ptr<std::thread> thread; // to join; null when none runs or it was left behind
        bool isRunning = false;              // a thread runs, left behind or not
        bool isStopping = false;
        bool isClosed = false;
        int givenUpAtLastStop = 0;
        // The disk call the thread is in, counted, so that a waiter can tell it ended.
        bool isInDiskCall = false;
        std::uint64_t diskCallNumber = 0;
        std::uint64_t stuckCallNumber = 0; // found stuck at JUCE's shutdown: not waited for again
        ShutdownWatch* shutdownWatch = nullptr;
        // JUCE's shutdown came, and no watch stands for the next: nothing looks for a stuck disk
        // call before the module may be unloaded.
        bool isAfterShutdown = false;
        bool isLettingSpoolsGo = false; // asked at JUCE's shutdown, once nothing waits

        std::mutex stopLock; // one stop at a time

        std::mutex gateLock;
        std::function<void()> gate; // for tests
    };

    // Keeps a copy of the text in its folder's spool, where there is one.
    void keepInSpool (Writer& writer, Text& text)
    {
        const auto slash = text.path.rfind ('/');
        if (text.spool != nullptr || slash == std::string::npos)
            return;
        for (const auto& folder : writer.folders)
        {
            if (folder->spool != nullptr && folder->path.size() == slash && text.path.compare (0, slash, folder->path) == 0)
            {
                text.claim = folder->spool->keep (text.path.substr (slash + 1), text.text, text.queuedAtNs, text.isError);
                text.spool = text.claim != 0 ? folder->spool.get() : nullptr;
                return;
            }
        }
    }

    void releaseFromSpool (Text& text)
    {
        if (text.spool != nullptr)
            text.spool->release (text.claim);
        text.spool = nullptr;
    }
} // namespace

class LogWriter::Queue
{
public:
    explicit Queue (Options optionsToUse)
        : options (std::move (optionsToUse))
        , appender (options.trimAboveBytes)
    {
    }

    const Options options;
    LogFileAppender appender; // the writer's thread's alone

    // The rest under the writer's lock.
    std::deque<Text> texts;
    size_t numBeingWritten = 0; // at the front, while the writer has let go of the lock
    size_t waitingBytes = 0;
    int refusedSinceQueued = 0;
    std::string refusedPath;
    juce::uint64 numQueued = 0;   // notices too
    juce::uint64 numFinished = 0; // written, dropped or given up
    Counts counts;
    Steady::time_point retryAt{};
    int retryMs = 0;

    bool hasWork() const noexcept { return !texts.empty() || refusedSinceQueued > 0; }

    void push (Writer& writer, std::string path, std::string text, bool isError)
    {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        push ({std::move (path), std::move (text), isError, (std::uint64_t) std::chrono::duration_cast<std::chrono::nanoseconds> (now).count()});
        keepInSpool (writer, texts.back());
    }

    // A text kept already (in a spool this process adopted).
    void push (Text text)
    {
        waitingBytes += text.text.size();
        texts.push_back (std::move (text));
        ++numQueued;
        counts.waiting = (int) texts.size();
    }

    // Drops the oldest notices waiting, not being written, until bytes more fit; false, dropping
    // none, when even all of them would not make room. Dropped ones count as refused.
    bool makeRoomForError (size_t bytes, const std::string& path)
    {
        const auto first = texts.begin() + (std::ptrdiff_t) numBeingWritten;
        size_t noticeBytes = 0;
        for (auto t = first; t != texts.end(); ++t)
            noticeBytes += t->isError ? 0 : t->text.size();
        if (waitingBytes - noticeBytes + bytes > options.maxWaitingBytes)
            return false;

        for (auto t = first; t != texts.end() && waitingBytes + bytes > options.maxWaitingBytes;)
        {
            if (t->isError)
            {
                ++t;
                continue;
            }
            waitingBytes -= t->text.size();
            releaseFromSpool (*t);
            t = texts.erase (t);
            ++numFinished;
            ++refusedSinceQueued;
            ++counts.refused;
            refusedPath = path;
        }
        counts.waiting = (int) texts.size();
        return true;
    }

    // The notice goes where the refused texts would have been: before the next text queued.
    // It takes the next number even when there is none to write, as waiters expect.
    void queueLossNotice (Writer& writer)
    {
        const auto numRefused = std::exchange (refusedSinceQueued, 0);
        const auto notice = options.makeLossNotice != nullptr ? options.makeLossNotice (numRefused).toStdString() : std::string();
        if (!notice.empty())
        {
            push (writer, refusedPath, notice, false);
            return;
        }
        ++numQueued;
        ++numFinished;
    }

    // keepsSpoolCopy: the texts were not written, and the process ends; the next one appends them.
    void pop (size_t numTexts, bool keepsSpoolCopy)
    {
        for (size_t i = 0; i < numTexts; ++i)
        {
            waitingBytes -= texts.front().text.size();
            if (!keepsSpoolCopy)
                releaseFromSpool (texts.front());
            texts.pop_front();
        }
        numFinished += numTexts;
        counts.waiting = (int) texts.size();
    }

    JUCE_DECLARE_NON_COPYABLE (Queue)
};

namespace
{
    std::atomic<Writer*> existingWriter{nullptr};

    // Never destroyed: a thread of the host's may still log while the process's statics go.
    Writer& getWriter()
    {
        static Writer* const writer = []
        {
            auto* made = new Writer();
            // What processes that ended left: appended as it was, to logs that are there.
            made->leftQueue = new LogWriter::Queue ({-1, std::numeric_limits<size_t>::max(), false, {}, {}});
            made->queues.push_back (made->leftQueue);
            existingWriter = made;
            return made;
        }();
        return *writer;
    }

    // Called with the lock held around each call of the thread's that may wait for the disk.
    void beginDiskCall (Writer& writer)
    {
        writer.isInDiskCall = true;
        ++writer.diskCallNumber;
    }

    void endDiskCall (Writer& writer)
    {
        writer.isInDiskCall = false;
        writer.progressed.notify_all();
    }

    // Whether the thread may begin a disk call, which may not answer (a stalled disk): a thread
    // inside one can be left there only where its code stays. A module is unloaded after JUCE's
    // shutdown, which keeps it for a stuck thread (ShutdownWatch); after that, and while it is
    // unloaded, only a kept module's thread calls the disk. The final one at the process's end
    // (not an unloading) may, and is left there after a bound.
    bool mayCallDisk (const Writer& writer, bool isFinal)
    {
        if (sonaplex::platform::isThisModuleKept())
            return true;
        return !isModuleUnloading && (isFinal || !writer.isAfterShutdown);
    }

    // Standard error may be a pipe nobody reads: written through a descriptor of its own that
    // never blocks (a socket, such as the journal's, through send without waiting).
    void tellStandardError (const std::string& text)
    {
        struct stat info
        {
        };
        if (text.empty() || ::fstat (STDERR_FILENO, &info) != 0)
            return;

        const auto isSocket = S_ISSOCK (info.st_mode);
        const auto fd = isSocket ? STDERR_FILENO : ::open ("/proc/self/fd/2", O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return;
        for (size_t done = 0; done < text.size();)
        {
            const auto rest = text.size() - done;
            const auto written = isSocket ? ::send (fd, text.data() + done, rest, MSG_DONTWAIT | MSG_NOSIGNAL) : ::write (fd, text.data() + done, rest);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            done += static_cast<size_t> (written);
        }
        if (!isSocket)
            ::close (fd);
    }

    std::string describeFailure (LogFileAppender::Outcome outcome, int failure)
    {
        if (outcome == LogFileAppender::Outcome::busy)
            return "the file stayed locked by another program";
        return "writing it failed: " + std::string (std::strerror (failure));
    }

    // A folder whose disk cannot hold a spool is told once, naming what mends it: the logs are
    // still written, but a crash loses the texts waiting then.
    void tellNoSpool (Writer& writer, const std::string& folder, int failure, std::unique_lock<std::mutex>& guard)
    {
        std::string mend;
        switch (failure)
        {
            case ENOSPC:
            case EDQUOT:
                mend = "free some space on that disk";
                break;
            case EROFS:
            case EACCES:
            case EPERM:
                mend = "make the folder writable";
                break;
            case EIO:
                mend = "check that disk";
                break;
            default:
                return; // a file system that cannot hold one safely: nothing the user should mend
        }
        if (std::find (writer.toldFolders.begin(), writer.toldFolders.end(), folder) != writer.toldFolders.end())
            return;
        writer.toldFolders.push_back (folder);
        guard.unlock();
        tellStandardError ("Sonaplex: log lines waiting to be written to " + folder + " are not kept for after a crash (" + std::strerror (failure)
                           + "); to keep them, " + mend + ".\n");
        guard.lock();
    }

    // Prepares the folder of path the first time the writer is to write there and the log is
    // there: its spool is made, the texts waiting for it are kept in it, and what processes that
    // ended left there is adopted and queued, to go first. Called with the lock held, which it lets go while
    // it waits for the disk; true when it prepared the folder now.
    bool prepareFolder (Writer& writer, const std::string& path, std::unique_lock<std::mutex>& guard)
    {
        const auto slash = path.rfind ('/');
        if (slash == std::string::npos || slash == 0)
            return false;
        const auto folderPath = path.substr (0, slash);
        const auto found = std::find_if (writer.folders.begin(), writer.folders.end(), [&folderPath] (const auto& f)
                                         { return f->path == folderPath; });
        if (found != writer.folders.end() && (*found)->isPrepared)
            return false;

        beginDiskCall (writer);
        guard.unlock();
        struct stat info
        {
        };
        const auto isLogThere = ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode);
        auto failure = 0;
        auto spool = isLogThere ? LogSpool::make (folderPath, failure) : nullptr;
        guard.lock();
        endDiskCall (writer);
        // No log, nothing to keep: looked at again with the next texts.
        if (!isLogThere)
            return false;
        if (spool == nullptr)
            tellNoSpool (writer, folderPath, failure, guard);

        // Only this thread adds folders, and each lives as long as the writer.
        auto* folder = found != writer.folders.end() ? found->get() : writer.folders.emplace_back (std::make_unique<Folder>()).get();
        folder->path = folderPath;
        folder->isPrepared = true;
        folder->spool = std::move (spool);
        for (auto* queue : writer.queues)
            for (auto& text : queue->texts)
                keepInSpool (writer, text);

        // What processes that ended left here is written first, released from their spools as
        // it is written: should this process end too, the rest stays there.
        beginDiskCall (writer);
        guard.unlock();
        auto adopted = LogSpool::adoptLeft (folderPath, mostSpoolsAdopted);
        guard.lock();
        endDiskCall (writer);
        std::vector<Text> left;
        for (const auto& spool : adopted)
        {
            const auto words = "[left by process " + std::to_string (spool->getProcessId()) + ", which ended before writing it] ";
            for (auto& kept : spool->getKept())
                left.push_back ({folderPath + "/" + kept.fileName, words + kept.text, kept.isError, kept.queuedAtNs, spool.get(), kept.claim, words.size()});
        }
        std::stable_sort (left.begin(), left.end(), [] (const Text& a, const Text& b)
                          { return a.queuedAtNs < b.queuedAtNs; });
        for (auto& text : left)
            writer.leftQueue->push (std::move (text));
        for (auto& spool : adopted)
            folder->adopted.push_back (std::move (spool));
        return true;
    }

    // Deletes the adopted spools whose texts are all written (or dropped, or handed elsewhere).
    // Called with the lock held, which it lets go while it waits for the disk.
    void removeFinishedSpools (Writer& writer, std::unique_lock<std::mutex>& guard)
    {
        std::vector<std::unique_ptr<LogSpool>> finished;
        for (auto& folder : writer.folders)
        {
            auto& adopted = folder->adopted;
            for (auto spool = adopted.begin(); spool != adopted.end();)
            {
                if ((*spool)->getNumKept() > 0)
                {
                    ++spool;
                    continue;
                }
                finished.push_back (std::move (*spool));
                spool = adopted.erase (spool);
            }
        }
        if (finished.empty())
            return;
        beginDiskCall (writer);
        guard.unlock();
        for (auto& spool : finished)
            spool->remove();
        finished.clear();
        guard.lock();
        endDiskCall (writer);
    }

    // Tries the texts at the front of the queue that go to one file. Called with the lock held,
    // which it lets go while the file is written. On the last try (givenUp set), what cannot be
    // written is added to givenUp under a heading; otherwise it waits for another try.
    void writeFront (Writer& writer, LogWriter::Queue& queue, std::unique_lock<std::mutex>& guard, std::string* givenUp)
    {
        if (queue.texts.empty())
            queue.queueLossNotice (writer);
        if (queue.texts.empty())
            return;
        // The queues are looked at again: what was left in the folder goes first.
        if (givenUp == nullptr && prepareFolder (writer, queue.texts.front().path, guard))
            return;

        const auto path = queue.texts.front().path;
        std::string batch;
        size_t numTexts = 0;
        // The kept copies, marked with where they go just before the write, and released just
        // after it, outside the lock: an adopted spool's are disk calls.
        struct Copy
        {
            LogSpool* spool;
            LogSpool::Claim claim;
            size_t offset; // in the batch
            bool isMarked = false;
        };
        std::vector<Copy> copies;
        for (const auto& text : queue.texts)
        {
            if (text.path != path || (numTexts > 0 && batch.size() + text.text.size() > mostBytesPerWrite))
                break;
            if (text.spool != nullptr)
                copies.push_back ({text.spool, text.claim, batch.size() + text.keptFrom});
            batch += text.text;
            ++numTexts;
        }
        const auto isClosed = writer.isClosed;

        queue.numBeingWritten = numTexts;
        beginDiskCall (writer);
        guard.unlock();
        std::function<void()> gate;
        {
            const std::lock_guard<std::mutex> gateGuard (writer.gateLock);
            gate = writer.gate;
        }
        if (gate != nullptr)
            gate();
        const auto file = juce::File (juce::String::fromUTF8 (path.data(), (int) path.size()));
        // A process that dies between the write and the release leaves the mark: the next one
        // finds the text in the log there and does not append it again.
        const auto markCopies = [&copies] (dev_t device, ino_t inode, off_t offset)
        {
            for (auto& copy : copies)
                copy.isMarked = copy.spool->markWriting (copy.claim, (std::uint64_t) device, (std::uint64_t) inode, (std::uint64_t) offset + copy.offset);
        };
        const auto outcome = queue.appender.append (file, juce::String::fromUTF8 (batch.data(), (int) batch.size()), queue.options.makeHeader, queue.options.makesMissingFile, markCopies);
        const auto failure = errno;

        using Outcome = LogFileAppender::Outcome;
        // At the end, what could not be written stays for the next process to append.
        const auto isDone = outcome == Outcome::written || outcome == Outcome::noFile || givenUp != nullptr;
        const auto isLeftForTheNext = outcome != Outcome::written && outcome != Outcome::noFile && isClosed;
        for (auto& copy : copies)
        {
            if (isDone && !isLeftForTheNext)
                copy.spool->release (copy.claim);
            else if (copy.isMarked)
                copy.spool->unmarkWriting (copy.claim);
        }

        guard.lock();
        endDiskCall (writer);
        queue.numBeingWritten = 0;
        if (isDone && !isLeftForTheNext)
            for (size_t i = 0; i < numTexts; ++i)
                queue.texts[i].spool = nullptr;

        if (outcome == Outcome::written || outcome == Outcome::noFile || givenUp != nullptr)
        {
            auto isGivenUp = false;
            if (outcome == Outcome::written)
                queue.counts.written += (juce::int64) numTexts;
            else if (outcome != Outcome::noFile)
            {
                isGivenUp = true;
                queue.counts.givenUp += (int) numTexts;
                *givenUp += "Sonaplex: " + std::to_string (numTexts) + (numTexts == 1 ? " log line was" : " log lines were") + " not written to "
                            + path + " (" + describeFailure (outcome, failure) + "); here " + (numTexts == 1 ? "it is" : "they are") + ":\n" + batch;
                if (!batch.empty() && batch.back() != '\n')
                    *givenUp += "\n";
            }
            queue.pop (numTexts, isGivenUp && isClosed);
            queue.retryMs = 0;
            queue.retryAt = {};
            if (&queue == writer.leftQueue && queue.texts.empty())
                removeFinishedSpools (writer, guard);
        }
        else
        {
            const auto isLocked = outcome == Outcome::busy;
            ++(isLocked ? queue.counts.lockedTries : queue.counts.failedWrites);
            const auto first = isLocked ? firstLockedRetryMs : firstFailedRetryMs;
            const auto last = isLocked ? lastLockedRetryMs : lastFailedRetryMs;
            queue.retryMs = juce::jlimit (first, last, queue.retryMs * 2);
            queue.retryAt = Steady::now() + std::chrono::milliseconds (queue.retryMs);
        }
        writer.progressed.notify_all();
    }

    // The next queue, in turn, whose texts may be tried now (what processes that ended left
    // first); otherwise null, with the time the first waiting one may be tried again in nextTry
    // (max when none waits).
    LogWriter::Queue* findDue (Writer& writer, Steady::time_point& nextTry)
    {
        const auto now = Steady::now();
        nextTry = Steady::time_point::max();
        // Texts then wait for the stop, or for JUCE to start again.
        if (!mayCallDisk (writer, false))
            return nullptr;
        if (writer.leftQueue->hasWork() && writer.leftQueue->retryAt <= now)
            return writer.leftQueue;
        const auto count = writer.queues.size();
        for (size_t i = 0; i < count; ++i)
        {
            auto* queue = writer.queues[(writer.nextQueue + i) % count];
            if (!queue->hasWork())
                continue;
            if (queue->retryAt <= now)
            {
                writer.nextQueue = (writer.nextQueue + i + 1) % count;
                return queue;
            }
            nextTry = std::min (nextTry, queue->retryAt);
        }
        return nullptr;
    }

    bool hasWork (const Writer& writer);

    // At JUCE's shutdown, once nothing waits: the spools that hold nothing go now, while the
    // module is surely there, so that its unloading has nothing to do on the disk. The folders
    // are prepared again for the next text.
    void letSpoolsGo (Writer& writer, std::unique_lock<std::mutex>& guard)
    {
        std::vector<std::unique_ptr<LogSpool>> going;
        for (auto& folder : writer.folders)
        {
            if (folder->spool != nullptr && folder->spool->getNumKept() > 0)
                continue;
            if (folder->spool != nullptr)
                going.push_back (std::move (folder->spool));
            auto& adopted = folder->adopted;
            for (auto spool = adopted.begin(); spool != adopted.end();)
            {
                if ((*spool)->getNumKept() > 0)
                {
                    ++spool;
                    continue;
                }
                going.push_back (std::move (*spool));
                spool = adopted.erase (spool);
            }
            folder->isPrepared = false;
        }
        if (!going.empty() && mayCallDisk (writer, false))
        {
            beginDiskCall (writer);
            guard.unlock();
            for (auto& spool : going)
                spool->remove();
            going.clear();
            guard.lock();
            endDiskCall (writer);
        }
        going.clear();
        writer.isLettingSpoolsGo = false;
        writer.progressed.notify_all();
    }

    // The texts of the queue go to standard error untried (the module is being unloaded, and a
    // disk call could hold its unloading for good); at the end they stay in the spools too.
    void giveUpUntried (Writer& writer, LogWriter::Queue& queue, std::string& givenUp)
    {
        while (!queue.texts.empty())
        {
            const auto path = queue.texts.front().path;
            std::string batch;
            size_t numTexts = 0;
            for (const auto& text : queue.texts)
            {
                if (text.path != path)
                    break;
                batch += text.text;
                ++numTexts;
            }
            givenUp += "Sonaplex: " + std::to_string (numTexts) + (numTexts == 1 ? " log line was" : " log lines were") + " not written to " + path
                       + " (the plug-in was unloaded while " + (numTexts == 1 ? "it" : "they") + " waited for the disk); here " + (numTexts == 1 ? "it is" : "they are")
                       + ":\n" + batch;
            if (!batch.empty() && batch.back() != '\n')
                givenUp += "\n";
            queue.counts.givenUp += (int) numTexts;
            queue.pop (numTexts, writer.isClosed);
        }
    }

    void run (Writer& writer)
    {
        ::pthread_setname_np (::pthread_self(), LogWriter::threadName);
        std::unique_lock<std::mutex> guard (writer.lock);

        while (!writer.isStopping)
        {
            if (writer.isLettingSpoolsGo && !hasWork (writer))
            {
                letSpoolsGo (writer, guard);
                continue;
            }
            auto nextTry = Steady::time_point::max();
            if (auto* queue = findDue (writer, nextTry))
                writeFront (writer, *queue, guard, nullptr);
            else if (nextTry == Steady::time_point::max())
                writer.wake.wait (guard);
            else
                writer.wake.wait_until (guard, nextTry);
        }

        // One more try for what waited when the stop came; texts queued since wait for the next
        // thread, which stop() starts.
        std::string givenUp;
        int numGivenUp = 0;
        const auto mayWrite = mayCallDisk (writer, true);
        // By index: a queue may be added while a file is written.
        for (size_t i = 0; i < writer.queues.size(); ++i)
        {
            auto* queue = writer.queues[i];
            if (queue->refusedSinceQueued > 0)
                queue->queueLossNotice (writer);
            const auto target = queue->numQueued;
            const auto before = queue->counts.givenUp;
            if (!mayWrite)
                giveUpUntried (writer, *queue, givenUp);
            while (queue->numFinished < target)
                writeFront (writer, *queue, guard, &givenUp);
            numGivenUp += queue->counts.givenUp - before;
            queue->retryMs = 0;
            queue->retryAt = {};
        }
        writer.givenUpAtLastStop = numGivenUp;

        // At the end, a spool holding nothing goes; one that holds texts stays for the next
        // process. Nothing keeps texts any more: texts are refused.
        if (writer.isClosed)
        {
            std::vector<std::unique_ptr<LogSpool>> spools;
            for (auto& folder : writer.folders)
            {
                if (folder->spool != nullptr)
                    spools.push_back (std::move (folder->spool));
                for (auto& adopted : folder->adopted)
                    spools.push_back (std::move (adopted));
                folder->adopted.clear();
            }
            // Where the disk may not be called, they stay: the next process removes one that
            // holds nothing.
            if (mayWrite && !spools.empty())
            {
                beginDiskCall (writer);
                guard.unlock();
                for (auto& spool : spools)
                    if (spool->getNumKept() == 0)
                        spool->remove();
                spools.clear();
                guard.lock();
                endDiskCall (writer);
            }
            spools.clear();
        }

        writer.isRunning = false;
        writer.progressed.notify_all();
        guard.unlock();
        tellStandardError (givenUp);
    }

    // Called with the lock held; false when no thread could be made (the texts wait for the next).
    bool startThread (Writer& writer)
    {
        // The quit signals are for the threads that watch for them; a pipe without a reader and a
        // file size limit answer a write of this thread's with an error rather than a signal. The
        // new thread's mask only: the caller's is put back at once.
        sigset_t blocked, previous;
        sigemptyset (&blocked);
        for (const auto s : sonaplex::platform::QuitSignals::handledSignals)
            sigaddset (&blocked, s);
        sigaddset (&blocked, SIGPIPE);
        sigaddset (&blocked, SIGXFSZ);
        pthread_sigmask (SIG_BLOCK, &blocked, &previous);

        writer.isRunning = true;
        writer.isStopping = false;
        try
        {
            writer.thread = std::make_unique<std::thread> ([&writer]
                                                           { run (writer); });
        }
        catch (...)
        {
            writer.thread.reset();
            writer.isRunning = false;
        }

        pthread_sigmask (SIG_SETMASK, &previous, nullptr);
        return writer.isRunning;
    }

    bool hasWork (const Writer& writer)
    {
        return std::any_of (writer.queues.begin(), writer.queues.end(), [] (const LogWriter::Queue* q)
                            { return q->hasWork(); });
    }

    // Whether the thread ended; false when it has been inside one disk call for boundMs, which
    // it is then left to finish by itself. A thread that goes on writing is waited for.
    bool waitForTheEnd (Writer& writer, std::unique_lock<std::mutex>& guard, int boundMs)
    {
        while (writer.isRunning)
        {
            const auto call = writer.diskCallNumber;
            const auto isInCall = writer.isInDiskCall;
            if (isInCall && call == writer.stuckCallNumber)
                return false;
            const auto hasMoved = writer.progressed.wait_for (guard, std::chrono::milliseconds (boundMs), [&writer, call, isInCall]
                                                              { return !writer.isRunning || writer.diskCallNumber != call || writer.isInDiskCall != isInCall; });
            if (!hasMoved && isInCall)
                return false;
        }
        return true;
    }

    // boundMs < 0 waits for the thread however long it takes; otherwise a thread stuck inside a
    // disk call for that long is left there, to end by itself whenever the disk answers.
    int stopThread (Writer& writer, bool isForGood, int boundMs)
    {
        const std::lock_guard<std::mutex> oneStop (writer.stopLock);
        std::unique_lock<std::mutex> guard (writer.lock);
        writer.isClosed = writer.isClosed || isForGood;
        if (!writer.isRunning)
            return 0;
        writer.isStopping = true;
        writer.wake.notify_all();

        if (boundMs < 0)
            writer.progressed.wait (guard, [&writer]
                                    { return !writer.isRunning; });
        else if (!waitForTheEnd (writer, guard, boundMs))
        {
            // Its code stays (the caller knows), and everything it touches lives on; what it has
            // not written is in the spools.
            if (writer.thread != nullptr)
                writer.thread->detach();
            writer.thread.reset();
            return 0;
        }

        // Only this function, under stopLock, takes the thread object out.
        const auto ended = std::move (writer.thread);
        guard.unlock();
        if (ended != nullptr)
            ended->join();
        guard.lock();
        writer.isStopping = false;
        if (!writer.isClosed && hasWork (writer))
            startThread (writer);
        writer.progressed.notify_all();
        return writer.givenUpAtLastStop;
    }

    // JUCE's shutdown: the last instance has gone, and a host may unload the module next. A
    // thread inside a disk call that does not answer then would run on into code the unloading
    // takes away, and the unloading could not wait for it: the module is kept loaded instead, as
    // the disk looks' stuck threads keep it (keepThisModuleLoaded).
    struct ShutdownWatch : private juce::DeletedAtShutdown
    {
        ~ShutdownWatch() override
        {
            auto& writer = getWriter();
            std::unique_lock<std::mutex> guard (writer.lock);
            if (writer.shutdownWatch != this)
                return;
            writer.shutdownWatch = nullptr;
            if (writer.isClosed)
                return;
            // What waits is written, and the spools that hold nothing go, within the bound; a
            // thread that is not done by then (a stalled, failing or locked file) goes on in a
            // module that stays.
            const auto hasSpools = std::any_of (writer.folders.begin(), writer.folders.end(), [] (const auto& f)
                                                { return f->spool != nullptr || !f->adopted.empty(); });
            auto isDone = true;
            if (hasWork (writer) || hasSpools || writer.isInDiskCall)
            {
                writer.isLettingSpoolsGo = true;
                if (!writer.isRunning && !writer.isStopping)
                    startThread (writer);
                writer.wake.notify_all();
                isDone = writer.progressed.wait_for (guard, std::chrono::milliseconds (LogWriter::endWaitMs), [&writer]
                                                     { return !writer.isRunning || !writer.isLettingSpoolsGo; });
            }
            writer.isAfterShutdown = true;
            const auto needsTheModule = !isDone || writer.isInDiskCall || hasWork (writer);
            if (writer.isInDiskCall && !isDone)
                writer.stuckCallNumber = writer.diskCallNumber;
            guard.unlock();
            // Too late once the unloading began: nothing can keep the module then.
            if (needsTheModule && !isModuleUnloading)
                sonaplex::platform::keepThisModuleLoaded();
            // The thread looks again whether it may call the disk.
            guard.lock();
            writer.wake.notify_all();
        }
    };

    // The library's statics go when a host unloads it or the process ends: the thread ends before
    // the code it runs can. At the process's end the code stays to the last, and a thread inside a
    // disk call that does not answer is left there after a bound; an unloading must wait for it,
    // unless the module is kept.
    struct StopAtTheEnd
    {
        ~StopAtTheEnd()
        {
            if (auto* writer = existingWriter.load())
            {
                const auto mayLeaveIt = !isModuleUnloading || sonaplex::platform::isThisModuleKept();
                stopThread (*writer, true, mayLeaveIt ? LogWriter::endWaitMs : -1);
            }
        }
    } stopAtTheEnd;
} // namespace

LogWriter::Queue& LogWriter::addQueue (Options options)
{
    auto& writer = getWriter();
    auto* queue = new Queue (std::move (options)); // lives as long as the process
    const std::lock_guard<std::mutex> guard (writer.lock);
    writer.queues.push_back (queue);
    return *queue;
}

bool LogWriter::add (Queue& queue, const juce::File& file, const juce::String& text, Importance importance)
{
    const auto isError = importance == Importance::error;
    auto& writer = getWriter();
    auto path = file.getFullPathName().toStdString();
    auto bytes = text.toStdString();
    auto needsTheModule = false;
    {
        const std::lock_guard<std::mutex> guard (writer.lock);
        if (writer.isClosed)
        {
            ++queue.counts.refusedAfterClose;
            return false;
        }
        const auto isFull = !queue.texts.empty() && queue.waitingBytes + bytes.size() > queue.options.maxWaitingBytes;
        if (isFull && !(isError && queue.makeRoomForError (bytes.size(), path)))
        {
            ++queue.refusedSinceQueued;
            ++queue.counts.refused;
            queue.refusedPath = std::move (path);
            writer.progressed.notify_all();
            return false;
        }
        if (queue.refusedSinceQueued > 0)
            queue.queueLossNotice (writer);
        queue.push (writer, std::move (path), std::move (bytes), isError);
        if (!writer.isRunning && !writer.isStopping)
            startThread (writer);
        // Made again after each shutdown, for the next; none where JUCE does not run, which no
        // shutdown ends.
        if (writer.shutdownWatch == nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        {
            writer.shutdownWatch = new ShutdownWatch();
            writer.isAfterShutdown = false;
        }
        needsTheModule = writer.isAfterShutdown && !sonaplex::platform::isThisModuleKept();
    }
    // A text after JUCE's shutdown: no watch looks for a stuck disk call before the module may
    // be unloaded, so the module stays for the thread that writes it. Not in the unloading
    // itself (too late): the text then waits for the stop, which hands it to standard error.
    if (needsTheModule && !isModuleUnloading)
    {
        sonaplex::platform::keepThisModuleLoaded();
        // The thread looks again whether it may call the disk.
        const std::lock_guard<std::mutex> guard (writer.lock);
    }
    writer.wake.notify_all();
    return true;
}

bool LogWriter::waitUntilWritten (Queue& queue, int timeoutMs)
{
    auto& writer = getWriter();
    std::unique_lock<std::mutex> guard (writer.lock);
    // A notice still to come takes the next number.
    const auto target = queue.numQueued + (queue.refusedSinceQueued > 0 ? 1 : 0);
    return writer.progressed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&queue, target]
                                       { return queue.numFinished >= target; });
}

bool LogWriter::waitForCounts (Queue& queue, const std::function<bool (const Counts&)>& isReached, int timeoutMs)
{
    auto& writer = getWriter();
    std::unique_lock<std::mutex> guard (writer.lock);
    return writer.progressed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&queue, &isReached]
                                       { return isReached (queue.counts); });
}

LogWriter::Counts LogWriter::getCounts (Queue& queue)
{
    auto& writer = getWriter();
    const std::lock_guard<std::mutex> guard (writer.lock);
    return queue.counts;
}

void LogWriter::setDiskCallGateForTests (std::function<void()> gate)
{
    auto& writer = getWriter();
    const std::lock_guard<std::mutex> guard (writer.gateLock);
    writer.gate = std::move (gate);
}

int LogWriter::stop()
{
    return stopThread (getWriter(), false, -1);
}
} // namespace vesk
