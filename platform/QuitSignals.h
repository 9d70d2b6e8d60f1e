#pragma once

#include <array>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace sonaplex::platform
{
/**
    Turns SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, Ctrl+C, a closed terminal) into a call
    on the message thread, so that a program can end as its close button ends it. The handlers only
    write the signal's number to a pipe that the message loop watches; the callback does the rest.
    Given a ForcedEnd, a program that does not end after the first signal is ended all the same.
    One object per process at a time; the handlers that were there before come back when it goes.
    Create and destroy it on the message thread, once the MessageManager exists.
*/
class QuitSignals
{
public:
    /** The signals that are turned into callbacks. */
    static constexpr std::array<int, 3> handledSignals{SIGTERM, SIGINT, SIGHUP};

    /**
        How a program whose orderly end does not come is ended: a second signal ends the process at
        once, and so does the passing of `after` since the first, each with the exit status 128 plus
        the number of the signal that ended it (as a shell reports a process a signal ended). Each
        notice, when not empty, is written to standard error just before; nothing else runs, no
        destructor, no handler of exit.
    */
    struct ForcedEnd
    {
        std::chrono::milliseconds after;
        std::string noticeAfterBound;
        std::string noticeOnSecondSignal;
    };

    /** Installs the handlers; onSignal runs on the message thread once per signal received, with its
        number (with a forcedEnd, for the first only: a second one ends the process). */
    explicit QuitSignals (std::function<void (int signalNumber)> onSignal, std::optional<ForcedEnd> forcedEnd = std::nullopt);

    /** Restores the handlers that were there before, stops watching, and ends no process any more. */
    ~QuitSignals();

    /** True when the handlers are installed (false when another object has them, or no pipe could be made). */
    bool isActive() const noexcept { return active; }

    /** The callback every program gives: asks the running JUCE application to quit, as its close button would. */
    static void askApplicationToQuit (int signalNumber);

private:
    void readPending (int fd);
    bool startWatchdog (const ForcedEnd& forcedEnd);

    std::function<void (int)> callback;
    int readFd = -1;
    int watchdogReadEnd = -1;
    int watchdogWriteEnd = -1;
    std::thread watchdog;
    std::string secondSignalNotice;
    bool active = false;

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;
};
} // namespace sonaplex::platform
