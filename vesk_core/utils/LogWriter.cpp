#include "LogWriter.h"

#include <vesk_core/utils/LogCrashRecords.h>
#include <vesk_core/utils/LogFileAppender.h>

#include <platform/QuitSignals.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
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

namespace
{
    using Steady = std::chrono::steady_clock;

    struct Text
    {
        std::string path;
        std::string text;
        bool isError = false;
        LogCrashRecords::Claim kept = 0; // its copy for a crash
    };

    // One append takes at most this much of a queue at once, so that another log's turn comes.
    constexpr size_t mostBytesPerWrite = 64 * 1024;

    // A locked file is looked at again soon (its holder writes one text), a failing disk seldom.
    constexpr int firstLockedRetryMs = 1, lastLockedRetryMs = 50;
    constexpr int firstFailedRetryMs = 50, lastFailedRetryMs = 1000;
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

    void push (std::string path, std::string text, bool isError)
    {
        waitingBytes += text.size();
        const auto kept = LogCrashRecords::keep (path, text, isError, options.makesMissingFile);
        texts.push_back ({std::move (path), std::move (text), isError, kept});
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
            LogCrashRecords::release (t->kept);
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
    void queueLossNotice()
    {
        const auto numRefused = std::exchange (refusedSinceQueued, 0);
        const auto notice = options.makeLossNotice != nullptr ? options.makeLossNotice (numRefused).toStdString() : std::string();
        if (!notice.empty())
        {
            push (refusedPath, notice, false);
            return;
        }
        ++numQueued;
        ++numFinished;
    }

    void pop (size_t numTexts)
    {
        for (size_t i = 0; i < numTexts; ++i)
        {
            waitingBytes -= texts.front().text.size();
            LogCrashRecords::release (texts.front().kept);
            texts.pop_front();
        }
        numFinished += numTexts;
        counts.waiting = (int) texts.size();
    }

    JUCE_DECLARE_NON_COPYABLE (Queue)
};

namespace
{
    struct Writer
    {
        std::mutex lock;
        std::condition_variable wake;       // the thread: a text came, or stop
        std::condition_variable progressed; // waiters: a try was made
        std::vector<LogWriter::Queue*> queues;
        size_t nextQueue = 0;
        std::unique_ptr<std::thread> thread;
        bool isStopping = false;
        bool isClosed = false;
        int givenUpAtLastStop = 0;

        std::mutex stopLock; // one stop at a time
    };

    std::atomic<Writer*> existingWriter{nullptr};

    // Never destroyed: a thread of the host's may still log while the process's statics go.
    Writer& getWriter()
    {
        static Writer* const writer = []
        {
            auto* made = new Writer();
            existingWriter = made;
            return made;
        }();
        return *writer;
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

    // Tries the texts at the front of the queue that go to one file. Called with the lock held,
    // which it lets go while the file is written. On the last try (givenUp set), what cannot be
    // written is added to givenUp under a heading; otherwise it waits for another try.
    void writeFront (Writer& writer, LogWriter::Queue& queue, std::unique_lock<std::mutex>& guard, std::string* givenUp)
    {
        if (queue.texts.empty())
            queue.queueLossNotice();
        if (queue.texts.empty())
            return;

        const auto path = queue.texts.front().path;
        std::string batch;
        size_t numTexts = 0;
        for (const auto& text : queue.texts)
        {
            if (text.path != path || (numTexts > 0 && batch.size() + text.text.size() > mostBytesPerWrite))
                break;
            batch += text.text;
            ++numTexts;
        }

        queue.numBeingWritten = numTexts;
        guard.unlock();
        const auto file = juce::File (juce::String::fromUTF8 (path.data(), (int) path.size()));
        const auto outcome = queue.appender.append (file, juce::String::fromUTF8 (batch.data(), (int) batch.size()), queue.options.makeHeader, queue.options.makesMissingFile);
        const auto failure = errno;
        guard.lock();
        queue.numBeingWritten = 0;

        using Outcome = LogFileAppender::Outcome;
        if (outcome == Outcome::written || outcome == Outcome::noFile || givenUp != nullptr)
        {
            if (outcome == Outcome::written)
                queue.counts.written += (juce::int64) numTexts;
            else if (outcome != Outcome::noFile)
            {
                queue.counts.givenUp += (int) numTexts;
                *givenUp += "Sonaplex: " + std::to_string (numTexts) + (numTexts == 1 ? " log line was" : " log lines were") + " not written to "
                            + path + " (" + describeFailure (outcome, failure) + "); here " + (numTexts == 1 ? "it is" : "they are") + ":\n" + batch;
                if (!batch.empty() && batch.back() != '\n')
                    *givenUp += "\n";
            }
            queue.pop (numTexts);
            queue.retryMs = 0;
            queue.retryAt = {};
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

    // The next queue, in turn, whose texts may be tried now; otherwise null, with the time the
    // first waiting one may be tried again in nextTry (max when none waits).
    LogWriter::Queue* findDue (Writer& writer, Steady::time_point& nextTry)
    {
        const auto now = Steady::now();
        nextTry = Steady::time_point::max();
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

    void run (Writer& writer)
    {
        ::pthread_setname_np (::pthread_self(), LogWriter::threadName);
        std::unique_lock<std::mutex> guard (writer.lock);

        while (!writer.isStopping)
        {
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
        // By index: a queue may be added while a file is written.
        for (size_t i = 0; i < writer.queues.size(); ++i)
        {
            auto* queue = writer.queues[i];
            if (queue->refusedSinceQueued > 0)
                queue->queueLossNotice();
            const auto target = queue->numQueued;
            const auto before = queue->counts.givenUp;
            while (queue->numFinished < target)
                writeFront (writer, *queue, guard, &givenUp);
            numGivenUp += queue->counts.givenUp - before;
            queue->retryMs = 0;
            queue->retryAt = {};
        }
        writer.givenUpAtLastStop = numGivenUp;
        guard.unlock();
        tellStandardError (givenUp);
    }

    // Called with the lock held; false when no thread could be made (the texts wait for the next).
    bool startThread (Writer& writer)
    {
        // The quit signals are for the threads that watch for them; a pipe without a reader and a
        // file size limit answer a write of this thread's with an error rather than a signal.
        sigset_t blocked, previous;
        sigemptyset (&blocked);
        for (const auto s : sonaplex::platform::QuitSignals::handledSignals)
            sigaddset (&blocked, s);
        sigaddset (&blocked, SIGPIPE);
        sigaddset (&blocked, SIGXFSZ);
        pthread_sigmask (SIG_BLOCK, &blocked, &previous);

        try
        {
            writer.thread = std::make_unique<std::thread> ([&writer]
                                                           { run (writer); });
        }
        catch (...)
        {
            writer.thread.reset();
        }

        pthread_sigmask (SIG_SETMASK, &previous, nullptr);
        return writer.thread != nullptr;
    }

    bool hasWork (const Writer& writer)
    {
        return std::any_of (writer.queues.begin(), writer.queues.end(), [] (const LogWriter::Queue* q)
                            { return q->hasWork(); });
    }

    int stopThread (Writer& writer, bool isForGood)
    {
        const std::lock_guard<std::mutex> oneStop (writer.stopLock);
        {
            const std::lock_guard<std::mutex> guard (writer.lock);
            writer.isClosed = writer.isClosed || isForGood;
            if (writer.thread == nullptr)
                return 0;
            writer.isStopping = true;
        }
        writer.wake.notify_all();
        // Only this function, under stopLock, touches the thread object outside the lock.
        writer.thread->join();

        const std::lock_guard<std::mutex> guard (writer.lock);
        writer.thread.reset();
        writer.isStopping = false;
        if (!writer.isClosed && hasWork (writer))
            startThread (writer);
        writer.progressed.notify_all();
        return writer.givenUpAtLastStop;
    }

    // The library's statics go when a host unloads it or the process exits: the thread ends
    // before the code it runs can. Nothing the thread touches is a static that goes here.
    struct StopAtUnload
    {
        ~StopAtUnload()
        {
            if (auto* writer = existingWriter.load())
                stopThread (*writer, true);
        }
    } stopAtUnload;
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
            queue.queueLossNotice();
        queue.push (std::move (path), std::move (bytes), isError);
        if (writer.thread == nullptr)
            startThread (writer);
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

int LogWriter::stop()
{
    return stopThread (getWriter(), false);
}
} // namespace vesk
