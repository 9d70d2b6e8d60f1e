#include "QuitSignals.h"
#include "DescriptorWrite.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <unistd.h>

namespace sonaplex::platform
{
namespace
{
    // The write end of the pipe, as the handlers see it; -1 while no object is installed.
    volatile sig_atomic_t signalWriteFd = -1;

    // Whether a second signal ends the process at once, and the write end of the pipe of the
    // watchdog that ends it after the bound (-1 when there is none).
    volatile sig_atomic_t endsOnSecondSignal = 0;
    volatile sig_atomic_t watchdogWriteFd = -1;

    // The number of the first signal the installed object received; 0 before it.
    std::atomic<int> firstSignal{0};
    static_assert (std::atomic<int>::is_always_lock_free, "signal handlers may only touch lock-free atomics");

    // What a second signal writes before it ends the process.
    const char* volatile secondSignalText = nullptr;
    volatile size_t secondSignalTextLength = 0;

    // Tells the watchdog that the object goes: no signal has the number 0.
    constexpr unsigned char stopByte = 0;

    struct sigaction previousActions[QuitSignals::handledSignals.size()];

    // Async-signal-safe: called from a handler. The program's other threads may be anywhere, holding
    // any lock, so nothing of theirs runs: no destructor, no handler of exit, no flush of a stream.
    [[noreturn]] void endNow (int signalNumber, const char* notice, size_t length)
    {
        if (notice != nullptr)
            writeAll (STDERR_FILENO, notice, length);
        ::_exit (128 + signalNumber);
    }

    // Runs on whatever thread the kernel picked, between any two instructions: write(), lock-free
    // atomics and _exit() are all it may use. A full pipe drops the byte, and the ones already queued
    // will end the program anyway.
    void onSignal (int signalNumber)
    {
        const auto savedErrno = errno;
        const auto fd = signalWriteFd;
        if (fd >= 0)
        {
            const auto byte = static_cast<unsigned char> (signalNumber);
            if (endsOnSecondSignal != 0)
            {
                auto none = 0;
                if (!firstSignal.compare_exchange_strong (none, signalNumber))
                    endNow (signalNumber, secondSignalText, secondSignalTextLength);
                if (const auto watchdog = watchdogWriteFd; watchdog >= 0)
                {
                    [[maybe_unused]] const auto told = ::write (watchdog, &byte, 1);
                }
            }
            [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
        }
        errno = savedErrno;
    }

    // Waits for the first signal, then for the object to go; ends the process when bound passes
    // between the two. Reads its pipe only, so it never waits for a lock another thread may hold.
    void watchForForcedEnd (int fd, std::chrono::milliseconds bound, const std::string& notice)
    {
        using Clock = std::chrono::steady_clock;
        std::optional<Clock::time_point> deadline;
        int signalNumber = 0;
        for (;;)
        {
            auto waitMs = -1;
            if (deadline)
            {
                const auto left = std::chrono::ceil<std::chrono::milliseconds> (*deadline - Clock::now()).count();
                if (left <= 0)
                    endNow (signalNumber, notice.data(), notice.size());
                waitMs = static_cast<int> (std::min<decltype (left)> (left, 60000));
            }
            pollfd request{fd, POLLIN, 0};
            if (::poll (&request, 1, waitMs) <= 0)
                continue; // the bound has passed, or the wait was interrupted
            unsigned char received[16];
            const auto count = ::read (fd, received, sizeof (received));
            if (count == 0)
                return;
            for (ssize_t i = 0; i < count; ++i)
            {
                if (received[i] == stopByte)
                    return;
                if (!deadline)
                {
                    signalNumber = received[i];
                    deadline = Clock::now() + bound;
                }
            }
        }
    }
} // namespace

QuitSignals::QuitSignals (std::function<void (int)> onSignalReceived, std::optional<ForcedEnd> forcedEnd)
    : callback (std::move (onSignalReceived))
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (signalWriteFd >= 0)
        return; // another object has them

    int fds[2] = {-1, -1};
    if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readFd = fds[0];
    signalWriteFd = fds[1];

    juce::LinuxEventLoop::registerFdCallback (readFd, [this] (int fd)
                                              { readPending (fd); });

    firstSignal = 0;
    if (forcedEnd)
    {
        secondSignalNotice = forcedEnd->noticeOnSecondSignal;
        secondSignalText = secondSignalNotice.c_str();
        secondSignalTextLength = secondSignalNotice.size();
        endsOnSecondSignal = 1;
        // Without a thread to spare, a second signal still ends the process.
        if (startWatchdog (*forcedEnd))
            watchdogWriteFd = watchdogWriteEnd;
    }

    struct sigaction action
    {
    };
    action.sa_handler = &onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset (&action.sa_mask);
    for (const auto s : handledSignals)
        sigaddset (&action.sa_mask, s);
    for (size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction (handledSignals[i], &action, &previousActions[i]);
    active = true;
}

QuitSignals::~QuitSignals()
{
    if (!active)
        return;
    for (size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction (handledSignals[i], &previousActions[i], nullptr);

    endsOnSecondSignal = 0;
    secondSignalText = nullptr;
    secondSignalTextLength = 0;
    if (watchdog.joinable())
    {
        watchdogWriteFd = -1;
        // The pipe holds at most the first signal's byte: there is room for this one.
        [[maybe_unused]] const auto told = ::write (watchdogWriteEnd, &stopByte, 1);
        watchdog.join();
        ::close (watchdogWriteEnd);
        ::close (watchdogReadEnd);
    }

    juce::LinuxEventLoop::unregisterFdCallback (readFd);
    const int writeFd = signalWriteFd;
    signalWriteFd = -1;
    ::close (writeFd);
    ::close (readFd);
}

bool QuitSignals::startWatchdog (const ForcedEnd& forcedEnd)
{
    int fds[2] = {-1, -1};
    if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;

    // The signals are for the message thread's handler to see, not for this thread, which would
    // take them while it waits: it starts with them blocked.
    sigset_t blocked, previous;
    sigemptyset (&blocked);
    for (const auto s : handledSignals)
        sigaddset (&blocked, s);
    pthread_sigmask (SIG_BLOCK, &blocked, &previous);
    try
    {
        watchdog = std::thread ([fd = fds[0], bound = forcedEnd.after, notice = forcedEnd.noticeAfterBound]
                                { watchForForcedEnd (fd, bound, notice); });
    }
    catch (const std::system_error&)
    {
    }
    pthread_sigmask (SIG_SETMASK, &previous, nullptr);

    if (!watchdog.joinable())
    {
        ::close (fds[0]);
        ::close (fds[1]);
        return false;
    }
    watchdogReadEnd = fds[0];
    watchdogWriteEnd = fds[1];
    return true;
}

void QuitSignals::readPending (int fd)
{
    unsigned char received[64];
    for (;;)
    {
        const auto count = ::read (fd, received, sizeof (received));
        if (count <= 0)
            break;
        for (ssize_t i = 0; i < count; ++i)
            if (callback != nullptr)
                callback (received[i]);
    }
}

void QuitSignals::askApplicationToQuit (int)
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
} // namespace sonaplex::platform
