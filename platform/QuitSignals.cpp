#include "QuitSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace sonaplex::platform
{
namespace
{
    // The write end of the pipe, as the handlers see it; -1 while no object is installed.
    volatile sig_atomic_t signalWriteFd = -1;

    struct sigaction previousActions[QuitSignals::handledSignals.size()];

    // Runs on whatever thread the kernel picked, between any two instructions: write() is all it
    // may do. A full pipe drops the byte, and the ones already queued will end the program anyway.
    void onSignal (int signalNumber)
    {
        const auto savedErrno = errno;
        const auto fd = signalWriteFd;
        if (fd >= 0)
        {
            const auto byte = static_cast<unsigned char> (signalNumber);
            [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
        }
        errno = savedErrno;
    }
} // namespace

QuitSignals::QuitSignals (std::function<void (int)> onSignalReceived)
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

    juce::LinuxEventLoop::unregisterFdCallback (readFd);
    const int writeFd = signalWriteFd;
    signalWriteFd = -1;
    ::close (writeFd);
    ::close (readFd);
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
