/*
 * Runs a child program for a test over two pipes, one into its standard input and one out of its
 * standard output. The constructor spawns the child, readLine gathers output in pending until a
 * whole line is there, and waitForEnd reaps the child and keeps its status. The destructor ends
 * the input first, so a program that reads to the end can finish by itself before the kill.
 */
#include "SpawnedProcess.h"

#include <ExternalTools.h>
#include <WaitLimit.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vesk_test
{
SpawnedProcess::SpawnedProcess (const juce::StringArray& arguments)
{
    std::vector<std::string> texts;
    for (const auto& argument : arguments)
        texts.push_back (argument.toStdString());
    // These pointers lead into the strings of texts, so texts must be complete before this loop
    // and stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    // Close-on-exec keeps the test's pipe ends out of the child. Had it inherited the write end of
    // its own input, closeInput could never give it an end of file.
    int toChild[2], fromChild[2];
    if (::pipe2 (toChild, O_CLOEXEC) != 0)
        return;
    if (::pipe2 (fromChild, O_CLOEXEC) != 0)
    {
        ::close (toChild[0]);
        ::close (toChild[1]);
        return;
    }

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawn_file_actions_adddup2 (&actions, toChild[0], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2 (&actions, fromChild[1], STDOUT_FILENO);
    pid_t started = 0;
    // An empty argument list leaves only the null entry, so nothing is spawned and pid stays -1.
    if (!argv.empty() && argv[0] != nullptr && ::posix_spawnp (&started, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        pid = started;
    ::posix_spawn_file_actions_destroy (&actions);
    ::close (toChild[0]);
    ::close (fromChild[1]);
    input = toChild[1];
    output = fromChild[0];
}

SpawnedProcess::~SpawnedProcess()
{
    closeInput();
    if (pid > 0 && !waitForEnd (sonaplex::test::waitLimitMs).has_value())
    {
        // Our own child, by its id: not left behind as a stray program or a zombie.
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }
    if (output >= 0)
        ::close (output);
}

std::optional<juce::String> SpawnedProcess::readLine (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (;;)
    {
        const auto* data = static_cast<const char*> (pending.getData());
        for (size_t i = 0; i < pending.getSize(); ++i)
        {
            if (data[i] != '\n')
                continue;
            // With "a\nb" pending, i is 1: "a" is returned and two bytes go, leaving "b" for the
            // next call.
            const auto line = juce::String::fromUTF8 (data, (int) i);
            pending.removeSection (0, i + 1);
            return line;
        }
        if (output < 0)
            return std::nullopt;

        const auto leftMs = (int) (deadline - juce::Time::getMillisecondCounterHiRes());
        pollfd readable{output, POLLIN, 0};
        // Clamped because a negative timeout would make poll wait without limit.
        const auto ready = ::poll (&readable, 1, juce::jmax (0, leftMs));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char buffer[4096];
        const auto got = ::read (output, buffer, sizeof (buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        pending.append (buffer, (size_t) got);
    }
}

bool SpawnedProcess::writeLine (const juce::String& line)
{
    const auto text = line.toStdString() + "\n";
    return input >= 0 && ::write (input, text.data(), text.size()) == (ssize_t) text.size();
}

void SpawnedProcess::closeInput()
{
    if (input >= 0)
        ::close (input);
    input = -1;
}

bool SpawnedProcess::isRunning() const
{
    if (pid <= 0 || status.has_value())
        return false;
    siginfo_t info{};
    // WNOWAIT: looked at, not reaped, so that waitForEnd still gets its status.
    return ::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

std::optional<int> SpawnedProcess::waitForEnd (int timeoutMs)
{
    // A child can be reaped only once, so later calls get the kept status.
    if (pid <= 0 || status.has_value())
        return status;

    status = sonaplex::test::waitForChildEnd (pid, timeoutMs);
    return status;
}

// flock starts sh only once it has the lock, so the printed line proves the lock is held. cat then
// runs until its input closes, which is how letGo ends it.
FileLockHolder::FileLockHolder (const juce::File& file)
    : process ({"flock", "--exclusive", file.getFullPathName(), "sh", "-c", "echo locked; exec cat"})
{
    holding = process.readLine (sonaplex::test::waitLimitMs) == juce::String ("locked");
}

bool FileLockHolder::letGo()
{
    holding = false;
    process.closeInput();
    return process.waitForEnd (sonaplex::test::waitLimitMs).has_value();
}
} // namespace vesk_test
