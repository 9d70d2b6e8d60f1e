#pragma once

#include <array>
#include <csignal>
#include <functional>

namespace sonaplex::platform
{
/**
    Turns SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, Ctrl+C, a closed terminal) into a call
    on the message thread, so that a program can end as its close button ends it. The handlers only
    write the signal's number to a pipe that the message loop watches; the callback does the rest.
    One object per process at a time; the handlers that were there before come back when it goes.
    Create and destroy it on the message thread, once the MessageManager exists.
*/
class QuitSignals
{
public:
    /** The signals that are turned into callbacks. */
    static constexpr std::array<int, 3> handledSignals{SIGTERM, SIGINT, SIGHUP};

    /** Installs the handlers; onSignal runs on the message thread once per signal received, with its number. */
    explicit QuitSignals (std::function<void (int signalNumber)> onSignal);

    /** Restores the handlers that were there before and stops watching. */
    ~QuitSignals();

    /** True when the handlers are installed (false when another object has them, or no pipe could be made). */
    bool isActive() const noexcept { return active; }

    /** The callback every program gives: asks the running JUCE application to quit, as its close button would. */
    static void askApplicationToQuit (int signalNumber);

private:
    void readPending (int fd);

    std::function<void (int)> callback;
    int readFd = -1;
    bool active = false;

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;
};
} // namespace sonaplex::platform
