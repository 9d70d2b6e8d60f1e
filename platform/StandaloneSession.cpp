#include "StandaloneSession.h"

#include "StandaloneSessionFile.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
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
    std::unique_ptr<StandaloneSessionFile> file;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void (Disk&)>> jobs;
    std::uint64_t numDone = 0;
    bool isBusy = false;
    bool isStopping = false;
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

    juce::StringArray takeProblems()
    {
        const std::lock_guard<std::mutex> guard (lock);
        auto taken = problems;
        problems.clear();
        return taken;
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
        for (;;)
        {
            std::function<void (Disk&)> job;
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
                d->isBusy = true;
            }
            job (*d);
            {
                const std::lock_guard<std::mutex> guard (d->lock);
                ++d->numDone;
                d->isBusy = false;
            }
            d->changed.notify_all();
        }
    }
};

class StandaloneSession::Poll final : private juce::Timer
{
public:
    Poll (StandaloneSession& s, int timeoutMs, std::function<void (bool)> doneToUse)
        : session (s)
        , deadline (juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs)
        , done (std::move (doneToUse))
    {
        startTimer (20);
    }

private:
    void timerCallback() override
    {
        bool allDone = false;
        {
            const std::lock_guard<std::mutex> guard (session.disk->lock);
            allDone = session.disk->numDone >= session.numPosted;
        }
        if (!allDone && juce::Time::getMillisecondCounter() < deadline)
            return;

        stopTimer();
        if (!allDone)
            session.hasTimedOut = true;
        // The callback may end the program, or ask again: this poll is done with first.
        auto callback = std::move (done);
        juce::MessageManager::callAsync ([callback = std::move (callback), allDone]
                                         { callback (allDone); });
    }

    StandaloneSession& session;
    const juce::uint32 deadline;
    std::function<void (bool)> done;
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

    for (const auto& problem : problems)
        if (report != nullptr)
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

    // A write that fails is said by the file, once.
    post ([changed, removed] (Disk& d)
          { d.file->apply (changed, removed); });
}

void StandaloneSession::post (std::function<void (Disk&)> job)
{
    ++numPosted;
    {
        const std::lock_guard<std::mutex> guard (disk->lock);
        disk->jobs.push_back ([job = std::move (job)] (Disk& d)
                              {
                                  job (d);
                                  auto problems = d.takeProblems();
                                  if (!problems.isEmpty())
                                      d.answer ([kept = d.shared_from_this(), problems]
                                                {
                                                    if (kept->owner != nullptr && kept->owner->report != nullptr)
                                                        for (const auto& problem : problems)
                                                            kept->owner->report (problem);
                                                }); });
    }
    disk->changed.notify_all();
}

bool StandaloneSession::waitUntilWritten (int timeoutMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (hasTimedOut)
        timeoutMs = 0;

    std::unique_lock<std::mutex> guard (disk->lock);
    const auto allDone = disk->changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this]
                                                 { return disk->numDone >= numPosted; });
    if (!allDone)
        hasTimedOut = true;
    return allDone;
}

void StandaloneSession::whenWritten (int timeoutMs, std::function<void (bool answered)> done)
{
    JUCE_ASSERT_MESSAGE_THREAD
    poll = std::make_unique<Poll> (*this, hasTimedOut ? 0 : timeoutMs, std::move (done));
}
} // namespace sonaplex::platform
