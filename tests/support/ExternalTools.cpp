#include "ExternalTools.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sonaplex::test
{
std::optional<int> waitForChildEnd (pid_t pid, int timeoutMs)
{
    const auto descriptor = static_cast<int> (::syscall (SYS_pidfd_open, pid, 0));
    auto waitFlags = 0;
    if (descriptor >= 0)
    {
        pollfd ended{descriptor, POLLIN, 0};
        while (::poll (&ended, 1, timeoutMs) < 0 && errno == EINTR)
        {
        }
        ::close (descriptor);
        waitFlags = WNOHANG;
    }

    int status = 0;
    pid_t waited = 0;
    while ((waited = ::waitpid (pid, &status, waitFlags)) < 0 && errno == EINTR)
    {
    }
    if (waited != pid)
        return std::nullopt;
    return status;
}

pid_t startProcess (const juce::StringArray& arguments, const juce::File& outputFile)
{
    std::vector<std::string> texts;
    for (const auto& argument : arguments)
        texts.push_back (argument.toStdString());
    if (texts.empty())
        return -1;

    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outputFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    if (::posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    ::posix_spawn_file_actions_destroy (&actions);
    return pid;
}

// Spawned, not forked: a child forked from a process of many threads may find a lock of the
// allocator held for ever (the thread sanitizer's is), and JUCE's ChildProcess allocates there.
ProcessResult runProcess (const juce::StringArray& arguments, int timeoutMs)
{
    ProcessResult result;
    // As JUCE's ChildProcess did: empty arguments are left out.
    std::vector<std::string> texts;
    for (const auto& argument : arguments)
        if (argument.isNotEmpty())
            texts.push_back (argument.toStdString());
    if (texts.empty())
        return result;

    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    int pipeEnds[2];
    if (::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return result;

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDERR_FILENO);
    pid_t pid = 0;
    const auto spawned = ::posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    ::posix_spawn_file_actions_destroy (&actions);
    ::close (pipeEnds[1]);
    if (!spawned)
    {
        ::close (pipeEnds[0]);
        return result;
    }

    // The whole run, output and end, keeps within timeoutMs (none when negative): a child that
    // hangs with its output open is ended too.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (std::max (timeoutMs, 0));
    const auto remainingMs = [&]
    {
        if (timeoutMs < 0)
            return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        return static_cast<int> (std::max<decltype (left)> (left, 0));
    };

    juce::MemoryOutputStream output;
    char buffer[4096];
    auto outOfTime = false;
    for (;;)
    {
        pollfd readable{pipeEnds[0], POLLIN, 0};
        const auto ready = ::poll (&readable, 1, remainingMs());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        if (ready == 0 || (timeoutMs >= 0 && Clock::now() >= deadline))
        {
            outOfTime = true;
            break;
        }
        const auto got = ::read (pipeEnds[0], buffer, sizeof (buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        output.write (buffer, static_cast<size_t> (got));
    }
    ::close (pipeEnds[0]);
    result.output = output.toString();

    const auto ended = outOfTime ? std::nullopt : waitForChildEnd (pid, remainingMs());
    if (ended.has_value())
    {
        result.exitCode = WIFEXITED (*ended) ? WEXITSTATUS (*ended) : -1;
    }
    else
    {
        // Not left behind as a zombie or a stray program.
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }
    return result;
}

juce::File sonicPiSample (const juce::String& name)
{
    return juce::File ("/usr/share/sonic-pi/samples").getChildFile (name + ".flac");
}
} // namespace sonaplex::test
