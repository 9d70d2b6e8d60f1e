#include "HostWatchdog.h"

#include <iostream>

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sonaplex::host
{
Watchdog::Watchdog (std::chrono::milliseconds stepBound)
    : bound (stepBound)
    , thread ([this]
              { run(); })
{
}

Watchdog::~Watchdog()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }
    woken.notify_all();
    thread.join();
}

void Watchdog::step (const std::string& what)
{
    const std::lock_guard<std::mutex> guard (lock);
    current = what;
    deadline = std::chrono::steady_clock::now() + bound;
}

void Watchdog::run()
{
    std::unique_lock<std::mutex> guard (lock);
    while (!stopping)
    {
        woken.wait_for (guard, std::chrono::milliseconds (250));
        if (!stopping && !current.empty() && std::chrono::steady_clock::now() > deadline)
        {
            std::cout << "HANG: " << current << ": not done within " << bound.count() / 1000 << " s; the threads' stacks follow" << std::endl;
            printStacks();
            std::cout << "HANG: " << current << std::endl;
            std::_Exit (3);
        }
    }
}

void Watchdog::printStacks()
{
    // posix_spawn, not fork (the host refuses its own forks): gdb attaches to this process.
    ::prctl (PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const auto pid = std::to_string (::getpid());
    const char* argv[] = {"timeout", "60", "gdb", "-p", pid.c_str(), "-batch", "-ex", "thread apply all bt", nullptr};
    pid_t child = 0;
    if (::posix_spawnp (&child, "timeout", nullptr, nullptr, const_cast<char**> (argv), environ) != 0)
    {
        std::cout << "(no stacks: gdb could not be started)" << std::endl;
        return;
    }
    int status = 0;
    ::waitpid (child, &status, 0);
}
} // namespace sonaplex::host
