#include "StandaloneSession.h"

#include "DiskLook.h"
#include "StandaloneSessionFile.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace sonaplex::platform
{
namespace
{
    // A mount that gave up on a stalled server answers EIO, ENOTCONN or ESTALE and may show the
    // real folder a moment later: such a read is tried again before the file is judged by what
    // it holds, since an unreadable session is renamed aside.
    constexpr int readTries = 10;
    constexpr int readPauseMs = 500;
    // How long the session's end waits for its thread to leave a job; one the disk holds longer
    // is left to end with the disk's answer (the close has waited its bound before).
    constexpr int threadEndWaitMs = 200;
    // The session's thread is its own, not a lane of the disk looks', and keeps their rule.
    static_assert (threadEndWaitMs <= DiskLook::shutdownWaitMs);
    // How often a wait for the writes looks again at what the session's thread does.
    constexpr int lookEveryMs = 20;

    bool isPassingTrouble (int code)
    {
        return code == EIO || code == ENOTCONN || code == ESTALE || code == ETIMEDOUT || code == EINTR || code == EAGAIN;
    }

    // Whether the file at path reads to its end, or holds nothing to read; false only for passing
    // trouble. A pipe or device is never opened: StandaloneSessionFile leaves it alone.
    bool readsThrough (const juce::File& file)
    {
        const auto path = file.getFullPathName();
        struct stat info
        {
        };
        if (::stat (path.toRawUTF8(), &info) != 0)
            return !isPassingTrouble (errno);
        if (!S_ISREG (info.st_mode))
            return true;

        const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return !isPassingTrouble (errno);
        char buffer[8192];
        auto good = true;
        for (;;)
        {
            const auto got = ::read (fd, buffer, sizeof (buffer));
            if (got > 0)
                continue;
            if (got < 0 && errno == EINTR)
                continue;
            good = got == 0 || !isPassingTrouble (errno);
            break;
        }
        ::close (fd);
        return good;
    }

    // What /proc tells of the thread tid of this process: whether it is running or ready to run
    // (waiting for the processor, not for the disk), and how long it has run in all. A thread
    // the disk holds sleeps in the kernel and gains no run time; one that only writes slowly runs
    // between its calls. Nothing known when it cannot be read.
    struct ThreadState
    {
        bool isRunnable = false;
        std::uint64_t ranNs = 0;
    };

    std::optional<std::string> readSmallFile (const std::string& path)
    {
        const auto fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        char buffer[512];
        const auto got = ::read (fd, buffer, sizeof (buffer) - 1);
        ::close (fd);
        if (got <= 0)
            return std::nullopt;
        return std::string (buffer, (size_t) got);
    }

    ThreadState lookAtThread (pid_t tid)
    {
        ThreadState state;
        const auto task = "/proc/self/task/" + std::to_string (tid);
        if (const auto stat = readSmallFile (task + "/stat"))
        {
            // "tid (name) S ...": the name may hold spaces and brackets, the state follows its last ')'.
            const auto end = stat->rfind (')');
            state.isRunnable = end != std::string::npos && end + 2 < stat->size() && (*stat)[end + 1] == ' ' && (*stat)[end + 2] == 'R';
        }
        // The run time in nanoseconds comes first.
        if (const auto schedstat = readSmallFile (task + "/schedstat"))
            state.ranNs = std::strtoull (schedstat->c_str(), nullptr, 10);
        return state;
    }

    // The session's changes waiting together, as one: the file is written once for them all, so
    // a busy machine has one write to make at the close, not one for each value the close set.
    void addChange (juce::StringPairArray& changed, juce::StringArray& removed, const juce::StringPairArray& moreChanged, const juce::StringArray& moreRemoved)
    {
        for (int i = 0; i < moreChanged.size(); ++i)
        {
            changed.set (moreChanged.getAllKeys()[i], moreChanged.getAllValues()[i]);
            removed.removeString (moreChanged.getAllKeys()[i]);
        }
        for (const auto& key : moreRemoved)
        {
            changed.remove (juce::StringRef (key));
            removed.addIfNotAlreadyThere (key);
        }
    }
} // namespace

// What the file held when it was read.
struct StandaloneSession::Read
{
    juce::File file;
    juce::StringPairArray values;
    juce::StringArray problems;
};

// What the session's thread shares with the message thread: the file, which only the thread
// touches, the jobs in the order posted, and how far it has got. A thread of its own, not the disk
// looks': those may all be held by a stalled libraries folder, and the session must not wait
// behind them.
struct StandaloneSession::Disk : public std::enable_shared_from_this<Disk>
{
    // A job, or a change of the session's values to write (one whose changed and removed say it).
    struct Job
    {
        std::function<void (Disk&)> work;
        juce::StringPairArray changed{false};
        juce::StringArray removed;
    };

    std::unique_ptr<StandaloneSessionFile> file;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<Job> jobs;
    std::uint64_t numDone = 0;
    bool isBusy = false;
    bool isStopping = false;
    // The thread's id, so that a wait that gives up can tell a held disk from a busy machine.
    pid_t tid = 0;
    juce::StringArray problems;
    // What the first job read, for the message thread, which may take it before its answer comes.
    std::optional<Read> read;

    // Message thread only: the session, while it lives, for the answers.
    StandaloneSession* owner = nullptr;

    ~Disk()
    {
        // A write that failed is not tried again here, on whatever thread lets the file go: the
        // close has said whether it was written.
        if (file != nullptr)
            file->setNeedsToBeSaved (false);
    }

    // Runs answer on the message thread, unless the session has begun to end: after that the
    // message loop may be gone.
    void answer (std::function<void()> answerToRun)
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (!isStopping)
            juce::MessageManager::callAsync (std::move (answerToRun));
    }

    static void run (const std::shared_ptr<Disk>& d)
    {
        {
            const std::lock_guard<std::mutex> guard (d->lock);
            d->tid = static_cast<pid_t> (::syscall (SYS_gettid));
        }
        for (;;)
        {
            Job job;
            std::uint64_t numTaken = 1;
            {
                std::unique_lock<std::mutex> guard (d->lock);
                d->changed.wait (guard, [&d]
                                 { return d->isStopping || !d->jobs.empty(); });
                // Jobs still queued then are dropped: the close waited for them, and a file not
                // reached in time is left as it was.
                if (d->isStopping)
                    return;
                job = std::move (d->jobs.front());
                d->jobs.pop_front();
                if (job.work == nullptr)
                {
                    for (; !d->jobs.empty() && d->jobs.front().work == nullptr; ++numTaken)
                    {
                        addChange (job.changed, job.removed, d->jobs.front().changed, d->jobs.front().removed);
                        d->jobs.pop_front();
                    }
                }
                d->isBusy = true;
            }

            // The file says a failed write once, among the problems the message thread takes.
            if (job.work != nullptr)
                job.work (*d);
            else
                d->file->apply (job.changed, job.removed);

            bool hasProblems = false;
            {
                const std::lock_guard<std::mutex> guard (d->lock);
                d->numDone += numTaken;
                d->isBusy = false;
                hasProblems = !d->problems.isEmpty();
            }
            d->changed.notify_all();
            if (hasProblems)
                d->answer ([kept = d->shared_from_this()]
                           {
                               if (kept->owner != nullptr)
                                   kept->owner->tellProblems(); });
        }
    }
};

// Whether the session's thread gets on with its jobs, as a wait for the writes looks at it again
// and again: a thread that finished a job, ran, or was ready to run since the last look is
// active. One in a job that stays quiet for the disk's bound is held by the disk; one active
// lacks only the processor, and is waited for up to the wait's wider bound.
class StandaloneSession::Watch
{
public:
    Watch (const StandaloneSession& s, int diskBoundMsToUse, int busyLimitMs)
        : session (s)
        , diskBoundMs (diskBoundMsToUse)
        , start (juce::Time::getMillisecondCounter())
        , busyEnd (start + (juce::uint32) juce::jmax (diskBoundMsToUse, busyLimitMs))
        , lastActive (start)
    {
        look();
    }

    /** Looks at the thread again; true once the wait should end, with what it found. */
    bool shouldEnd (Answer& answer)
    {
        const auto active = look();
        const auto now = juce::Time::getMillisecondCounter();
        if (session.isAllDone())
        {
            answer = Answer::answered;
            return true;
        }
        if (now - start < (juce::uint32) diskBoundMs)
            return false;
        const auto isHeld = !active.waitsForTheProcessor && now - lastActive >= (juce::uint32) diskBoundMs;
        if (!isHeld && now < busyEnd)
            return false;
        answer = isHeld ? Answer::diskHeld : Answer::machineBusy;
        return true;
    }

private:
    struct Found
    {
        bool waitsForTheProcessor = false;
    };

    Found look()
    {
        Found found;
        pid_t tid = 0;
        std::uint64_t numDone = 0;
        {
            const std::lock_guard<std::mutex> guard (session.disk->lock);
            numDone = session.disk->numDone;
            // Jobs waiting while none runs: the thread has not had the processor since they came.
            found.waitsForTheProcessor = !session.disk->isBusy;
            tid = session.disk->tid;
        }
        const auto state = tid != 0 ? lookAtThread (tid) : ThreadState{};
        found.waitsForTheProcessor = found.waitsForTheProcessor || state.isRunnable;
        if (found.waitsForTheProcessor || state.ranNs != ranNs || numDone != lastDone)
            lastActive = juce::Time::getMillisecondCounter();
        ranNs = state.ranNs;
        lastDone = numDone;
        return found;
    }

    const StandaloneSession& session;
    const int diskBoundMs;
    const juce::uint32 start;
    const juce::uint32 busyEnd;
    juce::uint32 lastActive;
    std::uint64_t ranNs = 0;
    std::uint64_t lastDone = 0;
};

// The close's wait on the message thread, and after its bound, the wait for the late answer.
class StandaloneSession::Poll final : private juce::Timer
{
public:
    Poll (StandaloneSession& s, int timeoutMs, int busyLimitMs, std::function<void (const Written&)> doneToUse, LateAnswer lateToUse)
        : session (s)
        , watch (s, timeoutMs, busyLimitMs)
        , done (std::move (doneToUse))
        , late (std::move (lateToUse))
    {
        startTimer (20);
    }

private:
    void timerCallback() override
    {
        session.tellProblems();
        auto allDone = session.isAllDone();
        if (done == nullptr)
        {
            // After the bound: the writes the close gave up on are answered at last.
            if (!allDone)
                return;
            stopTimer();
            session.isHoldingProblems = false;
            callLater (std::exchange (late, nullptr), session.takeHeldProblems());
            return;
        }

        auto answer = Answer::answered;
        if (!allDone && !watch.shouldEnd (answer))
            return;
        if (answer == Answer::answered && !allDone)
        {
            // Answered since the look above: with what that write met.
            session.tellProblems();
            allDone = true;
        }
        const Written written{answer, session.takeHeldProblems()};
        if (allDone || late == nullptr)
        {
            stopTimer();
            session.isHoldingProblems = false;
        }
        if (!allDone)
            session.hasTimedOut = true;
        // The callback may end the program, or ask again: this poll is done with it first.
        auto callback = std::exchange (done, nullptr);
        juce::MessageManager::callAsync ([callback = std::move (callback), written]
                                         { callback (written); });
    }

    static void callLater (LateAnswer callback, const juce::StringArray& problems)
    {
        juce::MessageManager::callAsync ([callback = std::move (callback), problems]
                                         { callback (problems); });
    }

    StandaloneSession& session;
    Watch watch;
    std::function<void (const Written&)> done;
    LateAnswer late;
};

StandaloneSession::StandaloneSession (FileFinder findFile, Reporter reportToUse, Loaded loadedToUse)
    : juce::PropertySet (false)
    , disk (std::make_shared<Disk>())
    , report (std::move (reportToUse))
    , loadedCallback (std::move (loadedToUse))
    , lastSent (false)
{
    JUCE_ASSERT_MESSAGE_THREAD
    disk->owner = this;

    thread = std::thread ([d = disk]
                          { Disk::run (d); });

    post ([findFile = std::move (findFile)] (Disk& d)
          {
              juce::File found;
              for (int attempt = 1;; ++attempt)
              {
                  found = findFile();
                  if (readsThrough (found) || attempt == readTries)
                      break;
                  std::this_thread::sleep_for (std::chrono::milliseconds (readPauseMs));
              }

              d.file = std::make_unique<StandaloneSessionFile> (found, [raw = &d] (const juce::String& message)
                                                                {
                                                                    const std::lock_guard<std::mutex> guard (raw->lock);
                                                                    raw->problems.add (message); });
              {
                  const std::lock_guard<std::mutex> guard (d.lock);
                  d.read = Read {found, d.file->getAllProperties(), d.problems};
                  d.problems.clear();
              }
              d.answer ([kept = d.shared_from_this()]
                        {
                            if (kept->owner != nullptr)
                                kept->owner->takeRead();
                        }); });
}

StandaloneSession::~StandaloneSession()
{
    JUCE_ASSERT_MESSAGE_THREAD
    poll = nullptr;
    bool isLeftBusy = false;
    {
        std::unique_lock<std::mutex> guard (disk->lock);
        disk->owner = nullptr;
        disk->isStopping = true;
        disk->changed.notify_all();
        isLeftBusy = !disk->changed.wait_for (guard, std::chrono::milliseconds (threadEndWaitMs), [this]
                                              { return !disk->isBusy; });
    }
    // A thread the disk holds cannot be ended: it is left to end once the disk answers (it then
    // drops what is queued and ends), or with the process.
    if (isLeftBusy)
        thread.detach();
    else
        thread.join();
}

bool StandaloneSession::waitUntilLoaded (int timeoutMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    {
        std::unique_lock<std::mutex> guard (disk->lock);
        disk->changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this]
                                { return disk->read.has_value(); });
    }
    takeRead();
    return loaded;
}

void StandaloneSession::takeRead()
{
    if (loaded)
        return;
    std::optional<Read> taken;
    {
        const std::lock_guard<std::mutex> guard (disk->lock);
        taken = disk->read;
    }
    if (taken.has_value())
        fileRead (taken->file, taken->values, taken->problems);
}

void StandaloneSession::fileRead (const juce::File& found, const juce::StringPairArray& values, const juce::StringArray& problems)
{
    file = found;
    loaded = true;

    // Found while a close waits, or after it gave up: the close says it.
    if (isHoldingProblems)
        heldProblems.addArray (problems);
    else if (report != nullptr)
        for (const auto& problem : problems)
            report (problem);

    // Every key this run set keeps this run's value; the file, where the jobs after the read put
    // those keys, holds the same as this thread then.
    juce::StringArray taken;
    {
        const juce::ScopedLock guard (getLock());
        for (int i = 0; i < values.size(); ++i)
        {
            const auto& key = values.getAllKeys()[i];
            if (touched.contains (key))
                continue;
            getAllProperties().set (key, values.getAllValues()[i]);
            lastSent.set (key, values.getAllValues()[i]);
            taken.add (key);
        }
    }

    if (loadedCallback != nullptr)
        loadedCallback (taken);
}

void StandaloneSession::propertyChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::StringPairArray changed (false);
    juce::StringArray removed;
    {
        const juce::ScopedLock guard (getLock());
        const auto& now = getAllProperties();
        for (int i = 0; i < now.size(); ++i)
        {
            const auto& key = now.getAllKeys()[i];
            const auto& value = now.getAllValues()[i];
            if (!lastSent.containsKey (key) || lastSent[key] != value)
                changed.set (key, value);
        }
        for (const auto& key : lastSent.getAllKeys())
            if (!now.containsKey (key))
                removed.add (key);
        lastSent = now;
    }
    if (changed.size() == 0 && removed.isEmpty())
        return;

    touched.addArray (changed.getAllKeys());
    touched.addArray (removed);
    touched.removeDuplicates (false);

    ++numPosted;
    {
        const std::lock_guard<std::mutex> guard (disk->lock);
        disk->jobs.push_back ({nullptr, changed, removed});
    }
    disk->changed.notify_all();
}

void StandaloneSession::post (std::function<void (Disk&)> job)
{
    ++numPosted;
    {
        const std::lock_guard<std::mutex> guard (disk->lock);
        disk->jobs.push_back ({std::move (job), juce::StringPairArray (false), {}});
    }
    disk->changed.notify_all();
}

void StandaloneSession::tellProblems()
{
    // The read's own problems come with its values, whose answer may still be on its way.
    takeRead();
    juce::StringArray found;
    {
        const std::lock_guard<std::mutex> guard (disk->lock);
        std::swap (found, disk->problems);
    }
    if (isHoldingProblems)
    {
        heldProblems.addArray (found);
        return;
    }
    if (report != nullptr)
        for (const auto& problem : found)
            report (problem);
}

juce::StringArray StandaloneSession::takeHeldProblems()
{
    return std::exchange (heldProblems, {});
}

bool StandaloneSession::isAllDone() const
{
    const std::lock_guard<std::mutex> guard (disk->lock);
    return disk->numDone >= numPosted;
}

auto StandaloneSession::waitUntilWritten (int timeoutMs, int busyLimitMs) -> Written
{
    JUCE_ASSERT_MESSAGE_THREAD
    // This wait answers for every write, and for what they met and was not told yet: a close's
    // poll still under way tells nothing more.
    poll = nullptr;
    isHoldingProblems = true;
    if (hasTimedOut)
        timeoutMs = busyLimitMs = 0;

    Watch watch (*this, timeoutMs, busyLimitMs);
    auto answer = Answer::answered;
    while (!watch.shouldEnd (answer))
    {
        std::unique_lock<std::mutex> guard (disk->lock);
        disk->changed.wait_for (guard, std::chrono::milliseconds (lookEveryMs), [this]
                                { return disk->numDone >= numPosted; });
    }
    tellProblems();
    Written written{answer, takeHeldProblems()};
    isHoldingProblems = false;
    if (written.answer != Answer::answered)
        hasTimedOut = true;
    return written;
}

void StandaloneSession::whenWritten (int timeoutMs, std::function<void (const Written&)> done, LateAnswer late, int busyLimitMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // What the writes met and was not told yet is the close's to say, with what they meet now.
    poll = nullptr;
    isHoldingProblems = true;
    poll = std::make_unique<Poll> (*this, hasTimedOut ? 0 : timeoutMs, hasTimedOut ? 0 : busyLimitMs, std::move (done), std::move (late));
}
} // namespace sonaplex::platform
