#include "StandaloneSession.h"

#include "DiskLook.h"
#include "StandaloneSessionFile.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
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

    DiskLook::Lane sessionLane()
    {
        return DiskLook::getLane ("stand-alone session file");
    }
} // namespace

// What the look threads share: the file, used by one look at a time (the lane keeps them in
// order), and how far they have got.
struct StandaloneSession::Disk
{
    std::unique_ptr<StandaloneSessionFile> file;

    std::mutex lock;
    std::condition_variable jobEnded;
    std::uint64_t numDone = 0;
    bool lastWriteSucceeded = true;
    juce::StringArray problems;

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
        bool succeeded = false;
        {
            const std::lock_guard<std::mutex> guard (session.disk->lock);
            allDone = session.disk->numDone >= session.numPosted;
            succeeded = session.disk->lastWriteSucceeded;
        }
        if (!allDone && juce::Time::getMillisecondCounter() < deadline)
            return;

        stopTimer();
        if (!allDone)
            session.hasTimedOut = true;
        // The callback may end the program, or ask again: this poll is done with first.
        auto callback = std::move (done);
        juce::MessageManager::callAsync ([callback = std::move (callback), written = allDone && succeeded]
                                         { callback (written); });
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

    ++numPosted;
    DiskLook::post (sessionLane(), [d = disk, findFile = std::move (findFile)]() -> DiskLook::Answer
                    {
                        juce::File found;
                        for (int attempt = 1;; ++attempt)
                        {
                            found = findFile();
                            if (readsThrough (found) || attempt == readTries)
                                break;
                            std::this_thread::sleep_for (std::chrono::milliseconds (readPauseMs));
                        }

                        d->file = std::make_unique<StandaloneSessionFile> (found, [raw = d.get()] (const juce::String& message)
                                                                           {
                                                                               const std::lock_guard<std::mutex> guard (raw->lock);
                                                                               raw->problems.add (message); });
                        const auto values = d->file->getAllProperties();
                        {
                            const std::lock_guard<std::mutex> guard (d->lock);
                            ++d->numDone;
                        }
                        d->jobEnded.notify_all();

                        return [d, found, values, problems = d->takeProblems()]
                        {
                            if (d->owner != nullptr)
                                d->owner->fileRead (found, values, problems);
                        }; });
}

StandaloneSession::~StandaloneSession()
{
    JUCE_ASSERT_MESSAGE_THREAD
    disk->owner = nullptr;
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

    post ([changed, removed] (Disk& d)
          {
              const auto written = d.file->apply (changed, removed);
              const std::lock_guard<std::mutex> guard (d.lock);
              d.lastWriteSucceeded = written; });
}

void StandaloneSession::post (std::function<void (Disk&)> job)
{
    ++numPosted;
    DiskLook::post (sessionLane(), [d = disk, job = std::move (job)]() -> DiskLook::Answer
                    {
                        job (*d);
                        {
                            const std::lock_guard<std::mutex> guard (d->lock);
                            ++d->numDone;
                        }
                        d->jobEnded.notify_all();

                        auto problems = d->takeProblems();
                        if (problems.isEmpty())
                            return {};
                        return [d, problems]
                        {
                            if (d->owner != nullptr && d->owner->report != nullptr)
                                for (const auto& problem : problems)
                                    d->owner->report (problem);
                        }; });
}

bool StandaloneSession::waitUntilWritten (int timeoutMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (hasTimedOut)
        timeoutMs = 0;

    std::unique_lock<std::mutex> guard (disk->lock);
    const auto allDone = disk->jobEnded.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this]
                                                  { return disk->numDone >= numPosted; });
    if (!allDone)
    {
        hasTimedOut = true;
        return false;
    }
    return disk->lastWriteSucceeded;
}

void StandaloneSession::whenWritten (int timeoutMs, std::function<void (bool written)> done)
{
    JUCE_ASSERT_MESSAGE_THREAD
    poll = std::make_unique<Poll> (*this, hasTimedOut ? 0 : timeoutMs, std::move (done));
}
} // namespace sonaplex::platform
